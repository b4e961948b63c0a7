"""The record formats through the second library, KivFingerprint: ISO/IEC 19794-4:2005 (the
library's own records), ANSI/INCITS 381-2004, ISO/IEC 19794-4:2011 and ANSI/NIST-ITL
transactions, recognised by their content (docs/formats.md says what each holds and what a
conversion keeps). Images are handed over as they are stored, never decoded or encoded again.

    import kivexportrawtoiso as kiv
    kiv.record_format(data)                       # "ansi381"
    [v.finger_position for v in kiv.read_views(data)]
    ansi = kiv.convert(record, "ansi381", product_id=(0x0001, 0x000F))
"""

import ctypes
import datetime
from typing import List, NamedTuple, Optional, Tuple

from . import _fingerprint as _fp, _raise_fault, default_library
from . import read_views as _read_views_2005

FORMATS = ("iso2005", "ansi381", "iso2011", "an2k")
_FORMAT_NUMBERS = {name: number for number, name in enumerate(FORMATS, 1)}
_COMPRESSIONS = ("raw", "raw bit-packed", "wsq", "jpeg", "jpeg lossless", "jpeg2000",
                 "jpeg2000 lossless", "png", "other")
_NO_QUALITY = 0xFFFFFFFF
_CONVERT_PRODUCT_ID, _CONVERT_CAPTURE_TIME, _CONVERT_COUNT_VIEWS = 0x1, 0x2, 0x4


class _RecordView(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in (
        "fingerPosition", "viewNumber", "impressionType", "quality", "width", "height",
        "compression", "scaleUnits", "resolutionH", "resolutionV", "bitDepth", "length")] + [
        ("data", ctypes.POINTER(ctypes.c_uint8))]


class _RecordViews(ctypes.Structure):
    _fields_ = [("format", ctypes.c_uint32), ("count", ctypes.c_uint32),
                ("views", ctypes.POINTER(_RecordView))]


class _ConvertOptions(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in (
        "structSize", "flags", "productOwner", "productType", "captureYear", "captureMonth",
        "captureDay", "captureHour", "captureMinute", "captureSecond", "captureMillisecond",
        "deviceTechnology", "deviceVendor", "qualityVendor", "qualityAlgorithm")] + [
        (name, ctypes.c_char_p) for name in (
            "transactionType", "destination", "origin", "controlNumber", "date")]


class RecordView(NamedTuple):
    """One view of a record of another format than the library's: the fields of View (the view
    count is the number of views of its finger in the record), then what the formats add.
    quality is None when the record states none; compression one of "raw", "wsq", "jpeg",
    "jpeg2000", "png", ...; resolution the image's (horizontal, vertical) in scale_units (1
    pixels per inch, 2 per centimetre, 0 none); data the image data as stored."""
    finger_position: int
    view_count: int
    view_number: int
    quality: Optional[int]
    impression_type: int
    width: int
    height: int
    length: int
    compression: str
    scale_units: int
    resolution: Tuple[int, int]
    bit_depth: int
    data: bytes


def _dll(library):
    lib = library or default_library()
    dll = lib._fingerprint()
    if not getattr(dll, "_kiv_formats_bound", False):
        u8p = ctypes.POINTER(ctypes.c_uint8)
        signatures = {
            "KivFp_RecordFormat": (ctypes.c_uint32, [ctypes.c_void_p, ctypes.c_size_t]),
            "KivFp_ReadRecordViews": (ctypes.c_int32, [
                ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_RecordViews),
                ctypes.POINTER(_fp.Fault)]),
            "KivFp_FreeRecordViews": (None, [ctypes.POINTER(_RecordViews)]),
            "KivFp_ConvertRecord": (ctypes.c_int32, [
                ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint32,
                ctypes.POINTER(_ConvertOptions), ctypes.POINTER(u8p),
                ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint32),
                ctypes.POINTER(_fp.Fault)]),
        }
        missing = [name for name in signatures if not hasattr(dll, name)]
        if missing:
            raise OSError("the KivFingerprint library lacks %s" % ", ".join(missing))
        for name, (restype, argtypes) in signatures.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = argtypes
        dll._kiv_formats_bound = True
    return dll


def record_format(record, library=None) -> Optional[str]:
    """The format of a record's bytes, from their content: "iso2005", "ansi381", "iso2011",
    "an2k", or None for none of them."""
    data = bytes(record)
    number = _dll(library).KivFp_RecordFormat(data, len(data))
    return FORMATS[number - 1] if number else None


