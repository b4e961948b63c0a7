"""Tests of the Python module against the real shared libraries: exports, imports (records
laid out by other writers and hostile WSQ streams among them, through both libraries), what is
not a record, the rating with what the estimator found, named refusals, loading.

The library is taken from KIVEXPORTRAWTOISO_LIBRARY (else build/ of the checkout), the second
one beside it; corpus images and golden scores from KIV_SHARED_DIR (else the shared folder
beside the checkout); kivfir from KIV_BUILD_DIR (else build/). Tests that need the corpus skip
when it is absent, and tests that need numpy or PIL skip without them."""

import concurrent.futures
import math
import os
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))

import kivexportrawtoiso as kiv  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

try:
    from PIL import Image as PILImage
except ImportError:
    PILImage = None

LIBRARY = os.environ.get("KIVEXPORTRAWTOISO_LIBRARY") or os.path.join(
    CHECKOUT, "build", "libKivExportRawToISO.so")
BUILD = os.environ.get("KIV_BUILD_DIR") or "build"
KIVFIR = os.path.join(BUILD if os.path.isabs(BUILD) else os.path.join(CHECKOUT, BUILD), "tools",
                      "kivfir")
SHARED = os.environ.get("KIV_SHARED_DIR") or os.path.join(os.path.dirname(CHECKOUT), "shared")
CORPUS = os.path.join(SHARED, "corpus")

# Four different fingerprints of one size (388 x 374).
SAME_SIZE = ["sourceafis-probe", "sourceafis-matching", "sourceafis-nonmatching", "kjanko-101_2"]


def read_pgm(name):
    with open(os.path.join(CORPUS, name + ".pgm"), "rb") as f:
        data = f.read()
    magic, width, height, maxval = data.split(None, 4)[:4]
    assert magic == b"P5" and maxval == b"255"
    width, height = int(width), int(height)
    return width, height, data[len(data) - width * height:]


def golden_quality(name):
    with open(os.path.join(SHARED, "golden", name + ".txt")) as f:
        for line in f:
            words = line.split()
            if words and words[0] == "quality":
                return int(words[1])
    raise LookupError(name)


def view_bytes(finger, view_count, view_number, data, width=3, height=2, quality=40):
    """One view: its 14-byte header and data."""
    return struct.pack(">IBBBBBHHB", 14 + len(data), finger, view_count, view_number, quality, 0,
                       width, height, 0) + data


def header_bytes(fingers, total, compression=0):
    """A general header: byte 18 fingers, the record length total."""
    return (b"FIR\x00010\x00" + total.to_bytes(6, "big") +
            struct.pack(">HHBBHHHHBBH", 0, 30, fingers, 1, 500, 500, 500, 500, 8, compression, 0))


def record_of(fingers, views, compression=0, tail=b"", stored=None):
    """A record of the given views (bytes each), with byte 18 fingers and, after the views, the
    bytes tail; its stored length is stored, else the length of header and views."""
    body = b"".join(views)
    total = 32 + len(body) if stored is None else stored
    return header_bytes(fingers, total, compression) + body + tail


def record_bytes(fingers, views_per_finger, view_data, compression=0, cut=0):
    """A hand-made record: fingers x views_per_finger views of the given data (bytes)."""
    record = record_of(fingers, [view_bytes(f + 1, views_per_finger, v + 1, view_data,
                                            quality=40 + v)
                                 for f in range(fingers) for v in range(views_per_finger)],
                       compression)
    return record[:len(record) - cut] if cut else record


def ridge_image(width, height):
    """Synthetic ridges, width x height bytes row by row."""
    return bytes(int(127.5 + 100 * math.sin(x * 0.9 + y * 0.4))
                 for y in range(height) for x in range(width))


LIB = None


def setUpModule():
    global LIB
    LIB = kiv.Library(LIBRARY)


class CorpusTest(unittest.TestCase):
    images = {}

    def setUp(self):
        if not os.path.isdir(CORPUS):
            self.skipTest("no corpus at " + CORPUS)

    def image(self, name):
        if name not in self.images:
            self.images[name] = read_pgm(name)
        return self.images[name]


