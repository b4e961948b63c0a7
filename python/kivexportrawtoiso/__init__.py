"""Python access to the KivExportRawToISO shared library, through ctypes.

Raw 8-bit grey fingerprint images go into ISO/IEC 19794-4:2005 finger image records and back,
through the library's five exported functions: the bytes and quality scores are the library's
own. numpy is optional: images may be given as any bytes-like object (with their width and
height) or as 2-D uint8 arrays (anything with the buffer protocol, numpy arrays included), and
imported images turn into arrays with Image.to_array() when numpy is installed.

    import kivexportrawtoiso as kiv
    record = kiv.export_image(pixels, width=388, height=374, finger_position=2, wsq=True)
    [view.quality for view in kiv.read_views(record)]
    images = kiv.import_record(record)

The library is found in this order: the path given to Library(), else the environment variable
KIVEXPORTRAWTOISO_LIBRARY (either one is the only place tried), else a copy inside this package,
the library folder of the prefix this package was installed into by `cmake --install`, then the
system's library search (libKivExportRawToISO.so.1, KivExportRawToISO.dll). When none loads,
OSError names every place tried.

rolled and wsq are booleans (bool, or numpy's bool_); anything else raises TypeError, so that
wsq="no" or rolled=2 cannot pass for a choice.

Errors of the library raise KivError (NullArgumentError for its code 2, ConversionError for its
code 4), carrying the library's code in .code; arguments that the library cannot be given
safely (a wrong pixel count, a size beyond the interface's field widths) raise ValueError or
TypeError before any call.
"""

import ctypes
import operator
import sys
from collections import namedtuple

from ._locate import load_library

__all__ = [
    "RESULT_OK", "RESULT_NULL_ARGUMENT", "RESULT_FAILED",
    "KivError", "NullArgumentError", "ConversionError",
    "View", "Image", "Library",
    "default_library", "export_image", "export_set", "import_record", "read_views",
]

RESULT_OK = 0
RESULT_NULL_ARGUMENT = 2
RESULT_FAILED = 4

COMPRESSION_NONE = 0
COMPRESSION_WSQ = 2  # the record's image compression code for WSQ

_GENERAL_HEADER = 32
_VIEW_HEADER = 14


class KivError(Exception):
    """A call into the library failed. .code is the result code of the five-function library
    (2 or 4), .function the call, .status the name of the reason where one is known (else
    None) and .view the number (from 1) of the record's view at fault, else None."""

    def __init__(self, code, function, status=None, view=None, message=None):
        self.code = code
        self.function = function
        self.status = status
        self.view = view
        super().__init__(message or "%s returned %d" % (function, code))


class NullArgumentError(KivError):
    """The library's code 2: a required pointer argument was null."""


class ConversionError(KivError):
    """The library's code 4: the conversion failed (an image it does not accept, a score
    outside 1 to 100, a failed compression or decompression, a malformed record, no memory),
    or, from import_record, bytes that are not a record or hold no views."""


def _raise_for(code, function):
    if code == RESULT_NULL_ARGUMENT:
        raise NullArgumentError(code, function)
    if code == RESULT_FAILED:
        raise ConversionError(code, function)
    raise KivError(code, function)


# The records that cross the interface, in the C layout of the platform (natural alignment).
class _ExportRawSample(ctypes.Structure):
    _fields_ = [("hostData", ctypes.c_uint32), ("pixels", ctypes.c_void_p)]


class _ExportRawFinger(ctypes.Structure):
    _fields_ = [("hostData", ctypes.c_uint32), ("fingerPosition", ctypes.c_uint8),
                ("samples", ctypes.POINTER(_ExportRawSample))]


class _ExportRawSet(ctypes.Structure):
    _fields_ = [("hostData", ctypes.c_uint32), ("fingerCount", ctypes.c_uint8),
                ("samplesPerFinger", ctypes.c_uint8), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("fingers", ctypes.POINTER(_ExportRawFinger))]


class _ImportRawImage(ctypes.Structure):
    _fields_ = [("fingerPosition", ctypes.c_uint8), ("width", ctypes.c_uint16),
                ("height", ctypes.c_uint16), ("length", ctypes.c_uint32),
                ("pixels", ctypes.POINTER(ctypes.c_uint8))]


class _ImportRawSet(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint8), ("images", ctypes.POINTER(_ImportRawImage))]


View = namedtuple("View", "finger_position view_count view_number quality impression_type "
                          "width height length")
View.__doc__ = """One view header of a record. length is the length of the view's image data
(the view length less its 14-byte header); quality is the finger image quality, which this
library's exports set to the estimator's score of the image."""


