"""Image files read into 8-bit grey pixels the way `kivfir` reads them, for hosts (and the
batch's workers) that have the library but not the tool.

    width, height, pixels, ppi = read_image("print.png")

The format comes from the content: PGM (binary P5 and ASCII P2, maxval 1 to 65535) and BMP
(uncompressed 8-, 24- and 32-bit) are read here, PNG, TIFF, JPEG and JPEG 2000 through PIL
(python3-pil), WSQ through the library's own decoder (the stream is handed to the import as the
one view of a record, and its NISTCOM comment's PPI read), headerless raw bytes when a size is
given. Colour becomes grey as kivfir makes it: equal channels as they are, else (299 R + 587 G
+ 114 B + 500) / 1000, JPEG's luma as its decoder gives it; 16-bit samples keep their top byte.
A declared size is checked (at most 65535 on a side, at most max_pixels pixels) before the
pixels are decoded. Failures raise ImageError, whose text names the file and the reason in
kivfir's words; check_resolution is kivfir's rule for images not at 500 ppi.

Reads the file given; writes nothing."""

import io
import math
import os
import re
import struct

__all__ = ["ImageError", "read_image", "decode_image", "DEFAULT_PIXEL_BUDGET", "READ_LIMIT",
           "IMAGE_EXTENSIONS"]

DEFAULT_PIXEL_BUDGET = 256 << 20  # far above any fingerprint or palm capture
READ_LIMIT = 1 << 30  # far above any image file
# The file names that a folder's walk takes as images, as kivfir's does.
IMAGE_EXTENSIONS = (".pgm", ".png", ".tif", ".tiff", ".bmp", ".wsq", ".raw", ".gray", ".jpg",
                    ".jpeg", ".jp2", ".j2k", ".j2c")

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class ImageError(Exception):
    """An image that could not be read; the text is "FILE: reason"."""


class _Refusal(Exception):
    """A reason without the file's name."""


def _grey_of(r, g, b):
    if r == g == b:
        return r
    return (r * 299 + g * 587 + b * 114 + 500) // 1000


def _grey_from_rgb(data):
    """Grey bytes from RGB bytes (3 a pixel)."""
    try:
        import numpy
    except ImportError:
        numpy = None
    if numpy is not None:
        rgb = numpy.frombuffer(data, dtype=numpy.uint8).reshape(-1, 3).astype(numpy.uint32)
        r, g, b = rgb[:, 0], rgb[:, 1], rgb[:, 2]
        grey = (r * 299 + g * 587 + b * 114 + 500) // 1000
        same = (r == g) & (g == b)
        return numpy.where(same, r, grey).astype(numpy.uint8).tobytes()
    return bytes(_grey_of(data[i], data[i + 1], data[i + 2]) for i in range(0, len(data), 3))


def _check_size(width, height, max_pixels):
    size = "%dx%d" % (width, height)
    if width == 0 or height == 0:
        raise _Refusal("declares an empty image (%s)" % size)
    if width > 65535 or height > 65535:
        raise _Refusal("declares %s, more than 65535 on a side" % size)
    if width * height > max_pixels:
        raise _Refusal("declares %s, more than the pixel budget of %d (see --max-pixels)"
                       % (size, max_pixels))