class ExportImageTest(CorpusTest):
    def test_raw_round_trip_keeps_bytes_and_header_fields(self):
        width, height, pixels = self.image("sourceafis-probe")
        for rolled, impression in ((False, 0), (True, 1)):
            with self.subTest(rolled=rolled):
                record = LIB.export_image(pixels, width, height, finger_position=6, rolled=rolled)
                self.assertEqual(len(record), 32 + 14 + width * height)
                self.assertEqual(int.from_bytes(record[8:14], "big"), len(record))
                (view,) = kiv.read_views(record)
                self.assertEqual((view.finger_position, view.view_count, view.view_number,
                                  view.impression_type, view.width, view.height, view.length),
                                 (6, 1, 1, impression, width, height, width * height))
                self.assertTrue(1 <= view.quality <= 100)
                (image,) = LIB.import_record(record)
                self.assertEqual((image.finger_position, image.width, image.height, image.length,
                                  image.quality, image.view_number),
                                 (6, width, height, width * height, view.quality, 1))
                self.assertEqual(image.data, pixels)

    def test_bytes_like_inputs_export_alike(self):
        width, height, pixels = self.image("kjanko-101_1")
        expected = LIB.export_image(pixels, width, height)
        cases = {
            "bytearray": (bytearray(pixels), width, height),
            "2-D memoryview": (memoryview(pixels).cast("B", (height, width)), None, None),
            "flat memoryview": (memoryview(pixels), width, height),
        }
        for label, (image, w, h) in cases.items():
            with self.subTest(label):
                self.assertEqual(LIB.export_image(image, w, h), expected)
        for label, (image, w, h) in {"no size": (pixels, None, None),
                                     "one byte short": (pixels[1:], width, height),
                                     "transposed size": (pixels, height + 1, width)}.items():
            with self.subTest(label):
                with self.assertRaises(ValueError):
                    LIB.export_image(image, w, h)
        with self.assertRaises(ValueError):
            LIB.export_image(bytes(70000), 70000, 1)  # beyond the 16-bit size of one image

    def test_stored_quality_is_the_estimators_score(self):
        for name in ("sourceafis-probe", "kjanko-101_1"):
            with self.subTest(image=name):
                width, height, pixels = self.image(name)
                (view,) = kiv.read_views(LIB.export_image(pixels, width, height))
                self.assertEqual(view.quality, golden_quality(name))

    def test_wsq_record_decodes_to_an_image_of_the_same_size_and_keeps_the_raw_score(self):
        width, height, pixels = self.image("sourceafis-probe")
        raw_quality = kiv.read_views(LIB.export_image(pixels, width, height))[0].quality
        record = LIB.export_image(pixels, width, height, finger_position=2, wsq=True)
        self.assertEqual(record[29], 2)
        (view,) = kiv.read_views(record)
        self.assertEqual(view.quality, raw_quality)
        self.assertEqual(record[46:48], b"\xff\xa0")
        self.assertEqual(record[-2:], b"\xff\xa1")
        (image,) = LIB.import_record(record)
        self.assertEqual((image.width, image.height, image.length), (width, height, view.length))
        self.assertEqual(len(image.data), width * height)
        # Lossy, but close: the mean absolute difference of a 0.75 bpp stream is a few levels.
        difference = sum(abs(a - b) for a, b in zip(image.data[::97], pixels[::97]))
        self.assertLess(difference / len(pixels[::97]), 12)

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_arrays_in_any_memory_order_export_like_their_bytes(self):
        width, height, pixels = self.image("kjanko-101_1")  # odd width
        expected = LIB.export_image(pixels, width, height)
        array = numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width)
        padded = numpy.zeros((height, width + 3), dtype=numpy.uint8)
        padded[:, 1:width + 1] = array
        cases = {
            "contiguous": array,
            "fortran order": numpy.asfortranarray(array),
            "column slice": padded[:, 1:width + 1],
            "read-only": array.copy(),
        }
        cases["read-only"].setflags(write=False)
        for label, case in cases.items():
            with self.subTest(label):
                self.assertEqual(LIB.export_image(case), expected)
        (image,) = LIB.import_record(expected)
        self.assertTrue(numpy.array_equal(image.to_array(), array))

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_array_arguments_that_do_not_fit_are_refused_before_the_call(self):
        cases = [
            ("16-bit pixels", numpy.zeros((40, 30), dtype=numpy.uint16), {}, TypeError),
            ("3-D", numpy.zeros((4, 40, 30), dtype=numpy.uint8), {}, ValueError),
            ("size disagrees", numpy.zeros((40, 30), dtype=numpy.uint8), {"width": 40},
             ValueError),
        ]
        for label, array, sizes, error in cases:
            with self.subTest(label):
                with self.assertRaises(error):
                    LIB.export_image(array, **sizes)


