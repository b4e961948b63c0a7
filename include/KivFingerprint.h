/*
 * KivFingerprint: what the quality estimator finds in an 8-bit grey fingerprint image (the score,
 * its eight sub-scores, the foreground, the minutiae and the singular points), and finger image
 * records written and read with the reason of every refusal. The same code as KivExportRawToISO
 * (the same scores, the same record bytes), with an interface of its own:
 *
 * - Every function's name starts with KivFp_, every constant's with KIVFP_.
 * - Structures the caller passes in start with structSize, which the caller sets to
 *   sizeof(the structure) of the header it was compiled with. A library of a later version
 *   reads and writes only those bytes, so programs built against this header keep working; a
 *   newer caller's larger structure is accepted too, the fields this library does not know set to
 *   0. Arrays of KivFp_Minutia, KivFp_SingularPoint and KivFp_View keep their layout for good.
 * - Failures return a negative status (KivFp_Status) that names the cause, KivFp_StatusName
 *   gives its text; KIVFP_OK (0) is success. A failed call leaves nothing allocated.
 * - Every function uses the C calling convention (cdecl, stated on 32-bit x86 as in
 *   KivExportRawToISO.h), keeps no state between calls and may be called from many threads at
 *   once. The caller's floating-point state (rounding, precision, exception masks and flags) is
 *   the same after every call as before it.
 *
 * This header compiles as C99 and as C++, and may be included together with
 * KivExportRawToISO.h.
 */
#ifndef KIV_FINGERPRINT_H
#define KIV_FINGERPRINT_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; KivFp_Version() gives the library's, in the same form. */
#define KIVFP_VERSION_MAJOR 1
#define KIVFP_VERSION_MINOR 0
#define KIVFP_VERSION_PATCH 0
#define KIVFP_VERSION_NUMBER \
  (KIVFP_VERSION_MAJOR * 10000 + KIVFP_VERSION_MINOR * 100 + KIVFP_VERSION_PATCH)

#if defined(_WIN32)
#define KIVFP_API
#elif defined(KIV_BUILDING_LIBRARY)
#define KIVFP_API __attribute__((visibility("default")))
#else
#define KIVFP_API
#endif

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KIVFP_CALL __cdecl
#elif defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define KIVFP_CALL __attribute__((cdecl))
#else
#define KIVFP_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses: 0 is success, every failure is negative, grouped by area. New statuses may be added
   in later versions; KivFp_StatusName names those too. */
typedef enum KivFp_Status {
  KIVFP_OK = 0,
  /* arguments and resources */
  KIVFP_BAD_ARGUMENT = -1,     /* a null pointer, a structSize too small, a value out of range */
  KIVFP_NO_MEMORY = -2,        /* an allocation failed */
  KIVFP_UNSUPPORTED_SIZE = -3, /* a width or height of 0, above 65,535, or beyond 2^31 pixels */
  /* the image and its rating */
  KIVFP_IMAGE_TOO_SMALL = -100,          /* below 8 x 8 pixels */
  KIVFP_IMAGE_SCORE_OUT_OF_RANGE = -101, /* an image scored outside 1..100 cannot be stored */
  /* WSQ */
  KIVFP_WSQ_NO_START_MARKER = -200,
  KIVFP_WSQ_NO_END_MARKER = -201,
  KIVFP_WSQ_TRUNCATED = -202,
  KIVFP_WSQ_BAD_MARKER = -203,
  KIVFP_WSQ_BAD_SEGMENT_LENGTH = -204,
  KIVFP_WSQ_BAD_TABLE = -205,
  KIVFP_WSQ_MISSING_TABLE = -206,
  KIVFP_WSQ_BAD_CODE = -207,
  KIVFP_WSQ_BAD_COEFFICIENT_COUNT = -208,
  KIVFP_WSQ_IMPLAUSIBLE_FRAME = -209, /* a frame far larger than its stream could describe */
  KIVFP_WSQ_FRAME_TOO_LARGE = -210,
  KIVFP_WSQ_STREAM_TOO_LONG = -211, /* an image too small for WSQ: its stream would be longer
                                       than the image (below about 650 pixels) */
  KIVFP_WSQ_IMAGE_TOO_SMALL = -212, /* a side below 17 pixels: too small for WSQ */
  KIVFP_WSQ_NOT_READ_BACK = -213,   /* a stream the import would not find whole again */
  /* the record */
  KIVFP_RECORD_NOT_INITIALISED = -300,
  KIVFP_RECORD_VIEW_COUNT_MISMATCH = -301,
  KIVFP_RECORD_TOO_MANY_VIEWS = -302, /* more than 255 views */
  KIVFP_RECORD_TOO_SHORT = -303,      /* fewer bytes than the 32-byte general header */
  KIVFP_RECORD_NO_VIEW_COUNT = -304,  /* fingers named, but no view header with its count */
  KIVFP_RECORD_VIEW_HEADER_CUT = -305,
  KIVFP_RECORD_BAD_VIEW_LENGTH = -306,
  KIVFP_RECORD_TOO_LONG = -307,     /* beyond the 32-bit record length */
  KIVFP_RECORD_PIXEL_BUDGET = -308, /* views decoding to more pixels than one record may */
  /* the record formats */
  KIVFP_FORMAT_UNKNOWN_RECORD = -400, /* bytes of none of the four record formats */
  KIVFP_FORMAT_UNREADABLE = -401,     /* a record that does not read in its format */
  KIVFP_FORMAT_REFUSED = -402         /* a value the target format forbids */
} KivFp_Status;