def _decode_pgm(data, max_pixels):
    ascii = data[1] == 0x32  # P2: the samples as decimal numbers
    pos = 2
    size = len(data)

    def skip_space():
        nonlocal pos
        while pos < size:
            if data[pos] == 0x23:  # a comment runs to the end of its line
                while pos < size and data[pos] != 0x0A:
                    pos += 1
            elif data[pos] in b" \t\n\r\v\f":
                pos += 1
            else:
                break

    def number():
        nonlocal pos
        skip_space()
        if pos >= size or not 0x30 <= data[pos] <= 0x39:
            return None
        value = 0
        while pos < size and 0x30 <= data[pos] <= 0x39 and value < 10000000:
            value = value * 10 + data[pos] - 0x30
            pos += 1
        return value

    width, height, maxval = number(), number(), number()
    if None in (width, height, maxval) or pos >= size or data[pos] not in b" \t\n\r\v\f":
        raise _Refusal("malformed PGM header")
    pos += 1
    if not 1 <= maxval <= 65535:
        raise _Refusal("PGM maxval %d, not 1 to 65535" % maxval)
    _check_size(width, height, max_pixels)
    count = width * height
    wide = maxval > 255
    full = 65535 if wide else 255

    def reduce(v):  # to 8 bits: scaled to the full range, then the top byte
        v = min(v, maxval)
        scaled = v if maxval == full else (v * full + maxval // 2) // maxval
        return scaled >> 8 if wide else scaled

    if ascii:
        samples = []
        for i in range(count):
            v = number()
            if v is None:
                raise _Refusal("PGM file is truncated or malformed (%d of %d samples)"
                               % (i, count))
            samples.append(reduce(min(v, 65535)))
        return width, height, bytes(samples), 0.0
    sample_bytes = 2 if wide else 1
    if (size - pos) // sample_bytes < count:
        raise _Refusal("PGM file is truncated (%d of %d pixel bytes)"
                       % (size - pos, count * sample_bytes))
    if maxval == 255:
        return width, height, bytes(data[pos:pos + count]), 0.0
    if not wide:
        table = bytes(reduce(v) for v in range(256))
        return width, height, bytes(data[pos:pos + count]).translate(table), 0.0
    return width, height, bytes(reduce((data[pos + 2 * i] << 8) | data[pos + 2 * i + 1])
                                for i in range(count)), 0.0


def _decode_bmp(data, max_pixels):
    if len(data) < 54:
        raise _Refusal("BMP file is truncated")
    data_offset, = struct.unpack_from("<I", data, 10)
    info_size, = struct.unpack_from("<I", data, 14)
    if info_size < 40 or 14 + info_size > len(data):
        raise _Refusal("unsupported BMP header")
    width, raw_height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    compression, = struct.unpack_from("<I", data, 30)
    x_ppm, = struct.unpack_from("<I", data, 38)
    colours, = struct.unpack_from("<I", data, 46)
    top_down = raw_height < 0
    height = -raw_height if top_down else raw_height
    if width < 0 or height < 0:
        raise _Refusal("declares a negative size")
    _check_size(width, height, max_pixels)
    if bits not in (8, 24, 32) or (compression != 0 and not (compression == 3 and bits == 32)):
        raise _Refusal("only uncompressed 8-, 24- and 32-bit BMP files are supported")
    if bits == 8 and colours == 0:
        colours = 256
    palette_offset = 14 + info_size
    if bits == 8 and (colours > 256 or palette_offset + colours * 4 > len(data)):
        raise _Refusal("malformed BMP palette")
    row_bytes = (width * bits // 8 + 3) // 4 * 4
    if data_offset > len(data) or (len(data) - data_offset) // row_bytes < height:
        raise _Refusal("BMP file is truncated")
    step = bits // 8
    if bits == 8:
        grey = [_grey_of(data[palette_offset + 4 * i + 2], data[palette_offset + 4 * i + 1],
                         data[palette_offset + 4 * i]) for i in range(colours)]
    rows = []
    for y in range(height):
        start = data_offset + (y if top_down else height - 1 - y) * row_bytes
        row = data[start:start + width * step]
        if bits == 8:
            if max(row, default=0) >= colours:
                raise _Refusal("malformed BMP pixel")
            rows.append(bytes(grey[index] for index in row))
        else:
            rgb = bytearray(width * 3)
            rgb[0::3] = row[2::step]
            rgb[1::3] = row[1::step]
            rgb[2::3] = row[0::step]
            rows.append(_grey_from_rgb(bytes(rgb)))
    return width, height, b"".join(rows), x_ppm * 0.0254


def _decode_with_pil(data, kind, max_pixels):
    """PNG or TIFF through PIL: grey 8-bit as kivfir's libpng and libtiff reading gives it."""
    try:
        from PIL import Image as PILImage
    except ImportError:
        raise _Refusal("reading %s files needs PIL (Debian: python3-pil)" % kind)
    if kind == "PNG" and len(data) >= 24 and data[12:16] == b"IHDR":
        # The declared size, checked before PIL sees the file.
        _check_size(*struct.unpack_from(">II", data, 16), max_pixels)
    try:
        picture = PILImage.open(io.BytesIO(data))
        width, height = picture.size
    except Exception as error:  # PIL raises many kinds for a malformed file
        raise _Refusal("malformed %s file: %s" % (kind, error))
    _check_size(width, height, max_pixels)
    if kind == "JPEG" and picture.mode not in ("L", "1"):
        picture.draft("L", picture.size)  # the decoder's own grey (the luma), as kivfir's
    ppi = 0.0
    dpi = picture.info.get("dpi")
    if dpi and dpi[0]:
        ppi = float(dpi[0])
    try:
        pixels = grey_pixels(picture)
    except Exception as error:
        raise _Refusal("malformed %s file: %s" % (kind, error))
    return width, height, pixels, ppi


def grey_pixels(picture):
    """The 8-bit grey bytes of a PIL image, row by row: mode "L" as it is, 16-bit grey by the
    top byte, anything else through RGB with kivfir's weights."""
    mode = picture.mode
    if mode == "L":
        return picture.tobytes()
    if mode in ("I;16", "I;16B", "I;16L", "I"):
        values = picture.getdata()  # the sample values, whatever the byte order
        return bytes(min(max(v, 0), 65535) >> 8 for v in values)
    if mode == "LA":
        return picture.getchannel("L").tobytes()
    if mode == "1":
        return picture.convert("L").tobytes()
    return _grey_from_rgb(picture.convert("RGB").tobytes())


def _decode_wsq(data, max_pixels, library):
    from . import ConversionError, default_library
    library = library or default_library()
    view = struct.pack(">IBBBBBHHB", 14 + len(data), 0, 1, 1, 0, 0, 0, 0, 0) + bytes(data)
    header = (b"FIR\x00010\x00" + (32 + len(view)).to_bytes(6, "big") +
              struct.pack(">HHBBHHHHBBH", 0, 30, 1, 1, 500, 500, 500, 500, 8, 2, 0))
    if 32 + len(view) > 0xFFFFFFFF:
        raise _Refusal("WSQ stream too long")
    try:
        (image,) = library.import_record(header + view)
    except ConversionError as error:
        # The second library's text for the status ("WSQ stream has no end marker", ...).
        raise _Refusal(library.status_text(error.status_code) if error.status_code
                       else "malformed WSQ stream")
    _check_size(image.width, image.height, max_pixels)
    return image.width, image.height, image.data, _nistcom_ppi(data)


def _nistcom_ppi(stream):
    """The PPI of a NISTCOM comment among the tables before a WSQ stream's frame header, 0.0
    when there is none (or it is -1, unknown). Only the resolution is read here: the image,
    its size included, is the library's."""
    offset, size = 2, len(stream)
    while offset + 4 <= size and stream[offset] == 0xFF and stream[offset + 1] != 0xA2:
        length = (stream[offset + 2] << 8) | stream[offset + 3]
        if length < 2 or length > size - offset - 2:
            return 0.0
        if stream[offset + 1] == 0xA8:
            text = bytes(stream[offset + 4:offset + 2 + length])
            if text.startswith((b"NIST_COM", b"NISTCOM")):
                for line in text.split(b"\n"):
                    if line.startswith(b"PPI "):
                        number = re.match(rb"\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", line[4:])
                        ppi = float(number.group(0)) if number else 0.0
                        return ppi if ppi > 0 else 0.0
        offset += 2 + length
    return 0.0


def decode_image(data, size=None, max_pixels=DEFAULT_PIXEL_BUDGET, library=None):
    """(width, height, pixels, stated_ppi) of an image file's bytes; stated_ppi is 0.0 when
    the file states no resolution. size is (width, height) of headerless raw images. Raises
    ValueError with the reason (without a file name)."""
    try:
        return _decode(memoryview(data).cast("B"), size, max_pixels, library)
    except _Refusal as refusal:
        raise ValueError(str(refusal))
    except MemoryError:
        raise ValueError("out of memory")


def _decode(data, size, max_pixels, library):
    head = bytes(data[:8])
    if head[:2] in (b"P5", b"P2"):
        return _decode_pgm(data, max_pixels)
    if head == _PNG_SIGNATURE:
        return _decode_with_pil(bytes(data), "PNG", max_pixels)
    if head[:4] in (b"II*\0", b"MM\0*"):
        return _decode_with_pil(bytes(data), "TIFF", max_pixels)
    if head[:2] == b"BM":
        return _decode_bmp(data, max_pixels)
    if head[:2] == b"\xff\xa0":
        return _decode_wsq(data, max_pixels, library)
    if head[:3] == b"\xff\xd8\xff":
        return _decode_with_pil(bytes(data), "JPEG", max_pixels)
    if head[:4] == b"\xff\x4f\xff\x51" or head == b"\x00\x00\x00\x0cjP  ":
        return _decode_with_pil(bytes(data), "JPEG 2000", max_pixels)
    if size is not None:
        width, height = size
        _check_size(width, height, max_pixels)
        if len(data) != width * height:
            raise _Refusal("wrong size: %d bytes, expected %dx%d = %d"
                           % (len(data), width, height, width * height))
        return width, height, bytes(data), 0.0
    if not len(data):
        raise _Refusal("the file is empty")
    raise _Refusal("unknown image format (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, or raw "
                   "with --size WxH)")


RECORD_PPI = 500  # records declare it, and the estimator is made for it


def check_resolution(stated_ppi, ppi=None, assume_500=False):
    """The rule of kivfir's reading: an image is taken at ppi when given, else at the
    resolution its file states, else at 500 ppi; one that is not 500 ppi (within half a per
    cent) is refused, with the reason as ValueError, unless assume_500."""
    taken = ppi if ppi else stated_ppi if stated_ppi > 0 else RECORD_PPI
    if abs(taken - RECORD_PPI) <= RECORD_PPI * 0.005 or assume_500:
        return
    shown = "%g" % (math.floor(taken * 10 + 0.5) / 10)
    raise ValueError("%s ppi (%s), not 500: records and the quality estimator are made for 500 "
                     "ppi; --assume-500 takes its pixels as 500 ppi (kivfir's --resample "
                     "resamples it)" % (shown, "as --ppi says" if ppi else "as the file states"))


def read_input(path, limit=READ_LIMIT):
    """The bytes of a file, refusing a folder and a file beyond limit bytes; OSError-free:
    ImageError names the file and the cause."""
    try:
        with open(path, "rb") as f:
            if os.path.isdir(path):
                raise ImageError("cannot read %s: it is a folder" % path)
            data = f.read(limit + 1)
    except IsADirectoryError:
        raise ImageError("cannot read %s: it is a folder" % path)
    except OSError as error:
        raise ImageError("cannot read %s: %s" % (path, os.strerror(error.errno)
                                                 if error.errno else error))
    if len(data) > limit:
        raise ImageError("%s: larger than the read limit of %d bytes (see --max-input-bytes)"
                         % (path, limit))
    return data


def read_image(path, size=None, max_pixels=DEFAULT_PIXEL_BUDGET, library=None,
               resolution=None):
    """(width, height, pixels, stated_ppi) of an image file (see decode_image); ImageError
    "FILE: reason" when it cannot be read. resolution: None to take any, else (ppi,
    assume_500) for check_resolution."""
    data = read_input(path)
    try:
        image = decode_image(data, size, max_pixels, library)
        if resolution is not None:
            check_resolution(image[3], *resolution)
        return image
    except ValueError as error:
        raise ImageError("%s: %s" % (path, error))


def images_below(folder):
    """The image files below a folder, recursively, in kivfir's order: each folder's entries
    sorted by name (names starting with a dot left out), folders entered where they sort,
    linked folders not followed, files taken by their extension (IMAGE_EXTENSIONS, any case)."""
    paths = []
    # Sorted by their bytes, as kivfir sorts them (names that are not UTF-8 included).
    names = sorted(n for n in os.listdir(os.fsencode(folder)) if not n.startswith(b"."))
    prefix = folder if folder.endswith("/") or not folder else folder + "/"
    for name in map(os.fsdecode, names):
        path = prefix + name
        try:
            linked = os.path.islink(path)
            is_folder = os.path.isdir(path)
            os.stat(path)
        except OSError:
            continue
        if is_folder:
            if not linked:
                paths += images_below(path)
        elif name.lower().endswith(IMAGE_EXTENSIONS):
            paths.append(path)
    return paths