class ExportSetTest(CorpusTest):
    def test_views_follow_fingers_and_samples_with_each_images_own_score(self):
        names = [SAME_SIZE[:3], [SAME_SIZE[3], SAME_SIZE[0], SAME_SIZE[1]]]
        width, height, _ = self.image(SAME_SIZE[0])
        single = {n: kiv.read_views(LIB.export_image(self.image(n)[2], width, height))[0].quality
                  for n in SAME_SIZE}
        self.assertGreater(len(set(single.values())), 1, "the images should score differently")
        record = LIB.export_set([(7, [self.image(n)[2] for n in names[0]]),
                                 (8, [self.image(n)[2] for n in names[1]])], width, height)
        views = kiv.read_views(record)
        self.assertEqual([(v.finger_position, v.view_count, v.view_number) for v in views],
                         [(7, 3, 1), (7, 3, 2), (7, 3, 3), (8, 3, 1), (8, 3, 2), (8, 3, 3)])
        self.assertEqual([v.quality for v in views], [single[n] for n in names[0] + names[1]])
        images = LIB.import_record(record)
        self.assertEqual([i.data for i in images], [self.image(n)[2] for n in names[0] + names[1]])

    def test_wsq_set_imports_every_view(self):
        width, height, _ = self.image(SAME_SIZE[0])
        record = LIB.export_set([(1, [self.image(n)[2] for n in SAME_SIZE[:2]])], width, height,
                                wsq=True)
        images = LIB.import_record(record)
        self.assertEqual([(i.width, i.height, len(i.data)) for i in images],
                         [(width, height, width * height)] * 2)

    def test_sets_that_do_not_fit_are_refused_before_the_call(self):
        width, height, pixels = self.image(SAME_SIZE[0])
        cases = [
            ("unequal samples", [(1, [pixels, pixels]), (2, [pixels])], ValueError),
            ("pixel count", [(1, [pixels[:-1]])], ValueError),
            ("finger position", [(256, [pixels])], ValueError),
            ("too many fingers", [(1, [pixels])] * 256, ValueError),
            ("not an image", [(1, [None])], TypeError),
        ]
        for label, fingers, error in cases:
            with self.subTest(label):
                with self.assertRaises(error):
                    LIB.export_set(fingers, width, height)

    def test_library_failures_carry_the_library_code(self):
        with self.assertRaises(kiv.ConversionError) as caught:
            LIB.export_set([], 388, 374)  # no fingers
        self.assertEqual(caught.exception.code, kiv.RESULT_FAILED)
        with self.assertRaises(kiv.ConversionError):
            LIB.export_set([(1, [])], 388, 374)  # no samples

    def test_concurrent_exports_give_the_records_of_serial_ones(self):
        width, height, _ = self.image(SAME_SIZE[0])
        jobs = [(n, wsq) for n in SAME_SIZE for wsq in (False, True)] * 2
        serial = [LIB.export_image(self.image(n)[2], width, height, wsq=wsq) for n, wsq in jobs]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            parallel = list(pool.map(
                lambda job: LIB.export_image(self.image(job[0])[2], width, height, wsq=job[1]),
                jobs))
        self.assertEqual(parallel, serial)


