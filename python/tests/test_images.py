"""Tests of kivexportrawtoiso.images, the image reading of hosts without kivfir (the batch's
workers): every format gives the pixels that kivfir reads from the same file (kivfir exports
the file into a raw record, whose view holds its pixels as stored), and what cannot be read is
refused with the file and the reason, its declared size checked before any pixel is decoded.

Needs the built kivfir (KIV_BUILD_DIR, else build/) for the pixel comparisons and PIL
(python3-pil) for the PNG and TIFF variants; each group skips without what it needs."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))

import kivexportrawtoiso as kiv  # noqa: E402
from kivexportrawtoiso import images  # noqa: E402

try:
    from PIL import Image as PILImage
except ImportError:
    PILImage = None

BUILD = os.environ.get("KIV_BUILD_DIR") or "build"
KIVFIR = os.path.join(BUILD if os.path.isabs(BUILD) else os.path.join(CHECKOUT, BUILD), "tools",
                      "kivfir")
LIBRARY = os.environ.get("KIVEXPORTRAWTOISO_LIBRARY") or os.path.join(
    CHECKOUT, "build", "libKivExportRawToISO.so")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + \
        struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_header_only(width, height):
    """A PNG signature and IHDR chunk declaring width x height grey pixels, and no data."""
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0,
                                                                    0, 0, 0))


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kiv-images-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)


@unittest.skipUnless(os.access(KIVFIR, os.X_OK), "kivfir is not built")
class SamePixelsAsKivfirTest(Folder):
    def setUp(self):
        super().setUp()
        self.library = kiv.Library(LIBRARY)
        subprocess.run([KIVFIR, "sample", "-q", "--width", "160", "--height", "200", "-o",
                        self.path("sample.pgm")], check=True)
        self.width, self.height, self.grey, _ = images.read_image(self.path("sample.pgm"))

    def kivfir_pixels(self, path):
        record = self.path("read.fir")
        if os.path.exists(record):
            os.unlink(record)
        subprocess.run([KIVFIR, "export", "-q", "-o", record, path], check=True,
                       stdout=subprocess.DEVNULL)
        with open(record, "rb") as f:
            (image,) = self.library.import_record(f.read())
        return image.width, image.height, image.data

    def test_kivfirs_own_formats(self):
        for extension in ("pgm", "png", "tif", "bmp", "wsq"):
            with self.subTest(extension):
                path = self.path("sample." + extension)
                if extension != "pgm":
                    subprocess.run([KIVFIR, "sample", "-q", "--width", "160", "--height", "200",
                                    "-o", path], check=True)
                width, height, pixels, _ = images.read_image(path, library=self.library)
                self.assertEqual((width, height, pixels), self.kivfir_pixels(path))

    def test_hand_made_bmp_variants(self):
        width, height, grey = self.width, self.height, self.grey
        tinted = [(g, (g * 3) % 256, 255 - g) for g in grey]

        def bmp(bits, rows, palette=b"", top_down=False, compression=0):
            row_bytes = (width * bits // 8 + 3) // 4 * 4
            body = b"".join(r + bytes(row_bytes - len(r)) for r in rows)
            offset = 54 + len(palette)
            return (b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) +
                    struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1,
                                bits, compression, len(body), 19685, 19685,
                                len(palette) // 4, 0) + palette + body)

        rows = [tinted[y * width:(y + 1) * width] for y in range(height)]
        bottom_up = rows[::-1]
        cases = {
            "24-bit colour": bmp(24, [bytes(v for p in r for v in p[::-1]) for r in bottom_up]),
            "32-bit colour, top down": bmp(32, [bytes(v for p in r for v in p[::-1] + (0,))
                                                for r in rows], top_down=True),
            "8-bit with a colour palette": bmp(
                8, [bytes(grey[y * width:(y + 1) * width]) for y in range(height)][::-1],
                palette=b"".join(bytes(((i * 3) % 256, 255 - i, i, 0)) for i in range(256))),
        }
        for label, data in cases.items():
            with self.subTest(label):
                path = self.write("variant.bmp", data)
                self.assertEqual(images.read_image(path)[:3], self.kivfir_pixels(path))

    @unittest.skipIf(PILImage is None, "PIL is not installed")
    def test_png_and_tiff_variants_written_by_pil(self):
        width, height, grey = self.width, self.height, self.grey
        base = PILImage.frombytes("L", (width, height), grey)
        colour = PILImage.merge("RGB", (base, base.point(lambda v: (v * 3) % 256),
                                        base.point(lambda v: 255 - v)))
        sixteen = PILImage.frombytes("I;16", (width, height),
                                     bytes(b for g in grey for b in (g * 7 % 256, g)))
        cases = [
            ("colour PNG", colour, "png", {}),
            ("colour with alpha PNG", colour.convert("RGBA"), "png", {}),
            ("palette PNG", colour.convert("P", palette=PILImage.ADAPTIVE), "png", {}),
            ("grey and alpha PNG", base.convert("LA"), "png", {}),
            ("16-bit grey PNG", sixteen, "png", {}),
            ("interlaced PNG", colour, "png", {"interlace": 1}),
            ("colour TIFF", colour, "tif", {}),
            ("compressed grey TIFF", base, "tif", {"compression": "tiff_deflate"}),
            ("bilevel PNG", base.convert("1"), "png", {}),
            ("grey JPEG", base, "jpg", {"quality": 90}),
            ("colour JPEG", colour, "jpg", {"quality": 90}),
            ("progressive JPEG", colour, "jpg", {"quality": 80, "progressive": True}),
            ("JPEG 2000", base, "jp2", {}),
            ("colour JPEG 2000 codestream", colour, "j2k", {}),
        ]
        for label, picture, extension, settings in cases:
            with self.subTest(label):
                path = self.path("variant." + extension)
                picture.save(path, **settings)
                self.assertEqual(images.read_image(path)[:3], self.kivfir_pixels(path))

    def test_hand_made_pgm_variants(self):
        width, height, grey = self.width, self.height, self.grey
        header = b"%d %d\n" % (width, height)
        cases = {
            "ASCII": b"P2\n# by hand\n" + header + b"255\n" +
                     b" ".join(b"%d" % g for g in grey),
            "ASCII, maxval 7": b"P2\n" + header + b"7\n" + b"\n".join(b"%d" % (g >> 5)
                                                                     for g in grey),
            "16-bit": b"P5\n" + header + b"65535\n" + bytes(b for g in grey
                                                             for b in (g, 255 - g)),
            "maxval 1000": b"P5\n" + header + b"1000\n" + b"".join(
                struct.pack(">H", g * 1000 // 255) for g in grey),
            "maxval 100": b"P5\n" + header + b"100\n" + bytes(g * 100 // 255 for g in grey),
        }
        for label, data in cases.items():
            with self.subTest(label):
                path = self.write("variant.pgm", data)
                self.assertEqual(images.read_image(path)[:3], self.kivfir_pixels(path))

    def test_stated_resolution(self):
        path = self.path("sample.png")
        subprocess.run([KIVFIR, "sample", "-q", "-o", path], check=True)
        ppi = images.read_image(path)[3] if PILImage is not None else 500
        self.assertAlmostEqual(ppi, 500, delta=1)
        self.assertEqual(images.read_image(self.path("sample.pgm"))[3], 0.0)
        wsq = self.path("sample.wsq")
        subprocess.run([KIVFIR, "sample", "-q", "-o", wsq], check=True)
        self.assertEqual(images.read_image(wsq, library=self.library)[3], 500.0)  # NISTCOM


class ResolutionTest(unittest.TestCase):
    def test_images_not_at_500_ppi_are_refused_unless_told(self):
        cases = [
            # stated ppi, --ppi, --assume-500, refused with
            (0.0, None, False, None),
            (499.999, None, False, None),
            (1000.0, None, False, "1000 ppi (as the file states), not 500"),
            (1000.0, 500, False, None),
            (500.0, 1000, False, "1000 ppi (as --ppi says), not 500"),
            (333.33, None, True, None),
            (0.0, 250, False, "250 ppi (as --ppi says)"),
        ]
        for stated, ppi, assume, refusal in cases:
            with self.subTest(stated=stated, ppi=ppi, assume_500=assume):
                if refusal is None:
                    images.check_resolution(stated, ppi, assume)
                else:
                    with self.assertRaises(ValueError) as caught:
                        images.check_resolution(stated, ppi, assume)
                    self.assertTrue(str(caught.exception).startswith(refusal),
                                    str(caught.exception))


class RefusalTest(Folder):
    def test_what_cannot_be_read_is_refused_with_the_file_and_the_reason(self):
        library = kiv.Library(LIBRARY)
        pgm = b"P5\n4 3\n255\n"
        cases = [
            ("empty.pgm", b"", "the file is empty"),
            ("notes.txt", b"not an image", "unknown image format (PGM, PNG, TIFF, BMP, WSQ, "
                                           "JPEG, JPEG 2000, or raw with --size WxH)"),
            ("cut.pgm", pgm + bytes(11), "PGM file is truncated (11 of 12 pixel bytes)"),
            ("deep.pgm", b"P5\n4 3\n65536\n" + bytes(24), "PGM maxval 65536, not 1 to 65535"),
            ("short.pgm", b"P2\n4 3\n255\n1 2 3", "PGM file is truncated or malformed (3 of "
                                                 "12 samples)"),
            ("header.pgm", b"P5\n4\n", "malformed PGM header"),
            ("empty-size.pgm", b"P5\n0 3\n255\n", "declares an empty image (0x3)"),
            ("wide.pgm", b"P5\n70000 1\n255\n", "declares 70000x1, more than 65535 on a side"),
            ("wide.png", png_header_only(70000, 2), "declares 70000x2, more than 65535 on a "
                                                    "side"),
            ("short.bmp", b"BM" + bytes(40), "BMP file is truncated"),
            ("cut.wsq", b"\xff\xa0\xff\xa4" + bytes(20),
             "WSQ stream has no end marker" if library.has_fingerprint else
             "malformed WSQ stream"),
        ]
        if PILImage is None:
            cases = [c for c in cases if not c[0].endswith(".png")]
        for name, data, reason in cases:
            with self.subTest(name):
                path = self.write(name, data)
                with self.assertRaises(images.ImageError) as caught:
                    images.read_image(path, library=library)
                self.assertEqual(str(caught.exception), "%s: %s" % (path, reason))

    def test_files_that_cannot_be_opened(self):
        missing = self.path("missing.pgm")
        for path, text in ((missing, "cannot read %s: No such file or directory" % missing),
                           (self.folder, "cannot read %s: it is a folder" % self.folder)):
            with self.subTest(path):
                with self.assertRaises(images.ImageError) as caught:
                    images.read_image(path)
                self.assertEqual(str(caught.exception), text)

    def test_the_pixel_budget_and_raw_sizes(self):
        pgm = self.write("a.pgm", b"P5\n# made by hand\n4 3\n255\n" + bytes(range(12)))
        self.assertEqual(images.read_image(pgm), (4, 3, bytes(range(12)), 0.0))
        with self.assertRaises(images.ImageError) as caught:
            images.read_image(pgm, max_pixels=11)
        self.assertIn("declares 4x3, more than the pixel budget of 11 (see --max-pixels)",
                      str(caught.exception))
        raw = self.write("a.raw", bytes(range(12)))
        self.assertEqual(images.read_image(raw, size=(3, 4)), (3, 4, bytes(range(12)), 0.0))
        with self.assertRaises(images.ImageError) as caught:
            images.read_image(raw, size=(4, 4))
        self.assertIn("wrong size: 12 bytes, expected 4x4 = 16", str(caught.exception))


class FolderWalkTest(Folder):
    def test_images_below_a_folder_in_kivfirs_order(self):
        for name in ("b.pgm", "b/x.PNG", "b-c/y.tif", "a.txt", ".hidden.pgm", "c.gray",
                     "d/.e/z.pgm"):
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            self.write(name, b"")
        os.symlink(self.path("b"), self.path("linked"))
        # Each folder's names sorted by their bytes ("b" < "b-c" < "b.pgm"), folders entered
        # where they sort, names with a dot first and linked folders left out.
        self.assertEqual([p[len(self.folder) + 1:] for p in images.images_below(self.folder)],
                         ["b/x.PNG", "b-c/y.tif", "b.pgm", "c.gray"])
        if os.access(KIVFIR, os.X_OK):
            listed = subprocess.run([KIVFIR, "quality", "--csv", "-q", self.folder],
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL).stdout.decode().splitlines()[1:]
            self.assertEqual([line.split(",")[0] for line in listed],
                             images.images_below(self.folder))


if __name__ == "__main__":
    unittest.main()
