"""Python access to the KivExportRawToISO shared libraries, through ctypes.

Raw 8-bit grey fingerprint images go into ISO/IEC 19794-4:2005 finger image records and back,
and are rated by the library's quality estimator: the bytes, the score, its sub-scores and what
the estimator found are the library's own. numpy and PIL are optional: images may be given as
any bytes-like object (with their width and height), as 2-D uint8 arrays (anything with the
buffer protocol, numpy arrays included) or as PIL images in mode "L", and imported images turn
into arrays with Image.to_array() when numpy is installed.

    import kivexportrawtoiso as kiv
    q = kiv.quality(array)          # q.score, q.contrast_score, ..., q.no_foreground, q.minutiae
    record = kiv.export_image(pixels, width=388, height=374, finger_position=2, wsq=True)
    [view.quality for view in kiv.read_views(record)]
    images = kiv.import_record(record)

Two libraries are loaded: KivExportRawToISO (the five functions) and, beside it, KivFingerprint
(the rating with what the estimator found, and exports and imports that name the reason and
the view of every refusal). The first is found in this order: the path given to Library(),
else the environment variable KIVEXPORTRAWTOISO_LIBRARY (either one is the only place tried),
else a copy inside this package, the library folder of the prefix this package was installed
into by `cmake --install`, then the system's library search (libKivExportRawToISO.so.1,
KivExportRawToISO.dll). The second likewise (fingerprint_path, KIVFINGERPRINT_LIBRARY), else
first in the first one's folder. When the first does not load, OSError names every place tried;
without the second, exports and imports go through the five functions (their refusals without
a reason) and quality() raises OSError.

rolled, wsq and lenient are booleans (bool, or numpy's bool_); anything else raises TypeError,
so that wsq="no" or rolled=2 cannot pass for a choice.

Refusals raise ConversionError (a KivError), whose message names the reason, .status the
status (e.g. "wsq_no_end_marker") and .view the view (or image) at fault; .code is the five
functions' result code. Arguments that the library cannot be given safely (a wrong pixel
count, a size beyond the interface's field widths) raise ValueError or TypeError before any
call.
"""

import ctypes
import operator
import sys
from collections import namedtuple
from typing import Any, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import _fingerprint as _fp
from ._locate import FINGERPRINT_VARIABLE, load_library

__version__ = "1.0.0"

__all__ = [
    "RESULT_OK", "RESULT_NULL_ARGUMENT", "RESULT_FAILED",
    "KivError", "NullArgumentError", "ConversionError",
    "View", "Image", "Library", "Quality", "Minutia", "SingularPoint",
    "default_library", "quality", "export_image", "export_set", "import_record", "read_views",
    "__version__",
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
    None), .status_code the second library's status number (else None) and .view the number
    (from 1) of the record's view, or of the exported image, at fault (else None)."""

    def __init__(self, code, function, status=None, view=None, message=None,
                 status_code=None):
        self.code = code
        self.function = function
        self.status = status
        self.status_code = status_code
        self.view = view
        super().__init__(message or "%s returned %d" % (function, code))


class NullArgumentError(KivError):
    """The library's code 2: a required pointer argument was null."""


class ConversionError(KivError):
    """The conversion failed, for the reason that the message and .status name (an image the
    library does not accept, a score outside 1 to 100, a failed compression or decompression, a
    malformed record, no memory), or, from import_record, bytes that are not a record or hold
    no views. .code is 4, the five functions' code for all of them."""


def _raise_for(code, function):
    if code == RESULT_NULL_ARGUMENT:
        raise NullArgumentError(code, function)
    if code == RESULT_FAILED:
        raise ConversionError(code, function)
    raise KivError(code, function)


def _raise_fault(status, fault, function):
    """ConversionError for a failed call of the second library, with its fault's reason."""
    message = fault.message.decode("utf-8", "replace") if fault is not None else ""
    view = fault.index if fault is not None and fault.index else None
    name = _fp.status_name(status)
    raise ConversionError(RESULT_FAILED, function, status=name, view=view,
                          message=message or name.replace("_", " "), status_code=status)