class ImportTest(unittest.TestCase):
    def test_hand_made_records(self):
        data = bytes(range(6))
        cases = [
            # label, record, expected (finger, view number, quality) per image
            ("two fingers, three views", record_bytes(2, 3, data),
             [(f, v, 40 + v - 1) for f in (1, 2) for v in (1, 2, 3)]),
            ("other codec, data kept", record_bytes(1, 1, data, compression=3), [(1, 1, 40)]),
        ]
        for label, record, expected in cases:
            with self.subTest(label):
                images = LIB.import_record(record)
                self.assertEqual([(i.finger_position, i.view_number, i.quality) for i in images],
                                 expected)
                for image in images:
                    self.assertEqual((image.width, image.height, image.length, image.data),
                                     (3, 2, 6, data))

    def test_malformed_records_raise_the_library_code(self):
        good = record_bytes(1, 2, bytes(6))
        wsq_without_end = record_bytes(1, 1, b"\xff\xa0" + bytes(30), compression=2)
        cases = [
            ("cut short", good[:-1]),
            ("header only", good[:32]),
            ("empty", b""),
            ("view length below 14", good[:32] + b"\0\0\0\x0d" + good[36:]),
            ("WSQ stream without end", wsq_without_end),
        ]
        for label, record in cases:
            with self.subTest(label):
                with self.assertRaises(kiv.ConversionError) as caught:
                    LIB.import_record(record)
                self.assertEqual(caught.exception.code, 4)

    def test_read_views_refuses_what_the_import_refuses(self):
        record = record_bytes(2, 3, bytes(6))
        # Not tiled (a byte after the views, within the stored length): read by the counts.
        no_count = bytearray(record_of(2, [view_bytes(f, 1, 1, bytes(6)) for f in (1, 2)],
                                       tail=b"x", stored=32 + 2 * 20 + 1))
        no_count[32 + 5] = 0
        for label, bad in (("cut", record[:-1]), ("short", record[:40]),
                           ("first view counts no views", bytes(no_count))):
            with self.subTest(label):
                with self.assertRaises(kiv.ConversionError):
                    LIB.import_record(bad)
                with self.assertRaises(ValueError):
                    kiv.read_views(bad)

    def test_what_is_not_a_record_is_refused_unless_lenient(self):
        cases = [
            # label, bytes, the status of the refusal, the images read with lenient=True
            ("zero bytes", bytes(1000), "not_a_record", 0),
            ("junk and zeros", b"JUNK" + bytes(60), "not_a_record", 0),
            ("views behind another identifier", b"FIX" + record_bytes(1, 2, bytes(6))[3:],
             "not_a_record", 2),
            ("the identifier and no views", record_bytes(0, 1, b"")[:32], "no_views", 0),
        ]
        for label, data, status, count in cases:
            with self.subTest(label):
                with self.assertRaises(kiv.ConversionError) as caught:
                    LIB.import_record(data)
                self.assertEqual(caught.exception.status, status)
                self.assertIn("lenient=True", str(caught.exception))
                self.assertEqual(len(LIB.import_record(data, lenient=True)), count)
        with self.assertRaises(TypeError):
            LIB.import_record(bytes(64), lenient="yes")

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_to_array_refuses_data_that_is_not_the_announced_image(self):
        (image,) = LIB.import_record(record_bytes(1, 1, bytes(5), compression=3))
        with self.assertRaises(ValueError):
            image.to_array()