/* The library's version, KIVFP_VERSION_MAJOR * 10000 + MINOR * 100 + PATCH. */
KIVFP_API uint32_t KIVFP_CALL KivFp_Version(void);

/* The status's text, e.g. "WSQ stream has no end marker"; "unknown status" for other values.
   The text is static: never released, never changed. */
KIVFP_API const char* KIVFP_CALL KivFp_StatusName(int32_t status);

/* ---- Rating an image ------------------------------------------------------------------------ */

/* Set in KivFp_Rating.flags. */
/* No foreground found: the image looks blank or not like a fingerprint. The score is still the
   estimator's (50 + a tenth of the minutiae score: contrast, clarity, block and dark-pixel
   scores 0, area, consistency and balance 100), so a capture gate should test this flag. */
#define KIVFP_FLAG_NO_FOREGROUND 0x1u

/* What KivFp_RateImage found. Set structSize; the library fills the rest. The score and the
   sub-scores are those of KivExportRawToISO's estimator, 0..100 unless said otherwise. */
typedef struct KivFp_Rating {
  uint32_t structSize;       /* the caller's sizeof(KivFp_Rating) */
  int32_t score;             /* the quality score, -4..99; records store it (1..100 only) */
  int32_t contrastScore;     /* grey-level contrast of the 8 x 8 blocks, averaged over the
                                foreground (0..102) */
  int32_t clarityScore;      /* how clearly each block shows one ridge direction, averaged over
                                the foreground (0..101) */
  int32_t blockScore;        /* the mean of each block's contrast and clarity, averaged over the
                                foreground (0..101) */
  int32_t darkPixelPercent;  /* percent of the foreground's pixels darker than its mean grey */
  int32_t consistencyScore;  /* the share of foreground pixels whose fine and coarse ridge
                                directions agree, 30 % giving 0 and 100 % giving 100 (-42..100) */
  int32_t balanceScore;      /* how evenly the foreground extends up and down, left and right of
                                the reference point (the core, else a minutia) */
  int32_t areaScore;         /* the foreground's area against a full print's (85,000 pixels at
                                most, scaled by the mean ridge period) */
  int32_t minutiaeScore;     /* how isolated the minutiae are: clusters of close minutiae mark
                                noisy, broken ridges (3 x the count below 10 minutiae) */
  uint32_t foregroundPixels; /* pixels of the foreground mask; 0 when none was found */
  uint32_t minutiaeCount;    /* minutiae the layout score used (at most KIVFP_MAX_MINUTIAE) */
  uint32_t endingCount;      /* of which ridge endings */
  uint32_t bifurcationCount; /* of which bifurcations */
  uint32_t coreCount;        /* cores found (a core and an inverted core at most) */
  uint32_t deltaCount;       /* deltas found (at most 2) */
  uint32_t flags;            /* KIVFP_FLAG_... */
} KivFp_Rating;

#define KIVFP_MAX_MINUTIAE 80
#define KIVFP_MAX_SINGULAR_POINTS 4

#define KIVFP_MINUTIA_ENDING 1
#define KIVFP_MINUTIA_BIFURCATION 2