class Image(object):
    """One imported view: the view header's finger position, width and height, the length of
    the view's data in the record, and the image bytes (the stored data of a raw view, the
    decoded pixels of a WSQ view). quality, view_number and impression_type come from the same
    view header."""

    __slots__ = ("finger_position", "width", "height", "length", "data", "quality",
                 "view_number", "impression_type", "_shape")

    def __init__(self, finger_position, width, height, length, data, quality, view_number,
                 impression_type, shape):
        self.finger_position = finger_position
        self.width = width
        self.height = height
        self.length = length
        self.data = data
        self.quality = quality
        self.view_number = view_number
        self.impression_type = impression_type
        self._shape = shape

    def to_array(self):
        """The pixels as a (height, width) numpy uint8 array (needs numpy). For a WSQ view the
        size is the one of the decoded image."""
        import numpy
        if self._shape is None:
            raise ValueError("the image data (%d bytes) is not a %d x %d image"
                             % (len(self.data), self.width, self.height))
        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(self._shape).copy()

    def __repr__(self):
        return ("Image(finger_position=%d, width=%d, height=%d, length=%d, quality=%r)"
                % (self.finger_position, self.width, self.height, self.length, self.quality))


def _be(data, offset, size):
    return int.from_bytes(data[offset:offset + size], "big")


_MOST_VIEWS = 255  # the import's set counts its images in 8 bits


def _tiling_views(data, end):
    """The number of views that tile data[32:end] exactly by their own length fields, or None
    when they do not (or when there are more than the import takes: then _MOST_VIEWS + 1)."""
    offset, count = _GENERAL_HEADER, 0
    while offset < end:
        if offset + _VIEW_HEADER > end:
            return None
        length = _be(data, offset, 4)
        if length < _VIEW_HEADER or offset + length > end:
            return None
        offset += length
        count += 1
        if count > _MOST_VIEWS:
            return count
    return count


def _view_count(data):
    """How many views the library's import reads from a record, or a ValueError's text.

    The views walked from byte 32 by their length fields, when they tile the record exactly (up
    to its end, or up to the stored record length when that is shorter); otherwise the number
    of fingers times the first view header's count of views. A stored length beyond the bytes
    given marks a cut-off record, which is never tiled."""
    size = len(data)
    fingers = data[18]
    stored = _be(data, 8, 6)
    tiled = None
    if stored <= size:
        tiled = _tiling_views(data, size)
        if tiled is None and _GENERAL_HEADER <= stored < size:
            tiled = _tiling_views(data, stored)
    if tiled == 0 and fingers != 0:
        tiled = None  # names fingers but holds no view: read by the counts, and refused
    if tiled is not None:
        count = tiled
    elif fingers == 0:
        count = 0
    else:
        if size < _GENERAL_HEADER + _VIEW_HEADER:
            return "the first view header runs past the record"
        per_finger = data[_GENERAL_HEADER + 5]
        if per_finger == 0:
            return "the first view header counts no views"
        count = fingers * per_finger
    if count > _MOST_VIEWS:
        return "the record has more than %d views" % _MOST_VIEWS
    return count


def read_views(record):
    """The view headers of a record, in record order, read as the library's import reads them:
    every view by its own length field when the views tile the record exactly (whatever byte 18
    and the counts of views say, as other writers use them), otherwise the number of fingers
    (byte 18) times the first view header's count of views, each view within the given bytes.
    Raises ValueError for a record that the import could not read."""
    data = memoryview(record).cast("B")
    size = len(data)
    if size < _GENERAL_HEADER:
        raise ValueError("a record has at least %d bytes" % _GENERAL_HEADER)
    count = _view_count(data)
    if isinstance(count, str):
        raise ValueError(count)
    views = []
    offset = _GENERAL_HEADER
    for _ in range(count):
        if offset + _VIEW_HEADER > size:
            raise ValueError("a view header runs past the record")
        length = _be(data, offset, 4)
        if length < _VIEW_HEADER or offset + length > size:
            raise ValueError("a view runs past the record")
        views.append(View(data[offset + 4], data[offset + 5], data[offset + 6], data[offset + 7],
                          data[offset + 8], _be(data, offset + 9, 2), _be(data, offset + 11, 2),
                          length - _VIEW_HEADER))
        offset += length
    return views