class ViewReadingTest(unittest.TestCase):
    """Records that other writers lay out otherwise, and WSQ streams whose segments a reader of
    their headers would misread: every image's size and bytes are the library's."""

    WIDTH, HEIGHT = 64, 48

    @classmethod
    def setUpClass(cls):
        pixels = ridge_image(cls.WIDTH, cls.HEIGHT)
        record = LIB.export_image(pixels, cls.WIDTH, cls.HEIGHT, wsq=True)
        cls.stream = record[46:]
        (image,) = LIB.import_record(record)
        cls.decoded = image.data

    def patched_stream(self, change):
        """The stream with a change after its transform table (the second segment, 60 bytes
        from byte 2: FF A4, its length 58, 56 bytes of taps): change is "hide FRAME" for a
        length field of 62 and a comment whose first bytes are a frame header of FRAME (width,
        height), or the bytes of a segment to insert."""
        stream = self.stream
        self.assertEqual(stream[2:6], b"\xff\xa4\x00\x3a")
        end = 62
        if isinstance(change, tuple):
            width, height = change
            frame = b"\xff\xa2\x00\x11\x00\xff" + struct.pack(">HH", height, width) + bytes(9)
            comment = b"\xff\xa8" + struct.pack(">H", 2 + len(frame)) + frame
            return stream[:4] + b"\x00\x3e" + stream[6:end] + comment + stream[end:]
        return stream[:end] + change + stream[end:]

    def wsq_view(self, finger, view_count, view_number, stream):
        return view_bytes(finger, view_count, view_number, stream, self.WIDTH, self.HEIGHT)

    def test_images_come_from_the_librarys_entries(self):
        raw = [bytes([k]) * 6 for k in range(5)]
        hidden = self.patched_stream((2000, 2000))
        decoded = (self.WIDTH, self.HEIGHT, self.decoded)
        cases = [
            # label, record, expected (finger, width, height, data) per image
            ("byte 18 counts views", record_of(4, [view_bytes(f, 2, v, raw[2 * f + v - 3])
                                                   for f in (1, 2) for v in (1, 2)]),
             [(f, 3, 2, raw[2 * f + v - 3]) for f in (1, 2) for v in (1, 2)]),
            ("fingers with different numbers of views",
             record_of(2, [view_bytes(1, 2, 1, raw[0]), view_bytes(1, 2, 2, raw[1]),
                           view_bytes(2, 1, 1, raw[2])]),
             [(1, 3, 2, raw[0]), (1, 3, 2, raw[1]), (2, 3, 2, raw[2])]),
            ("views behind a byte 18 of 0", record_of(0, [view_bytes(3, 1, 1, raw[3])] * 2),
             [(3, 3, 2, raw[3])] * 2),
            ("bytes after the stored length", record_of(1, [view_bytes(1, 1, 1, raw[4])],
                                                        tail=b"\x00\x00\x00\x01 trailer"),
             [(1, 3, 2, raw[4])]),
            ("views that do not tile, read by the counts",
             record_of(1, [view_bytes(1, 2, 1, raw[0]), view_bytes(1, 2, 2, raw[1])],
                       tail=b"\xff", stored=32 + 2 * 20 + 1),
             [(1, 3, 2, raw[0]), (1, 3, 2, raw[1])]),
            ("a frame of 16 x 16 hidden in a comment",
             record_of(1, [self.wsq_view(1, 1, 1, self.patched_stream((16, 16)))], 2),
             [(1,) + decoded]),
            ("a frame of 100 x 100 hidden in a comment",
             record_of(1, [self.wsq_view(1, 1, 1, self.patched_stream((100, 100)))], 2),
             [(1,) + decoded]),
            ("a frame of 2000 x 2000 hidden in view 2 of a tiled record",
             record_of(1, [self.wsq_view(1, 1, 1, self.stream),
                           self.wsq_view(2, 1, 1, hidden)], 2),
             [(1,) + decoded, (2,) + decoded]),
            ("a restart interval of 0 before the frame",
             record_of(1, [self.wsq_view(1, 1, 1, self.patched_stream(
                 b"\xff\xa7\x00\x04\x00\x00"))], 2),
             [(1,) + decoded]),
            ("a restart interval of 5 before the frame",
             record_of(1, [self.wsq_view(1, 1, 1, self.patched_stream(
                 b"\xff\xa7\x00\x04\x00\x05"))], 2),
             [(1,) + decoded]),
        ]
        libraries = {"": LIB, "five functions": kiv.Library(LIBRARY, fingerprint_path=False)}
        for (label, record, expected), (through, library) in [
                (c, l) for c in cases for l in libraries.items()]:
            with self.subTest(label, library=through):
                images = library.import_record(record)
                self.assertEqual([(i.finger_position, i.width, i.height, i.data) for i in images],
                                 expected)
                views = kiv.read_views(record)
                self.assertEqual([(v.finger_position, v.quality, v.length) for v in views],
                                 [(i.finger_position, i.quality, i.length) for i in images])
                if numpy is not None:
                    for image in images:
                        self.assertEqual(image.to_array().shape, (image.height, image.width))


