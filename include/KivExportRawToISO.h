/*
 * KivExportRawToISO: raw 8-bit grey fingerprint images to and from ISO/IEC 19794-4:2005 finger
 * image records ("FIR", "010"), each exported view rated by the library's quality estimator and
 * stored raw or WSQ-compressed.
 *
 * Ownership: buffers that an export or import hands out belong to the caller until they are
 * passed to VeltAPI_FreeExportISOData or VeltAPI_FreeImportRawSet, the only ways to release them.
 * A call that returns 2 or 4 leaves nothing allocated.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KIV_EXPORT_RAW_TO_ISO_H
#define KIV_EXPORT_RAW_TO_ISO_H

#include <stdint.h>

#define KIV_EXPORT_RAW_TO_ISO_VERSION_MAJOR 1
#define KIV_EXPORT_RAW_TO_ISO_VERSION_MINOR 0
#define KIV_EXPORT_RAW_TO_ISO_VERSION_PATCH 0
#define KIV_EXPORT_RAW_TO_ISO_VERSION "1.0.0"

#if defined(_WIN32)
#  if defined(KIV_BUILDING_LIBRARY)
#    define KIV_API __declspec(dllexport)
#  else
#    define KIV_API
#  endif
#else
#  if defined(KIV_BUILDING_LIBRARY)
#    define KIV_API __attribute__((visibility("default")))
#  else
#    define KIV_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the exported functions. */
enum {
  kResultOk = 0,           /* the conversion succeeded and the outputs are filled in */
  kResultNullArgument = 2, /* a required pointer argument is null; nothing was touched */
  kResultFailed = 4        /* the conversion failed; no allocation is left behind */
};

/* One image of a finger. */
typedef struct ExportRawSample {
  uint32_t hostData;      /* the caller's own; the library never reads or writes it */
  const uint8_t* pixels;  /* width x height bytes, row by row */
} ExportRawSample;

/* One finger of a set, with samplesPerFinger images. */
typedef struct ExportRawFinger {
  uint32_t hostData;               /* the caller's own */
  uint8_t fingerPosition;          /* ISO/IEC 19794-4 finger position code */
  const ExportRawSample* samples;  /* samplesPerFinger entries */
} ExportRawFinger;

/* The input of VeltAPI_ExportRawToISOV1: fingerCount fingers with samplesPerFinger images each,
   all of one width and height. */
typedef struct ExportRawSet {
  uint32_t hostData;               /* the caller's own */
  uint8_t fingerCount;
  uint8_t samplesPerFinger;
  int32_t width;
  int32_t height;
  const ExportRawFinger* fingers;  /* fingerCount entries */
} ExportRawSet;

/* One imported view. */
typedef struct ImportRawImage {
  uint8_t fingerPosition; /* from the view header */
  uint16_t width;         /* horizontal line length from the view header */
  uint16_t height;        /* vertical line length from the view header */
  uint32_t length;        /* length of the view's image data in the record */
  uint8_t* pixels;        /* the view's data as stored, or the decoded image of a WSQ view */
} ImportRawImage;

/* Filled in by VeltAPI_ImportISOToRaw; the structure itself is the caller's. */
typedef struct ImportRawSet {
  uint8_t count;           /* number of images */
  ImportRawImage* images;  /* count entries; null in an emptied set */
} ImportRawSet;

/* Several images (fingers x samples) into one record. compression: 0 raw, 1 WSQ (low 8 bits
   count). rolledImpression: non-zero writes impression type 1, zero type 0. recordLength may be
   null. Returns 0, 2 or 4. */
KIV_API int32_t VeltAPI_ExportRawToISOV1(const ExportRawSet* set, uint8_t** record,
                                         uint32_t* recordLength, int32_t rolledImpression,
                                         uint8_t compression);

/* One image into a record with one finger and one view. Returns 0, 2 or 4. */
KIV_API int32_t VeltAPI_ExportRawToISOV2(uint8_t fingerPosition, uint16_t width, uint16_t height,
                                         const uint8_t* pixels, uint8_t** record,
                                         uint32_t* recordLength, int32_t rolledImpression,
                                         uint8_t compression);

/* A record back into raw images, one per view; reads nothing beyond recordLength.
   Returns 0, 2 or 4. */
KIV_API int32_t VeltAPI_ImportISOToRaw(const uint8_t* record, uint32_t recordLength,
                                       ImportRawSet* set);

/* Releases a record buffer returned by an export; null is ignored. */
KIV_API void VeltAPI_FreeExportISOData(uint8_t* record);

/* Releases every image of the set and the array, leaving count 0 and images null. */
KIV_API void VeltAPI_FreeImportRawSet(ImportRawSet* set);

#ifdef __cplusplus
}
#endif

#endif /* KIV_EXPORT_RAW_TO_ISO_H */