class Minutia(NamedTuple):
    """One minutia that the layout score used: x the column, y the row (0, 0 the top left
    pixel), direction in degrees (0 <= direction < 360, counter-clockwise from the +x axis as
    the image is seen, so 90 points up the image; an ending's points into its ridge), type
    "ending" or "bifurcation"."""
    x: int
    y: int
    direction: float
    type: str


class SingularPoint(NamedTuple):
    """A core, inverted core or delta: x the column, y the row, type "core", "inverted core" or
    "delta"."""
    x: int
    y: int
    type: str


class Quality(NamedTuple):
    """What the estimator found in an image (kiv.quality).

    score: the quality score, -4..99 (records store it, 1..100 only). The sub-scores, 0..100
    unless said otherwise: contrast_score, the grey-level contrast of the 8 x 8 blocks over the
    foreground; clarity_score, how clearly each block shows one ridge direction; block_score,
    the mean of each block's contrast and clarity; dark_pixel_percent, the percent of the
    foreground's pixels darker than its mean grey; consistency_score, the share of foreground
    pixels whose fine and coarse ridge directions agree; balance_score, how evenly the
    foreground extends around the reference point (the core, else a minutia); area_score, the
    foreground's area against a full print's; minutiae_score, how isolated the minutiae are.

    foreground_pixels: the pixels of the foreground mask, 0 when none was found; no_foreground:
    True when none was found (the image looks blank or not like a fingerprint: the score is
    still the estimator's, about 50, so a capture gate should test this). minutiae_count
    (ending_count + bifurcation_count) minutiae the layout score used, listed in minutiae;
    cores and deltas counted, listed with their positions in singular_points."""
    score: int
    contrast_score: int
    clarity_score: int
    block_score: int
    dark_pixel_percent: int
    consistency_score: int
    balance_score: int
    area_score: int
    minutiae_score: int
    foreground_pixels: int
    minutiae_count: int
    ending_count: int
    bifurcation_count: int
    cores: int
    deltas: int
    no_foreground: bool
    minutiae: List[Minutia]
    singular_points: List[SingularPoint]


# The records that cross the five functions' interface, in the C layout of the platform
# (natural alignment).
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

    def to_array(self) -> Any:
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


def read_views(record: Any) -> List[View]:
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


# The reading above, kept by this name: the package's read_views reads every record format
# (formats.py), and the five functions' import needs this one's views.
_views_2005 = read_views


def _is_pil_image(image):
    return type(image).__module__.startswith("PIL.") and hasattr(image, "tobytes") and \
        hasattr(image, "mode") and hasattr(image, "size")


def _pil_pixels(image, width, height, what):
    """The bytes, width and height of a PIL image in mode "L"."""
    if image.mode != "L":
        raise TypeError("%s is a PIL image in mode %r; 8-bit grey (mode \"L\") is needed, "
                        "e.g. image.convert(\"L\")" % (what, image.mode))
    columns, rows = image.size
    if (width is not None and width != columns) or (height is not None and height != rows):
        raise ValueError("%s is %d x %d, not %s x %s" % (what, columns, rows, width, height))
    return image.tobytes(), columns, rows


def _image_buffer(image, width, height, what):
    """A ctypes copy of one image, its width and height. image is a bytes-like object of
    width x height bytes, a 2-D array of unsigned bytes (height rows of width pixels) or a PIL
    image in mode "L"; a strided array is taken in its logical row order."""
    if _is_pil_image(image):
        image, width, height = _pil_pixels(image, width, height, what)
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