class FlagTest(CorpusTest):
    NOT_BOOLEANS = ["no", "yes", "", "False", 0, 1, 2, 0x100, 1.0, None, [], b"\x00"]

    def test_flags_other_than_booleans_are_refused_before_any_call(self):
        pixels = bytes(64 * 64)
        calls = {
            "export_image": lambda **flag: LIB.export_image(pixels, 64, 64, **flag),
            "export_set": lambda **flag: LIB.export_set([(1, [pixels])], 64, 64, **flag),
        }
        for (label, call), name, value in [(c, n, v) for c in calls.items()
                                           for n in ("wsq", "rolled") for v in self.NOT_BOOLEANS]:
            with self.subTest(label, flag=name, value=value):
                with self.assertRaises(TypeError) as caught:
                    call(**{name: value})
                self.assertIn(name, str(caught.exception))

    def test_booleans_choose_compression_and_impression(self):
        width, height, pixels = self.image("sourceafis-probe")
        cases = [(False, False, 0, 0), (True, False, 2, 0), (False, True, 0, 1)]
        if numpy is not None:
            cases.append((numpy.bool_(True), numpy.bool_(False), 2, 0))
        for wsq, rolled, compression, impression in cases:
            with self.subTest(wsq=wsq, rolled=rolled):
                record = LIB.export_image(pixels, width, height, wsq=wsq, rolled=rolled)
                self.assertEqual(record[29], compression)
                self.assertEqual(kiv.read_views(record)[0].impression_type, impression)
        record = LIB.export_set([(2, [pixels])], width, height, wsq=False, rolled=True)
        self.assertEqual((record[29], kiv.read_views(record)[0].impression_type), (0, 1))


def snake_case(name):
    return "".join("_" + c.lower() if c.isupper() else c for c in name)


