"""The ctypes declarations of the second library, KivFingerprint (KivFingerprint.h): the rating
of an image with what the estimator found, and record export and import that name the reason
and the view of every refusal. Reads nothing and writes nothing itself."""

import ctypes

# The statuses of KivFingerprint.h, by value: the snake_case of their C names without the
# prefix, as ConversionError.status gives them.
STATUS_NAMES = {
    0: "ok",
    -1: "bad_argument",
    -2: "no_memory",
    -3: "unsupported_size",
    -100: "image_too_small",
    -101: "image_score_out_of_range",
    -200: "wsq_no_start_marker",
    -201: "wsq_no_end_marker",
    -202: "wsq_truncated",
    -203: "wsq_bad_marker",
    -204: "wsq_bad_segment_length",
    -205: "wsq_bad_table",
    -206: "wsq_missing_table",
    -207: "wsq_bad_code",
    -208: "wsq_bad_coefficient_count",
    -209: "wsq_implausible_frame",
    -210: "wsq_frame_too_large",
    -211: "wsq_stream_too_long",
    -212: "wsq_image_too_small",
    -213: "wsq_not_read_back",
    -300: "record_not_initialised",
    -301: "record_view_count_mismatch",
    -302: "record_too_many_views",
    -303: "record_too_short",
    -304: "record_no_view_count",
    -305: "record_view_header_cut",
    -306: "record_bad_view_length",
    -307: "record_too_long",
    -308: "record_pixel_budget",
    -400: "format_unknown_record",
    -401: "format_unreadable",
    -402: "format_refused",
}

FLAG_NO_FOREGROUND = 0x1
MAX_MINUTIAE = 80
MAX_SINGULAR_POINTS = 4
MINUTIA_TYPES = {1: "ending", 2: "bifurcation"}
POINT_TYPES = {1: "core", 2: "inverted core", 3: "delta"}
COMPRESSION_RAW = 0
COMPRESSION_WSQ = 1


def status_name(status):
    return STATUS_NAMES.get(status, "status_%d" % status)


class Rating(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("score", ctypes.c_int32),
                ("contrastScore", ctypes.c_int32), ("clarityScore", ctypes.c_int32),
                ("blockScore", ctypes.c_int32), ("darkPixelPercent", ctypes.c_int32),
                ("consistencyScore", ctypes.c_int32), ("balanceScore", ctypes.c_int32),
                ("areaScore", ctypes.c_int32), ("minutiaeScore", ctypes.c_int32),
                ("foregroundPixels", ctypes.c_uint32), ("minutiaeCount", ctypes.c_uint32),
                ("endingCount", ctypes.c_uint32), ("bifurcationCount", ctypes.c_uint32),
                ("coreCount", ctypes.c_uint32), ("deltaCount", ctypes.c_uint32),
                ("flags", ctypes.c_uint32)]


class Minutia(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("direction", ctypes.c_float),
                ("type", ctypes.c_uint32)]


class SingularPoint(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("type", ctypes.c_uint32)]


class Features(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("minutiaeCapacity", ctypes.c_uint32),
                ("minutiae", ctypes.POINTER(Minutia)), ("pointCapacity", ctypes.c_uint32),
                ("points", ctypes.POINTER(SingularPoint))]


class Fault(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("status", ctypes.c_int32),
                ("index", ctypes.c_uint32), ("count", ctypes.c_uint32),
                ("message", ctypes.c_char * 128)]


class ExportSet(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("stride", ctypes.c_uint32),
                ("fingerCount", ctypes.c_uint32), ("viewsPerFinger", ctypes.c_uint32),
                ("fingerPositions", ctypes.POINTER(ctypes.c_uint8)),
                ("images", ctypes.POINTER(ctypes.c_void_p)),
                ("compression", ctypes.c_uint32), ("rolledImpression", ctypes.c_uint32)]


class View(ctypes.Structure):
    _fields_ = [("fingerPosition", ctypes.c_uint32), ("viewNumber", ctypes.c_uint32),
                ("quality", ctypes.c_uint32), ("impressionType", ctypes.c_uint32),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("length", ctypes.c_uint32), ("pixels", ctypes.POINTER(ctypes.c_uint8))]


class Views(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint32), ("views", ctypes.POINTER(View))]


def bind(dll):
    """Declares the functions' types on a loaded KivFingerprint; OSError when one is missing."""
    u8p = ctypes.POINTER(ctypes.c_uint8)
    signatures = {
        "KivFp_Version": (ctypes.c_uint32, []),
        "KivFp_StatusName": (ctypes.c_char_p, [ctypes.c_int32]),
        "KivFp_RateImage": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                             ctypes.c_uint32, ctypes.POINTER(Rating),
                                             ctypes.POINTER(Features)]),
        "KivFp_ExportRecord": (ctypes.c_int32, [ctypes.POINTER(ExportSet), ctypes.POINTER(u8p),
                                                ctypes.POINTER(ctypes.c_uint32),
                                                ctypes.POINTER(Fault)]),
        "KivFp_FreeRecord": (None, [u8p]),
        "KivFp_ImportRecord": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_size_t,
                                                ctypes.POINTER(Views), ctypes.POINTER(Fault)]),
        "KivFp_FreeViews": (None, [ctypes.POINTER(Views)]),
    }
    missing = [name for name in signatures if not hasattr(dll, name)]
    if missing:
        raise OSError("the library lacks the entry points %s" % ", ".join(missing))
    for name, (restype, argtypes) in signatures.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes


def new(structure):
    """A structure of the type with its structSize set."""
    value = structure()
    value.structSize = ctypes.sizeof(structure)
    return value