/* One minutia in image coordinates: x the column, y the row (0, 0 the top left pixel).
   direction in degrees, 0 <= direction < 360 in steps of 2.8125, counter-clockwise from the +x
   axis as the image is seen (rows grow downward, so 90 points up the image); for an ending it
   points from the ending into its ridge. */
typedef struct KivFp_Minutia {
  int32_t x;
  int32_t y;
  float direction;
  uint32_t type; /* KIVFP_MINUTIA_ENDING or KIVFP_MINUTIA_BIFURCATION */
} KivFp_Minutia;

#define KIVFP_POINT_CORE 1          /* ridges arch over the point */
#define KIVFP_POINT_INVERTED_CORE 2 /* ridges bow under the point */
#define KIVFP_POINT_DELTA 3

typedef struct KivFp_SingularPoint {
  int32_t x;     /* column */
  int32_t y;     /* row */
  uint32_t type; /* KIVFP_POINT_... */
} KivFp_SingularPoint;

/* Optional outputs of KivFp_RateImage: the minutiae and singular points themselves, written into
   the caller's arrays. Set structSize and the arrays (null with capacity 0 for none); the first
   min(count, capacity) entries are written, the counts are in KivFp_Rating. */
typedef struct KivFp_Features {
  uint32_t structSize;         /* the caller's sizeof(KivFp_Features) */
  uint32_t minutiaeCapacity;   /* entries at minutiae; KIVFP_MAX_MINUTIAE holds every one */
  KivFp_Minutia* minutiae;     /* in the layout score's order */
  uint32_t pointCapacity;      /* entries at points; KIVFP_MAX_SINGULAR_POINTS holds every one */
  KivFp_SingularPoint* points; /* core, inverted core, left delta, right delta, those found */
} KivFp_Features;

/* Rates width x height pixels, row by row, stride bytes from one row's start to the next (0 for
   width; at least width). rating is required, features may be null. KIVFP_OK, or
   KIVFP_BAD_ARGUMENT (null pixels or rating, a structSize too small, a stride below width),
   KIVFP_IMAGE_TOO_SMALL (below 8 x 8), KIVFP_UNSUPPORTED_SIZE (above 65,535 or 2^31 pixels) or
   KIVFP_NO_MEMORY; on a failure the rating's fields are 0. */
KIVFP_API int32_t KIVFP_CALL KivFp_RateImage(const uint8_t* pixels, uint32_t width, uint32_t height,
                                             uint32_t stride, KivFp_Rating* rating,
                                             KivFp_Features* features);

/* ---- Records ------------------------------------------------------------------------------- */

/* Where a failed export or import failed. Set structSize; the library fills the rest on every
   call, success included. */
typedef struct KivFp_Fault {
  uint32_t structSize; /* the caller's sizeof(KivFp_Fault) */
  int32_t status;      /* the call's status */
  uint32_t index;      /* the 1-based image (export) or view (import) at fault; 0 when the
                          fault is the whole call's */
  uint32_t count;      /* images of the set, or views of the record (0 when not known) */
  char message[128];   /* e.g. "view 2 of 3: WSQ stream has no end marker"; "ok" on success */
} KivFp_Fault;

#define KIVFP_COMPRESSION_RAW 0
#define KIVFP_COMPRESSION_WSQ 1

/* fingerCount x viewsPerFinger images of one size, finger by finger, into one record: the same
   bytes as VeltAPI_ExportRawToISOV1 writes for the same images and arguments. */
typedef struct KivFp_ExportSet {
  uint32_t structSize; /* the caller's sizeof(KivFp_ExportSet) */
  uint32_t width;      /* 8..65535 (WSQ: 17..65535, and images of about 650 pixels or
                          more: smaller ones give KIVFP_WSQ_STREAM_TOO_LONG) */
  uint32_t height;
  uint32_t stride;                /* bytes from one row's start to the next, 0 for width */
  uint32_t fingerCount;           /* 1.., fingerCount x viewsPerFinger at most 255 */
  uint32_t viewsPerFinger;        /* 1.. */
  const uint8_t* fingerPositions; /* fingerCount finger position codes */
  const uint8_t* const* images;   /* fingerCount x viewsPerFinger images */
  uint32_t compression;           /* KIVFP_COMPRESSION_RAW or KIVFP_COMPRESSION_WSQ */
  uint32_t rolledImpression;      /* non-zero: impression type 1 (rolled), else 0 (plain) */
} KivFp_ExportSet;