def _image_buffer(image, width, height, what):
    """A ctypes copy of one image, its width and height. image is a bytes-like object of
    width x height bytes or a 2-D array of unsigned bytes (height rows of width pixels); a
    strided array is taken in its logical row order."""
    try:
        view = memoryview(image)
    except TypeError:
        raise TypeError("%s must be a bytes-like object or a 2-D uint8 array, not %s"
                        % (what, type(image).__name__))
    if view.format not in ("B", "<B", ">B", "=B") or view.itemsize != 1:
        raise TypeError("%s must hold unsigned 8-bit pixels (format %r given)"
                        % (what, view.format))
    if view.ndim == 2:
        rows, columns = view.shape
        if (width is not None and width != columns) or (height is not None and height != rows):
            raise ValueError("%s is %d x %d, not %s x %s" % (what, columns, rows, width, height))
        width, height = columns, rows
    elif view.ndim == 1:
        if width is None or height is None:
            raise ValueError("%s is flat: give its width and height" % what)
        if width < 0 or height < 0 or len(view) != width * height:
            raise ValueError("%s holds %d bytes, not %s x %s" % (what, len(view), width, height))
    else:
        raise ValueError("%s must be flat or 2-D, not %d-D" % (what, view.ndim))
    if not view.c_contiguous:
        view = memoryview(view.tobytes())
    buffer = (ctypes.c_uint8 * (width * height)).from_buffer_copy(view.cast("B"))
    return buffer, width, height