def _image_rows(image, width, height, what):
    """(address or buffer, width, height, stride, owner) of one image for a call that takes a
    row stride: a numpy array whose rows are contiguous (a slice of a wider one, a padded
    capture buffer) is passed where it lies, anything else as _image_buffer's copy. owner keeps
    the memory alive during the call."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(image, numpy.ndarray) and image.ndim == 2 and \
            image.dtype == numpy.uint8 and image.strides[1] == 1 and \
            image.strides[0] >= image.shape[1] > 0:
        rows, columns = image.shape
        if (width is not None and width != columns) or (height is not None and height != rows):
            raise ValueError("%s is %d x %d, not %s x %s" % (what, columns, rows, width, height))
        return image.ctypes.data, columns, rows, image.strides[0], image
    buffer, width, height = _image_buffer(image, width, height, what)
    return ctypes.cast(buffer, ctypes.c_void_p), width, height, width, buffer


class Library(object):
    """The loaded shared libraries. Every method is one call into them, on the caller's
    thread; ctypes releases the interpreter lock during the call, and the libraries keep no
    state between calls, so one Library serves many threads.

    path: the five-function library (see the module's text for where it is looked for).
    fingerprint_path: the second library, KivFingerprint; False for none (exports and imports
    through the five functions alone, quality() unavailable)."""

    def __init__(self, path: Optional[str] = None,
                 fingerprint_path: Union[str, bool, None] = None) -> None:
        self._dll, self.path = load_library(path)
        self._bind()
        self._fp = None
        self.fingerprint_path = None
        self._fp_error = "the second library was not wanted (fingerprint_path=False)"
        if fingerprint_path is not False:
            self._load_fingerprint(fingerprint_path)

    def _load_fingerprint(self, path):
        import os
        explicit = path or os.environ.get(FINGERPRINT_VARIABLE)
        beside = os.path.dirname(os.path.abspath(self.path)) if os.path.dirname(self.path) \
            else None
        try:
            dll, found = load_library(path, "KivFingerprint", FINGERPRINT_VARIABLE, beside)
            _fp.bind(dll)
        except OSError as error:
            if explicit:
                raise
            self._fp_error = str(error)
            return
        self._fp, self.fingerprint_path = dll, found

    @property
    def has_fingerprint(self) -> bool:
        """True when the second library (quality(), named reasons) is loaded."""
        return self._fp is not None

    def _fingerprint(self):
        if self._fp is None:
            raise OSError("quality() needs the KivFingerprint library: %s" % self._fp_error)
        return self._fp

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

    @property
    def version(self) -> Optional[Tuple[int, int, int]]:
        """The second library's version as (major, minor, patch); None without it."""
        if self._fp is None:
            return None
        number = self._fp.KivFp_Version()
        return number // 10000, number // 100 % 100, number % 100

    def status_text(self, status: int) -> str:
        """The second library's text for a status number (e.g. -201)."""
        return self._fingerprint().KivFp_StatusName(status).decode("utf-8", "replace")

    def quality(self, image: Any, width: Optional[int] = None,
                height: Optional[int] = None) -> Quality:
        """Rates one image and says what the estimator found (a Quality).

        image: a 2-D uint8 array (a numpy array whose rows are contiguous is read in place, row
        padding included), a PIL image in mode "L", or width x height bytes row by row. Raises
        ConversionError for an image the estimator does not take (below 8 x 8: status
        "image_too_small"), OSError without the second library."""
        dll = self._fingerprint()
        pointer, width, height, stride, owner = _image_rows(image, width, height, "the image")
        if not (0 <= width <= 0xFFFF and 0 <= height <= 0xFFFF):
            raise ValueError("an image is at most 65535 x 65535 pixels")
        rating = _fp.new(_fp.Rating)
        features = _fp.new(_fp.Features)
        minutiae = (_fp.Minutia * _fp.MAX_MINUTIAE)()
        points = (_fp.SingularPoint * _fp.MAX_SINGULAR_POINTS)()
        features.minutiaeCapacity, features.minutiae = _fp.MAX_MINUTIAE, minutiae
        features.pointCapacity, features.points = _fp.MAX_SINGULAR_POINTS, points
        status = dll.KivFp_RateImage(pointer, width, height, stride, ctypes.byref(rating),
                                     ctypes.byref(features))
        del owner
        if status != 0:
            name = _fp.status_name(status)
            raise ConversionError(RESULT_FAILED, "KivFp_RateImage", status=name,
                                  status_code=status,
                                  message="%d x %d: %s" % (width, height,
                                                           self.status_text(status)))
        found = min(rating.minutiaeCount, _fp.MAX_MINUTIAE)
        point_count = min(rating.coreCount + rating.deltaCount, _fp.MAX_SINGULAR_POINTS)
        return Quality(
            rating.score, rating.contrastScore, rating.clarityScore, rating.blockScore,
            rating.darkPixelPercent, rating.consistencyScore, rating.balanceScore,
            rating.areaScore, rating.minutiaeScore, rating.foregroundPixels,
            rating.minutiaeCount, rating.endingCount, rating.bifurcationCount,
            rating.coreCount, rating.deltaCount,
            bool(rating.flags & _fp.FLAG_NO_FOREGROUND),
            [Minutia(m.x, m.y, m.direction, _fp.MINUTIA_TYPES.get(m.type, str(m.type)))
             for m in minutiae[:found]],
            [SingularPoint(p.x, p.y, _fp.POINT_TYPES.get(p.type, str(p.type)))
             for p in points[:point_count]])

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

    def _export_fingerprint(self, positions, images, views, width, height, stride, rolled,
                            wsq):
        """The second library's export of len(positions) fingers x views images (addresses)."""
        dll = self._fp
        image_set = _fp.new(_fp.ExportSet)
        image_set.width, image_set.height, image_set.stride = width, height, stride
        image_set.fingerCount, image_set.viewsPerFinger = len(positions), views
        position_array = (ctypes.c_uint8 * max(len(positions), 1))(*positions)
        image_array = (ctypes.c_void_p * max(len(images), 1))(*images)
        image_set.fingerPositions = position_array
        image_set.images = image_array
        image_set.compression = _fp.COMPRESSION_WSQ if wsq else _fp.COMPRESSION_RAW
        image_set.rolledImpression = rolled
        record = ctypes.POINTER(ctypes.c_uint8)()
        length = ctypes.c_uint32(0)
        fault = _fp.new(_fp.Fault)
        status = dll.KivFp_ExportRecord(ctypes.byref(image_set), ctypes.byref(record),
                                        ctypes.byref(length), ctypes.byref(fault))
        if status != 0:
            if record:
                dll.KivFp_FreeRecord(record)
            _raise_fault(status, fault, "KivFp_ExportRecord")
        try:
            return ctypes.string_at(record, length.value)
        finally:
            dll.KivFp_FreeRecord(record)

    def export_image(self, pixels: Any, width: Optional[int] = None,
                     height: Optional[int] = None, finger_position: int = 0,
                     rolled: bool = False, wsq: bool = False) -> bytes:
        """One image into a record of one finger with one view (the bytes of the library's V2
        export). pixels: a 2-D uint8 array, a PIL image in mode "L", or width x height bytes
        row by row. Returns the record as bytes; its view's quality is the library's score of
        the image (read_views). Refusals raise ConversionError with the reason."""
        rolled, wsq = _flag(rolled, "rolled"), _flag(wsq, "wsq")
        _check_byte(finger_position, "finger_position")
        if self._fp is not None:
            pointer, width, height, stride, owner = _image_rows(pixels, width, height,
                                                                "the image")
            if not (0 <= width <= 0xFFFF and 0 <= height <= 0xFFFF):
                raise ValueError("a single image is at most 65535 x 65535 pixels")
            return self._export_fingerprint([operator.index(finger_position)], [pointer], 1,
                                            width, height, stride, rolled, wsq)
        buffer, width, height = _image_buffer(pixels, width, height, "the image")
        if not (0 <= width <= 0xFFFF and 0 <= height <= 0xFFFF):
            raise ValueError("a single image is at most 65535 x 65535 pixels")
        return self._take_record(
            lambda record, length: self._dll.VeltAPI_ExportRawToISOV2(
                operator.index(finger_position), width, height,
                ctypes.cast(buffer, ctypes.c_void_p), record, length, rolled, wsq),
            "VeltAPI_ExportRawToISOV2")

    def export_set(self, fingers: Sequence[Tuple[int, Sequence[Any]]],
                   width: Optional[int] = None, height: Optional[int] = None,
                   rolled: bool = False, wsq: bool = False) -> bytes:
        """Several fingers with several images each into one record (the bytes of the
        library's V1 export). fingers: a sequence of (finger_position, images) pairs; every
        finger has the same number of images, every image the same size (2-D uint8 arrays, PIL
        images in mode "L", or width x height bytes). Views follow in the order given. Returns
        the record as bytes; a refusal raises ConversionError with the reason and, in .view,
        the image at fault (counted from 1 over the set)."""
        rolled, wsq = _flag(rolled, "rolled"), _flag(wsq, "wsq")
        fingers = [(position, list(images)) for position, images in fingers]
        if len(fingers) > 255:
            raise ValueError("a set holds at most 255 fingers")
        samples = len(fingers[0][1]) if fingers else 0
        if samples > 255:
            raise ValueError("a finger holds at most 255 images")
        keep = []
        buffers = []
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
                buffers.append(ctypes.cast(buffer, ctypes.c_void_p).value)
                sample_array[s].pixels = ctypes.cast(buffer, ctypes.c_void_p)
            keep.append(sample_array)
            finger_array[f].fingerPosition = operator.index(position)
            finger_array[f].samples = sample_array
        width = width or 0
        height = height or 0
        if not (0 <= width <= 0x7FFFFFFF and 0 <= height <= 0x7FFFFFFF):
            raise ValueError("image size out of range")
        if self._fp is not None:
            if width > 0xFFFFFFFF or height > 0xFFFFFFFF:
                raise ValueError("image size out of range")
            return self._export_fingerprint([operator.index(p) for p, _ in fingers], buffers,
                                            samples, width, height, width, rolled, wsq)
        image_set = _ExportRawSet(0, len(fingers), samples, width, height, finger_array)
        return self._take_record(
            lambda record, length: self._dll.VeltAPI_ExportRawToISOV1(
                ctypes.byref(image_set), record, length, rolled, wsq),
            "VeltAPI_ExportRawToISOV1")

    def import_record(self, record: Any, lenient: bool = False) -> List["Image"]:
        """A record back into images, one per view, in record order (a list of Image).

        Raises ConversionError for a record the library cannot read (the message and .status
        name the reason, .view the view at fault) and, unless lenient is True, for bytes that
        do not start with the format identifier "FIR" and a zero byte (.status "not_a_record")
        and for a record that holds no views (.status "no_views"): the library itself reads
        such bytes as a record of no images, which is rarely what a caller handing it a file
        meant."""
        lenient = _flag(lenient, "lenient")
        source = memoryview(record).cast("B")
        if len(source) > 0xFFFFFFFF:
            raise ValueError("a record is at most 4 GiB - 1 long")
        if not lenient and source[:4] != b"FIR\0":
            raise ConversionError(RESULT_FAILED, "import_record", status="not_a_record",
                                  message="not a finger image record (it does not start with "
                                          "the identifier FIR and a zero byte); lenient=True "
                                          "reads it as the library does")
        data = source.tobytes()
        images = self._import_fingerprint(data, source) if self._fp is not None else \
            self._import_five(data, source)
        if not images and not lenient:
            raise ConversionError(RESULT_FAILED, "import_record", status="no_views",
                                  message="the record holds no views; lenient=True reads it "
                                          "as a record of no images")
        return images

    def _import_fingerprint(self, data, source):
        dll = self._fp
        views = _fp.Views()
        fault = _fp.new(_fp.Fault)
        status = dll.KivFp_ImportRecord(data, len(data), ctypes.byref(views),
                                        ctypes.byref(fault))
        if status != 0:
            _raise_fault(status, fault, "KivFp_ImportRecord")
        try:
            wsq = len(source) > 29 and source[29] == COMPRESSION_WSQ
            images = []
            for i in range(views.count):
                view = views.views[i]
                images.append(_image_of(view.fingerPosition, view.width, view.height,
                                        view.length, view.pixels, wsq, view.quality,
                                        view.viewNumber, view.impressionType))
            return images
        finally:
            dll.KivFp_FreeViews(ctypes.byref(views))

    def _import_five(self, data, source):
        function = "VeltAPI_ImportISOToRaw"
        image_set = _ImportRawSet()
        code = self._dll.VeltAPI_ImportISOToRaw(data, len(data), ctypes.byref(image_set))
        if code != RESULT_OK:
            _raise_for(code, function)
        try:
            # The view headers in the order and by the rule the library read them.
            views = _views_2005(source) if image_set.count else []
            if len(views) != image_set.count:
                raise ConversionError(RESULT_FAILED, function, status="view_count",
                                      message="the library read %d views where the record's "
                                              "headers give %d" % (image_set.count, len(views)))
            wsq = source[29] == COMPRESSION_WSQ
            return [_image_of(entry.fingerPosition, entry.width, entry.height, entry.length,
                              entry.pixels, wsq, view.quality, view.view_number,
                              view.impression_type)
                    for entry, view in zip(image_set.images[:image_set.count], views)]
        finally:
            self._dll.VeltAPI_FreeImportRawSet(ctypes.byref(image_set))


def _image_of(finger_position, width, height, length, pixels, wsq, quality, view_number,
              impression_type):
    """An Image from one of the library's entries: its size and bytes are the entry's (a WSQ
    view's decoded image, width x height bytes; any other view's data as stored, length
    bytes)."""
    size = width * height if wsq else length
    shape = (height, width) if width * height == size else None
    data = ctypes.string_at(pixels, size) if size else b""
    return Image(finger_position, width, height, length, data, quality, view_number,
                 impression_type, shape)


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


def default_library() -> Library:
    """The library loaded on first use (see the module's text for where it is looked for)."""
    global _default
    if _default is None:
        _default = Library()
    return _default


def quality(image: Any, width: Optional[int] = None, height: Optional[int] = None) -> Quality:
    """Library.quality on the default library: the score, its eight sub-scores and what the
    estimator found in one image (a 2-D uint8 array, a PIL image in mode "L", or bytes with
    width and height)."""
    return default_library().quality(image, width, height)


def export_image(pixels: Any, width: Optional[int] = None, height: Optional[int] = None,
                 finger_position: int = 0, rolled: bool = False, wsq: bool = False) -> bytes:
    """Library.export_image on the default library."""
    return default_library().export_image(pixels, width, height, finger_position, rolled, wsq)


def export_set(fingers: Sequence[Tuple[int, Sequence[Any]]], width: Optional[int] = None,
               height: Optional[int] = None, rolled: bool = False, wsq: bool = False) -> bytes:
    """Library.export_set on the default library."""
    return default_library().export_set(fingers, width, height, rolled, wsq)


def import_record(record: Any, lenient: bool = False) -> List["Image"]:
    """Library.import_record on the default library."""
    return default_library().import_record(record, lenient)


# The record formats (ANSI/INCITS 381, ISO/IEC 19794-4:2011, ANSI/NIST-ITL) through KivFingerprint.
from .formats import FORMATS, RecordView, convert, read_views, record_format  # noqa: E402,F401
__all__ += ["FORMATS", "RecordView", "convert", "record_format"]