/* Writes the record into a buffer that *record receives (release it with KivFp_FreeRecord) and
   its length into *recordLength. fault may be null. KIVFP_OK or the first failure's status, with
   nothing allocated and *record null. */
KIVFP_API int32_t KIVFP_CALL KivFp_ExportRecord(const KivFp_ExportSet* set, uint8_t** record,
                                                uint32_t* recordLength, KivFp_Fault* fault);

/* Releases a record from KivFp_ExportRecord; null is ignored. */
KIVFP_API void KIVFP_CALL KivFp_FreeRecord(uint8_t* record);

/* One imported view. This layout never changes. */
typedef struct KivFp_View {
  uint32_t fingerPosition; /* from the view header */
  uint32_t viewNumber;
  uint32_t quality; /* the stored quality, 0..100 (our exports: the score) */
  uint32_t impressionType;
  uint32_t width; /* the image's width and height (WSQ: from the frame header) */
  uint32_t height;
  uint32_t length; /* bytes of the view's image data in the record */
  uint8_t* pixels; /* WSQ records: the decoded image, width x height bytes; other records: the
                      view's data as stored, length bytes */
} KivFp_View;

/* Filled by KivFp_ImportRecord; the structure itself is the caller's. */
typedef struct KivFp_Views {
  uint32_t count;
  KivFp_View* views;
} KivFp_Views;

/* A record of recordLength bytes back into its views, in record order; reads nothing beyond
   recordLength. fault may be null. KIVFP_OK, or the status of the first failure with views left
   empty (count 0, views null). Release the views with KivFp_FreeViews. */
KIVFP_API int32_t KIVFP_CALL KivFp_ImportRecord(const uint8_t* record, size_t recordLength,
                                                KivFp_Views* views, KivFp_Fault* fault);

/* Releases every view's pixels and the array, leaving count 0 and views null; null and an
   emptied set are accepted. */
KIVFP_API void KIVFP_CALL KivFp_FreeViews(KivFp_Views* views);

/* ---- Record formats ------------------------------------------------------------------------
   The finger image record formats people exchange: ISO/IEC 19794-4:2005 (the records above),
   ANSI/INCITS 381-2004, ISO/IEC 19794-4:2011 and ANSI/NIST-ITL transactions (Type-4 and Type-14
   fingerprint images), recognised by their content. Images are carried as they are stored:
   never decoded or encoded here. docs/formats.md says what each format holds and what a
   conversion keeps. */

#define KIVFP_FORMAT_UNKNOWN 0
#define KIVFP_FORMAT_ISO2005 1
#define KIVFP_FORMAT_ANSI381 2
#define KIVFP_FORMAT_ISO2011 3
#define KIVFP_FORMAT_AN2K 4

/* What a view's data is (KivFp_RecordView.compression). */
#define KIVFP_DATA_RAW 0
#define KIVFP_DATA_RAW_BIT_PACKED 1
#define KIVFP_DATA_WSQ 2
#define KIVFP_DATA_JPEG 3
#define KIVFP_DATA_JPEG_LOSSLESS 4
#define KIVFP_DATA_JPEG2000 5
#define KIVFP_DATA_JPEG2000_LOSSLESS 6
#define KIVFP_DATA_PNG 7
#define KIVFP_DATA_OTHER 8

#define KIVFP_NO_QUALITY 0xFFFFFFFFu

/* The format of recordLength bytes, from their content: KIVFP_FORMAT_...; 0 for none. */
KIVFP_API uint32_t KIVFP_CALL KivFp_RecordFormat(const uint8_t* record, size_t recordLength);

/* One view of a record of any format. This layout never changes. */
typedef struct KivFp_RecordView {
  uint32_t fingerPosition;
  uint32_t viewNumber; /* 2005 and ANSI: the view header's; else counted per finger */
  uint32_t impressionType;
  uint32_t quality; /* the first quality score; KIVFP_NO_QUALITY when none */
  uint32_t width;   /* as the view's header states them */
  uint32_t height;
  uint32_t compression; /* KIVFP_DATA_... */
  uint32_t scaleUnits;  /* 1 pixels per inch, 2 per centimetre, 0 none */
  uint32_t resolutionH; /* the image resolution */
  uint32_t resolutionV;
  uint32_t bitDepth;
  uint32_t length; /* bytes of data */
  uint8_t* data;   /* the image data as stored */
} KivFp_RecordView;