class Library(object):
    """The loaded shared library. Every method is one call into it, on the caller's thread;
    ctypes releases the interpreter lock during the call."""

    def __init__(self, path=None):
        self._dll, self.path = load_library(path)
        self._bind()

    def _bind(self):
        u8p = ctypes.POINTER(ctypes.c_uint8)
        signatures = {
            "VeltAPI_ExportRawToISOV1": (ctypes.c_int32, [
                ctypes.POINTER(_ExportRawSet), ctypes.POINTER(u8p),
                ctypes.POINTER(ctypes.c_uint32), ctypes.c_int32, ctypes.c_uint8]),
            "VeltAPI_ExportRawToISOV2": (ctypes.c_int32, [
                ctypes.c_uint8, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_void_p,
                ctypes.POINTER(u8p), ctypes.POINTER(ctypes.c_uint32), ctypes.c_int32,
                ctypes.c_uint8]),
            "VeltAPI_ImportISOToRaw": (ctypes.c_int32, [
                ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(_ImportRawSet)]),
            "VeltAPI_FreeExportISOData": (None, [u8p]),
            "VeltAPI_FreeImportRawSet": (None, [ctypes.POINTER(_ImportRawSet)]),
        }
        missing = [name for name in signatures if not hasattr(self._dll, name)]
        if missing:
            raise OSError("%s lacks the entry points %s" % (self.path, ", ".join(missing)))
        for name, (restype, argtypes) in signatures.items():
            function = getattr(self._dll, name)
            function.restype = restype
            function.argtypes = argtypes

    def _take_record(self, call, function):
        record = ctypes.POINTER(ctypes.c_uint8)()
        length = ctypes.c_uint32(0)
        code = call(ctypes.byref(record), ctypes.byref(length))
        if code != RESULT_OK:
            if record:  # only after a failed final allocation, where it is null; never leak
                self._dll.VeltAPI_FreeExportISOData(record)
            _raise_for(code, function)
        try:
            return ctypes.string_at(record, length.value)
        finally:
            self._dll.VeltAPI_FreeExportISOData(record)

    def export_image(self, pixels, width=None, height=None, finger_position=0, rolled=False,
                     wsq=False):
        """One image into a record of one finger with one view (the library's V2 export).
        pixels: a 2-D uint8 array, or width x height bytes row by row. Returns the record as
        bytes; its view's quality is the library's score of the image (read_views)."""
        rolled, wsq = _flag(rolled, "rolled"), _flag(wsq, "wsq")
        buffer, width, height = _image_buffer(pixels, width, height, "the image")
        if not (0 <= width <= 0xFFFF and 0 <= height <= 0xFFFF):
            raise ValueError("a single image is at most 65535 x 65535 pixels")
        _check_byte(finger_position, "finger_position")
        return self._take_record(
            lambda record, length: self._dll.VeltAPI_ExportRawToISOV2(
                operator.index(finger_position), width, height,
                ctypes.cast(buffer, ctypes.c_void_p), record, length, rolled, wsq),
            "VeltAPI_ExportRawToISOV2")

    def export_set(self, fingers, width=None, height=None, rolled=False, wsq=False):
        """Several fingers with several images each into one record (the library's V1 export).
        fingers: a sequence of (finger_position, images) pairs; every finger has the same number
        of images, every image the same size (2-D uint8 arrays, or width x height bytes).
        Views follow in the order given. Returns the record as bytes."""
        rolled, wsq = _flag(rolled, "rolled"), _flag(wsq, "wsq")
        fingers = [(position, list(images)) for position, images in fingers]
        if len(fingers) > 255:
            raise ValueError("a set holds at most 255 fingers")
        samples = len(fingers[0][1]) if fingers else 0
        if samples > 255:
            raise ValueError("a finger holds at most 255 images")
        keep = []
        finger_array = (_ExportRawFinger * max(len(fingers), 1))()
        for f, (position, images) in enumerate(fingers):
            _check_byte(position, "finger_position")
            if len(images) != samples:
                raise ValueError("every finger needs the same number of images")
            sample_array = (_ExportRawSample * max(samples, 1))()
            for s, image in enumerate(images):
                buffer, width, height = _image_buffer(
                    image, width, height, "image %d of finger %d" % (s + 1, f + 1))
                keep.append(buffer)
                sample_array[s].pixels = ctypes.cast(buffer, ctypes.c_void_p)
            keep.append(sample_array)
            finger_array[f].fingerPosition = operator.index(position)
            finger_array[f].samples = sample_array
        width = width or 0
        height = height or 0
        if not (0 <= width <= 0x7FFFFFFF and 0 <= height <= 0x7FFFFFFF):
            raise ValueError("image size out of range")
        image_set = _ExportRawSet(0, len(fingers), samples, width, height, finger_array)
        return self._take_record(
            lambda record, length: self._dll.VeltAPI_ExportRawToISOV1(
                ctypes.byref(image_set), record, length, rolled, wsq),
            "VeltAPI_ExportRawToISOV1")

    def import_record(self, record, lenient=False):
        """A record back into images, one per view, in record order (a list of Image).

        Raises ConversionError for a record the library cannot read and, unless lenient is
        True, for bytes that do not start with the format identifier "FIR" and a zero byte and
        for a record that holds no views: the library itself reads such bytes as a record of no
        images, which is rarely what a caller handing it a file meant."""
        lenient = _flag(lenient, "lenient")
        source = memoryview(record).cast("B")
        if len(source) > 0xFFFFFFFF:
            raise ValueError("a record is at most 4 GiB - 1 long")
        function = "VeltAPI_ImportISOToRaw"
        if not lenient and source[:4] != b"FIR\0":
            raise ConversionError(RESULT_FAILED, function, status="not a record",
                                  message="not a finger image record (it does not start with "
                                          "the identifier FIR and a zero byte); lenient=True "
                                          "reads it as the library does")
        buffer = (ctypes.c_uint8 * max(len(source), 1)).from_buffer_copy(
            source.tobytes() if len(source) else b"\0")
        image_set = _ImportRawSet()
        code = self._dll.VeltAPI_ImportISOToRaw(ctypes.cast(buffer, ctypes.c_void_p),
                                                len(source), ctypes.byref(image_set))
        if code != RESULT_OK:
            _raise_for(code, function)
        try:
            if image_set.count == 0 and not lenient:
                raise ConversionError(RESULT_FAILED, function, status="no views",
                                      message="the record holds no views; lenient=True reads "
                                              "it as a record of no images")
            # The view headers in the order and by the rule the library read them; every size
            # and every byte of an image comes from the library's own entry.
            views = read_views(source) if image_set.count else []
            if len(views) != image_set.count:
                raise ConversionError(RESULT_FAILED, function, status="view count",
                                      message="the library read %d views where the record's "
                                              "headers give %d" % (image_set.count, len(views)))
            wsq = source[29] == COMPRESSION_WSQ
            images = []
            for i in range(image_set.count):
                entry = image_set.images[i]
                view = views[i]
                # A WSQ view's entry holds its decoded image, width x height bytes; any other
                # entry holds the view's data as stored, length bytes.
                size = entry.width * entry.height if wsq else entry.length
                shape = (entry.height, entry.width) \
                    if entry.width * entry.height == size else None
                data = ctypes.string_at(entry.pixels, size) if size else b""
                images.append(Image(entry.fingerPosition, entry.width, entry.height,
                                    entry.length, data, view.quality, view.view_number,
                                    view.impression_type, shape))
            return images
        finally:
            self._dll.VeltAPI_FreeImportRawSet(ctypes.byref(image_set))


def _flag(value, name):
    """1 or 0 for a boolean; TypeError for anything else (a string, a number, None)."""
    numpy = sys.modules.get("numpy")
    if isinstance(value, bool) or (numpy is not None and isinstance(value, numpy.bool_)):
        return 1 if value else 0
    raise TypeError("%s must be True or False, not %r" % (name, value))


def _check_byte(value, name):
    if not 0 <= operator.index(value) <= 255:
        raise ValueError("%s must be an integer of 0 to 255" % name)


_default = None


def default_library():
    """The library loaded on first use (see the module's text for where it is looked for)."""
    global _default
    if _default is None:
        _default = Library()
    return _default


def export_image(pixels, width=None, height=None, finger_position=0, rolled=False, wsq=False):
    """Library.export_image on the default library."""
    return default_library().export_image(pixels, width, height, finger_position, rolled, wsq)


def export_set(fingers, width=None, height=None, rolled=False, wsq=False):
    """Library.export_set on the default library."""
    return default_library().export_set(fingers, width, height, rolled, wsq)


def import_record(record, lenient=False):
    """Library.import_record on the default library."""
    return default_library().import_record(record, lenient)