def read_views(record, library=None) -> List:
    """The views of a record of any of the four formats, in record order. An ISO/IEC
    19794-4:2005 record is read as the library's import reads it (View tuples, as before); the
    other formats give RecordView tuples, which have View's fields, the image data and the
    resolution. Raises ValueError for bytes that are no record the import reads, ConversionError
    (with .status "format_unreadable" and the reason) for a record of another format that does
    not read. The other formats need the second library."""
    data = bytes(record)
    try:
        known = record_format(data, library)
    except OSError:
        known = None  # without the second library: the 2005 reading alone
    if known in (None, "iso2005"):
        return _read_views_2005(data)
    dll = _dll(library)
    views = _RecordViews()
    fault = _fp.new(_fp.Fault)
    status = dll.KivFp_ReadRecordViews(data, len(data), ctypes.byref(views), ctypes.byref(fault))
    if status != 0:
        _raise_fault(status, fault, "KivFp_ReadRecordViews")
    try:
        raw = [views.views[i] for i in range(views.count)]
        per_finger = {}
        for v in raw:
            per_finger[v.fingerPosition] = per_finger.get(v.fingerPosition, 0) + 1
        return [RecordView(
            v.fingerPosition, per_finger[v.fingerPosition], v.viewNumber,
            None if v.quality == _NO_QUALITY else v.quality, v.impressionType, v.width,
            v.height, v.length, _COMPRESSIONS[min(v.compression, len(_COMPRESSIONS) - 1)],
            v.scaleUnits, (v.resolutionH, v.resolutionV), v.bitDepth,
            ctypes.string_at(v.data, v.length)) for v in raw]
    finally:
        dll.KivFp_FreeRecordViews(ctypes.byref(views))


def _text(value, what):
    if value is None:
        return None
    text = str(value)
    if not text or any(ord(c) < 0x20 or ord(c) > 0x7E for c in text):
        raise ValueError("%s must be printable ASCII: %r" % (what, value))
    return text.encode("ascii")


def convert(record, to: str, product_id: Optional[Tuple[int, int]] = None,
            capture_time=None, device_technology: int = 0, device_vendor: int = 0,
            quality_vendor: int = 0, quality_algorithm: int = 0,
            transaction_type: Optional[str] = None, destination: Optional[str] = None,
            origin: Optional[str] = None, control_number: Optional[str] = None,
            date: Optional[str] = None, count_views: bool = False, library=None) -> bytes:
    """The record (of any of the four formats) written in the format `to` ("iso2005",
    "ansi381", "iso2011" or "an2k"), its images carried byte for byte; what the source lacks
    comes from the arguments, with the defaults of docs/formats.md (None: the source's own
    value, else the default):

    product_id: (owner, type) of an ANSI record's CBEFF product ID.
    capture_time: a datetime (UTC), a date, or "unknown", for 2011 records and a transaction's
        capture date.
    device_technology, device_vendor: a 2011 record's capture device.
    quality_vendor, quality_algorithm: for qualities whose source names no algorithm.
    transaction_type, destination, origin, control_number, date ("YYYYMMDD"): a transaction's
        Type-1 fields.
    count_views: a 2005 record's byte 18 holds the number of views instead of fingers.

    Raises ConversionError with .status "format_refused" for a value the target forbids (the
    message names it), "format_unknown_record" or "format_unreadable" for the source."""
    if to not in _FORMAT_NUMBERS:
        raise ValueError("to must be one of %s, not %r" % (", ".join(FORMATS), to))
    options = _fp.new(_ConvertOptions)
    if product_id is not None:
        options.flags |= _CONVERT_PRODUCT_ID
        options.productOwner, options.productType = product_id
    if capture_time is not None:
        options.flags |= _CONVERT_CAPTURE_TIME
        unknown = (0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFFFF)
        if capture_time == "unknown":
            fields = unknown
        elif isinstance(capture_time, datetime.datetime):
            t = capture_time
            fields = (t.year, t.month, t.day, t.hour, t.minute, t.second,
                      t.microsecond // 1000)
        elif isinstance(capture_time, datetime.date):
            fields = (capture_time.year, capture_time.month, capture_time.day) + unknown[3:]
        else:
            raise ValueError("capture_time must be a datetime, a date or \"unknown\"")
        (options.captureYear, options.captureMonth, options.captureDay, options.captureHour,
         options.captureMinute, options.captureSecond, options.captureMillisecond) = fields
    if count_views:
        options.flags |= _CONVERT_COUNT_VIEWS
    for name, value, limit in (("device_technology", device_technology, 0xFF),
                               ("device_vendor", device_vendor, 0xFFFF),
                               ("quality_vendor", quality_vendor, 0xFFFF),
                               ("quality_algorithm", quality_algorithm, 0xFFFF)):
        if not 0 <= value <= limit:
            raise ValueError("%s must be 0 to %d, not %r" % (name, limit, value))
    options.deviceTechnology, options.deviceVendor = device_technology, device_vendor
    options.qualityVendor, options.qualityAlgorithm = quality_vendor, quality_algorithm
    options.transactionType = _text(transaction_type, "transaction_type")
    options.destination = _text(destination, "destination")
    options.origin = _text(origin, "origin")
    options.controlNumber = _text(control_number, "control_number")
    options.date = _text(date, "date")
    data = bytes(record)
    dll = _dll(library)
    out = ctypes.POINTER(ctypes.c_uint8)()
    length = ctypes.c_uint32()
    fault = _fp.new(_fp.Fault)
    status = dll.KivFp_ConvertRecord(data, len(data), _FORMAT_NUMBERS[to], ctypes.byref(options),
                                     ctypes.byref(out), ctypes.byref(length), None,
                                     ctypes.byref(fault))
    if status != 0:
        _raise_fault(status, fault, "KivFp_ConvertRecord")
    try:
        return ctypes.string_at(out, length.value)
    finally:
        dll.KivFp_FreeRecord(out)


__all__ = ["FORMATS", "RecordView", "record_format", "read_views", "convert"]