/* Filled by KivFp_ReadRecordViews; the structure itself is the caller's. */
typedef struct KivFp_RecordViews {
  uint32_t format; /* KIVFP_FORMAT_... */
  uint32_t count;
  KivFp_RecordView* views;
} KivFp_RecordViews;

/* The views of a record of any of the four formats, in record order; reads nothing beyond
   recordLength. KIVFP_OK, KIVFP_FORMAT_UNKNOWN_RECORD, or KIVFP_FORMAT_UNREADABLE with the
   reason in fault's message (views left empty). Release with KivFp_FreeRecordViews. */
KIVFP_API int32_t KIVFP_CALL KivFp_ReadRecordViews(const uint8_t* record, size_t recordLength,
                                                   KivFp_RecordViews* views, KivFp_Fault* fault);

/* Releases the views' data and the array, leaving count 0 and views null; null and an emptied
   set are accepted. */
KIVFP_API void KIVFP_CALL KivFp_FreeRecordViews(KivFp_RecordViews* views);

/* Set in KivFp_ConvertOptions.flags: the fields the caller gives. Without them a source's own
   value is kept, else the default of docs/formats.md. */
#define KIVFP_CONVERT_PRODUCT_ID 0x1u   /* ANSI: productOwner, productType */
#define KIVFP_CONVERT_CAPTURE_TIME 0x2u /* 2011 (and the transaction's capture date) */
#define KIVFP_CONVERT_COUNT_VIEWS 0x4u  /* 2005: byte 18 holds the number of views */

/* What a target needs and the source may lack. Set structSize; zeroes take the defaults. */
typedef struct KivFp_ConvertOptions {
  uint32_t structSize;                            /* the caller's sizeof(KivFp_ConvertOptions) */
  uint32_t flags;                                 /* KIVFP_CONVERT_... */
  uint32_t productOwner, productType;             /* 0..0xFFFF each */
  uint32_t captureYear, captureMonth, captureDay; /* all 0xFF... (year 0xFFFF): not known */
  uint32_t captureHour, captureMinute, captureSecond, captureMillisecond;
  uint32_t deviceTechnology, deviceVendor;  /* 2011 */
  uint32_t qualityVendor, qualityAlgorithm; /* for qualities without a named algorithm */
  /* ANSI/NIST-ITL Type-1 fields (null or "" for the source's, else the default) */
  const char* transactionType; /* 1.004 TOT */
  const char* destination;     /* 1.007 DAI */
  const char* origin;          /* 1.008 ORI, also each Type-14's SRC */
  const char* controlNumber;   /* 1.009 TCN */
  const char* date;            /* 1.005 DAT, YYYYMMDD */
} KivFp_ConvertOptions;

/* The record in the target format (KIVFP_FORMAT_...) into a buffer that *converted receives
   (release it with KivFp_FreeRecord), its length into *convertedLength. options may be null
   (every default). *warnings, when given, receives how many fields the target could not hold
   and left out. KIVFP_OK; KIVFP_FORMAT_REFUSED with the first value the target forbids in
   fault's message; KIVFP_FORMAT_UNKNOWN_RECORD or KIVFP_FORMAT_UNREADABLE for the source. */
KIVFP_API int32_t KIVFP_CALL KivFp_ConvertRecord(const uint8_t* record, size_t recordLength,
                                                 uint32_t target,
                                                 const KivFp_ConvertOptions* options,
                                                 uint8_t** converted, uint32_t* convertedLength,
                                                 uint32_t* warnings, KivFp_Fault* fault);

#ifdef __cplusplus
}
#endif

/* Layout checks: every field at its natural alignment, pointers at the next multiple of the
   pointer size, as on every platform the library is built for. A build whose packing differs
   fails to compile here instead of misreading the caller's data. */
#define KIVFP_POINTER_SLOT(offset) \
  ((((offset) + sizeof(void*) - 1) / sizeof(void*)) * sizeof(void*))
#if defined(__cplusplus)
#define KIVFP_LAYOUT_CHECK(name, condition) static_assert(condition, "layout of " #name)
#else
#define KIVFP_LAYOUT_CHECK(name, condition) \
  typedef char kivfp_layout_check_##name[(condition) ? 1 : -1]