class QualityTest(CorpusTest):
    def setUp(self):
        super().setUp()
        if not LIB.has_fingerprint:
            self.skipTest("no KivFingerprint library beside " + LIB.path)

    @unittest.skipUnless(os.access(KIVFIR, os.X_OK), "kivfir is not built")
    def test_every_form_of_an_image_rates_as_kivfir_does(self):
        import json
        for name in ("sourceafis-probe", "kjanko-101_1"):
            width, height, pixels = self.image(name)
            done = subprocess.run([KIVFIR, "quality", "--json",
                                   os.path.join(CORPUS, name + ".pgm")],
                                  stdout=subprocess.PIPE, check=True)
            rated = json.loads(done.stdout)
            forms = {"bytes": (pixels, width, height)}
            if PILImage is not None:
                forms["PIL image"] = (PILImage.frombytes("L", (width, height), pixels), None,
                                      None)
            if numpy is not None:
                array = numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(height, width)
                padded = numpy.full((height, width + 13), 7, dtype=numpy.uint8)
                padded[:, 5:width + 5] = array
                forms.update({"array": (array, None, None),
                              "padded rows": (padded[:, 5:width + 5], None, None),
                              "fortran order": (numpy.asfortranarray(array), None, None)})
            for label, (image, w, h) in forms.items():
                with self.subTest(name, form=label):
                    q = LIB.quality(image, w, h)
                    compared = 0
                    for key, value in rated.items():
                        field = {"quality": "score", "endings": "ending_count",
                                 "bifurcations": "bifurcation_count"}.get(key, snake_case(key))
                        if key not in ("file", "width", "height") and hasattr(q, field):
                            self.assertEqual(getattr(q, field), value, key)
                            compared += 1
                    self.assertGreaterEqual(compared, 16)
                    self.assertEqual(q.score, golden_quality(name))

    def test_what_was_found_holds_together(self):
        width, height, pixels = self.image("sourceafis-probe")
        q = kiv.Library(LIBRARY).quality(pixels, width, height)
        self.assertFalse(q.no_foreground)
        self.assertTrue(0 < q.foreground_pixels <= width * height)
        self.assertEqual(len(q.minutiae), q.minutiae_count)
        self.assertEqual(q.ending_count + q.bifurcation_count, q.minutiae_count)
        self.assertEqual(sorted({m.type for m in q.minutiae}), ["bifurcation", "ending"])
        self.assertEqual(sum(m.type == "ending" for m in q.minutiae), q.ending_count)
        for m in q.minutiae:
            self.assertTrue(0 <= m.x < width and 0 <= m.y < height and 0 <= m.direction < 360,
                            m)
        self.assertEqual(len(q.singular_points), q.cores + q.deltas)
        self.assertEqual(sum(p.type != "delta" for p in q.singular_points), q.cores)

    def test_an_image_without_foreground_says_so(self):
        cases = {"white": bytes([255]) * (400 * 500), "grey": bytes([128]) * (400 * 500)}
        for label, pixels in cases.items():
            with self.subTest(label):
                q = LIB.quality(pixels, 400, 500)
                self.assertTrue(q.no_foreground)
                self.assertEqual((q.foreground_pixels, q.score), (0, 50))

    def test_refusals_name_the_reason(self):
        with self.assertRaises(kiv.ConversionError) as caught:
            LIB.quality(bytes(16), 4, 4)
        self.assertEqual((caught.exception.status, caught.exception.code),
                         ("image_too_small", kiv.RESULT_FAILED))
        self.assertIn("4 x 4", str(caught.exception))
        with self.assertRaises(kiv.ConversionError) as caught:
            LIB.export_image(bytes(16), 4, 4)
        self.assertNotIn("returned", str(caught.exception))
        self.assertTrue(caught.exception.status)
        if PILImage is not None:
            with self.assertRaises(TypeError):
                LIB.quality(PILImage.new("RGB", (64, 64)))
        with self.assertRaises(ValueError):
            LIB.quality(bytes(100), 10, 11)

    def test_a_corrupt_second_view_names_the_view_and_the_status(self):
        width, height, _ = self.image(SAME_SIZE[0])
        record = bytearray(LIB.export_set([(1, [self.image(n)[2] for n in SAME_SIZE[:3]])],
                                          width, height, wsq=True))
        first, second, _ = kiv.read_views(bytes(record))
        end = 32 + first.length + 2 * 14 + second.length
        record[end - 2:end] = b"\0\0"  # the second stream's end marker
        with self.assertRaises(kiv.ConversionError) as caught:
            LIB.import_record(bytes(record))
        error = caught.exception
        self.assertEqual((error.view, error.status, error.code), (2, "wsq_no_end_marker", 4))
        self.assertIn("view 2 of 3", str(error))

    def test_exports_give_the_bytes_of_the_five_functions(self):
        five = kiv.Library(LIBRARY, fingerprint_path=False)
        self.assertFalse(five.has_fingerprint)
        width, height, _ = self.image(SAME_SIZE[0])
        pixels = [self.image(n)[2] for n in SAME_SIZE]
        for wsq in (False, True):
            with self.subTest(wsq=wsq):
                self.assertEqual(LIB.export_image(pixels[0], width, height, 3, True, wsq),
                                 five.export_image(pixels[0], width, height, 3, True, wsq))
                fingers = [(2, pixels[:2]), (7, pixels[2:])]
                record = LIB.export_set(fingers, width, height, wsq=wsq)
                self.assertEqual(record, five.export_set(fingers, width, height, wsq=wsq))
                self.assertEqual(
                    [(i.finger_position, i.view_number, i.quality, i.width, i.data)
                     for i in LIB.import_record(record)],
                    [(i.finger_position, i.view_number, i.quality, i.width, i.data)
                     for i in five.import_record(record)])
        with self.assertRaises(OSError):
            five.quality(pixels[0], width, height)

    def test_concurrent_ratings_equal_serial_ones(self):
        width, height, _ = self.image(SAME_SIZE[0])
        serial = [LIB.quality(self.image(n)[2], width, height) for n in SAME_SIZE] * 3
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            parallel = list(pool.map(lambda n: LIB.quality(self.image(n)[2], width, height),
                                     SAME_SIZE * 3))
        self.assertEqual(parallel, serial)

    def test_every_status_of_the_header_has_its_name(self):
        import re
        from kivexportrawtoiso import _fingerprint
        with open(os.path.join(CHECKOUT, "include", "KivFingerprint.h")) as f:
            header = f.read()
        enum = header[header.index("typedef enum KivFp_Status"):header.index("} KivFp_Status")]
        declared = {int(value): name.lower() for name, value in
                    re.findall(r"KIVFP_([A-Z0-9_]+) = (-?\d+)", enum)}
        self.assertEqual(_fingerprint.STATUS_NAMES, declared)
        for value in declared:
            self.assertNotEqual(LIB.status_text(value), "unknown status", value)

    def test_the_package_describes_itself(self):
        self.assertEqual(kiv.__version__, "%d.%d.%d" % LIB.version)
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(kiv.__file__), "py.typed")))
        for documented in (kiv.quality, kiv.Quality, kiv.Library.quality, kiv.import_record,
                           kiv.ConversionError):
            self.assertTrue(documented.__doc__, documented)