#endif

KIVFP_LAYOUT_CHECK(KivFp_Rating_flags, offsetof(KivFp_Rating, flags) == 64);
KIVFP_LAYOUT_CHECK(KivFp_Rating_size, sizeof(KivFp_Rating) == 68);
KIVFP_LAYOUT_CHECK(KivFp_Minutia_direction, offsetof(KivFp_Minutia, direction) == 8);
KIVFP_LAYOUT_CHECK(KivFp_Minutia_size, sizeof(KivFp_Minutia) == 16);
KIVFP_LAYOUT_CHECK(KivFp_SingularPoint_size, sizeof(KivFp_SingularPoint) == 12);
KIVFP_LAYOUT_CHECK(KivFp_Features_minutiae, offsetof(KivFp_Features, minutiae) == 8);
KIVFP_LAYOUT_CHECK(KivFp_Features_pointCapacity,
                   offsetof(KivFp_Features, pointCapacity) == 8 + sizeof(void*));
KIVFP_LAYOUT_CHECK(KivFp_Features_points,
                   offsetof(KivFp_Features, points) == KIVFP_POINTER_SLOT(12 + sizeof(void*)));
KIVFP_LAYOUT_CHECK(KivFp_Features_size, sizeof(KivFp_Features) ==
                                            KIVFP_POINTER_SLOT(12 + sizeof(void*)) + sizeof(void*));
KIVFP_LAYOUT_CHECK(KivFp_Fault_message, offsetof(KivFp_Fault, message) == 16);
KIVFP_LAYOUT_CHECK(KivFp_Fault_size, sizeof(KivFp_Fault) == 144);
KIVFP_LAYOUT_CHECK(KivFp_ExportSet_fingerPositions,
                   offsetof(KivFp_ExportSet, fingerPositions) == 24);
KIVFP_LAYOUT_CHECK(KivFp_ExportSet_images, offsetof(KivFp_ExportSet, images) == 24 + sizeof(void*));
KIVFP_LAYOUT_CHECK(KivFp_ExportSet_compression,
                   offsetof(KivFp_ExportSet, compression) == 24 + 2 * sizeof(void*));
KIVFP_LAYOUT_CHECK(KivFp_ExportSet_size,
                   sizeof(KivFp_ExportSet) == KIVFP_POINTER_SLOT(32 + 2 * sizeof(void*)));
KIVFP_LAYOUT_CHECK(KivFp_View_pixels, offsetof(KivFp_View, pixels) == KIVFP_POINTER_SLOT(28));
KIVFP_LAYOUT_CHECK(KivFp_View_size, sizeof(KivFp_View) ==
                                        KIVFP_POINTER_SLOT(KIVFP_POINTER_SLOT(28) + sizeof(void*)));
KIVFP_LAYOUT_CHECK(KivFp_Views_views, offsetof(KivFp_Views, views) == KIVFP_POINTER_SLOT(4));
KIVFP_LAYOUT_CHECK(KivFp_Views_size, sizeof(KivFp_Views) == KIVFP_POINTER_SLOT(4) + sizeof(void*));

KIVFP_LAYOUT_CHECK(KivFp_RecordView_data, offsetof(KivFp_RecordView, data) == 48);
KIVFP_LAYOUT_CHECK(KivFp_RecordView_size, sizeof(KivFp_RecordView) == 48 + sizeof(void*));
KIVFP_LAYOUT_CHECK(KivFp_RecordViews_views, offsetof(KivFp_RecordViews, views) == 8);
/* Fifteen 32-bit fields, then the pointers in their own slots (at 60 with 4-byte pointers, at 64
   with 8-byte ones). */
KIVFP_LAYOUT_CHECK(KivFp_ConvertOptions_transactionType,
                   offsetof(KivFp_ConvertOptions, transactionType) == KIVFP_POINTER_SLOT(60));
KIVFP_LAYOUT_CHECK(KivFp_ConvertOptions_size,
                   sizeof(KivFp_ConvertOptions) == KIVFP_POINTER_SLOT(60) + 5 * sizeof(void*));

#undef KIVFP_LAYOUT_CHECK
#undef KIVFP_POINTER_SLOT

#endif /* KIV_FINGERPRINT_H */