class LoadingTest(unittest.TestCase):
    def test_a_missing_library_is_an_os_error_naming_the_variable_and_the_paths(self):
        missing = os.path.join(HERE, "no-such-library.so")
        with self.assertRaises(OSError) as caught:
            kiv.Library(missing)
        self.assertIn("KIVEXPORTRAWTOISO_LIBRARY", str(caught.exception))
        self.assertIn(missing, str(caught.exception))

    def test_without_a_setting_every_place_tried_is_named(self):
        from kivexportrawtoiso import _locate
        places = _locate.candidates(environment={})
        package = os.path.dirname(os.path.abspath(kiv.__file__))
        self.assertEqual(places[0], os.path.join(package, _locate.library_names()[0]))
        self.assertEqual(places[-len(_locate.library_names()):], _locate.library_names())
        self.assertEqual(_locate.candidates(environment={"KIVEXPORTRAWTOISO_LIBRARY": "x.so"}),
                         ["x.so"])
        self.assertEqual(_locate.candidates("y.so", {"KIVEXPORTRAWTOISO_LIBRARY": "x.so"}),
                         ["y.so"])
        # A file that is there but is no library: its loader error is part of the message.
        with self.assertRaises(OSError) as caught:
            kiv.Library(os.path.abspath(__file__))
        self.assertIn(os.path.abspath(__file__) + " (", str(caught.exception))

    def test_the_default_library_follows_the_environment(self):
        saved = os.environ.get("KIVEXPORTRAWTOISO_LIBRARY")
        os.environ["KIVEXPORTRAWTOISO_LIBRARY"] = LIBRARY
        try:
            kiv._default = None
            self.assertEqual(kiv.default_library().path, LIBRARY)
            self.assertEqual(kiv.import_record(record_bytes(0, 1, b"")[:32], lenient=True), [])
        finally:
            kiv._default = None
            if saved is None:
                del os.environ["KIVEXPORTRAWTOISO_LIBRARY"]
            else:
                os.environ["KIVEXPORTRAWTOISO_LIBRARY"] = saved


if __name__ == "__main__":
    unittest.main()
