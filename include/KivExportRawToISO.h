/*
 * KivExportRawToISO: raw 8-bit grey fingerprint images to and from ISO/IEC 19794-4:2005 finger
 * image records ("FIR", "010"), each exported view rated by the library's quality estimator and
 * stored raw or WSQ-compressed.
 *
 * Ownership: buffers that an export or import hands out belong to the caller until they are
 * passed to VeltAPI_FreeExportISOData or VeltAPI_FreeImportRawSet, the only ways to release them.
 * A call that returns 2 or 4 leaves nothing allocated.
 *
 * Every function uses the C calling convention (cdecl). On 32-bit x86 the declarations say so,
 * so that a host compiled with another default (MSVC /Gz or /Gr, GCC -mrtd) still calls them
 * correctly; the PFN_ typedefs carry it too, for pointers from GetProcAddress or dlsym.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KIV_EXPORT_RAW_TO_ISO_H
#define KIV_EXPORT_RAW_TO_ISO_H

#include <stddef.h>
#include <stdint.h>

#define KIV_EXPORT_RAW_TO_ISO_VERSION_MAJOR 1
#define KIV_EXPORT_RAW_TO_ISO_VERSION_MINOR 0
#define KIV_EXPORT_RAW_TO_ISO_VERSION_PATCH 0
#define KIV_EXPORT_RAW_TO_ISO_VERSION "1.0.0"

/* Windows: each DLL's export list is its .def file (the two DLLs share their objects, so a
   dllexport here would export these names from KivFingerprint.dll too). */
#if defined(_WIN32)
#define KIV_API
#elif defined(KIV_BUILDING_LIBRARY)
#define KIV_API __attribute__((visibility("default")))
#else
#define KIV_API
#endif

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KIV_CALL __cdecl
#elif defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define KIV_CALL __attribute__((cdecl))
#else
#define KIV_CALL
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
  uint32_t hostData;     /* the caller's own; the library never reads or writes it */
  const uint8_t* pixels; /* width x height bytes, row by row */
} ExportRawSample;

/* One finger of a set, with samplesPerFinger images. */
typedef struct ExportRawFinger {
  uint32_t hostData;              /* the caller's own */
  uint8_t fingerPosition;         /* ISO/IEC 19794-4 finger position code */
  const ExportRawSample* samples; /* samplesPerFinger entries */
} ExportRawFinger;

/* The input of VeltAPI_ExportRawToISOV1: fingerCount fingers with samplesPerFinger images each,
   all of one width and height. */
typedef struct ExportRawSet {
  uint32_t hostData; /* the caller's own */
  uint8_t fingerCount;
  uint8_t samplesPerFinger;
  int32_t width;
  int32_t height;
  const ExportRawFinger* fingers; /* fingerCount entries */
} ExportRawSet;

/* One imported view. The library zero-fills each entry before filling it, so the gaps between
   fields read as 0. */
typedef struct ImportRawImage {
  uint8_t fingerPosition; /* from the view header */
  uint16_t width;         /* horizontal line length from the view header (WSQ: from the frame
                             header), host byte order */
  uint16_t height;        /* vertical line length, as width */
  uint32_t length;        /* length of the view's image data in the record (for a WSQ view the
                             size of the compressed stream's block, not of the decoded image) */
  uint8_t* pixels;        /* the view's data as stored (length bytes), or for a WSQ record the
                             decoded image: width x height bytes */
} ImportRawImage;

/* Filled in by VeltAPI_ImportISOToRaw; the structure itself is the caller's. */
typedef struct ImportRawSet {
  uint8_t count;          /* number of images; a record of more than 255 views is refused */
  ImportRawImage* images; /* count entries (an empty array for a record without views); null
                             in an emptied set */
} ImportRawSet;

/* Several images (fingers x samples) into one record. compression: 0 raw, 1 WSQ (low 8 bits
   count). rolledImpression: non-zero writes impression type 1, zero type 0. recordLength may be
   null. Returns 0, 2 or 4. */
KIV_API int32_t KIV_CALL VeltAPI_ExportRawToISOV1(const ExportRawSet* set, uint8_t** record,
                                                  uint32_t* recordLength, int32_t rolledImpression,
                                                  uint8_t compression);

/* One image into a record with one finger and one view. Returns 0, 2 or 4. */
KIV_API int32_t KIV_CALL VeltAPI_ExportRawToISOV2(uint8_t fingerPosition, uint16_t width,
                                                  uint16_t height, const uint8_t* pixels,
                                                  uint8_t** record, uint32_t* recordLength,
                                                  int32_t rolledImpression, uint8_t compression);

/* A record back into raw images, one per view in record order; reads nothing beyond
   recordLength. Returns 0, 2 (record or set null; the set untouched) or 4 (the set untouched when
   the record could not be read, else emptied). Release the images with VeltAPI_FreeImportRawSet. */
KIV_API int32_t KIV_CALL VeltAPI_ImportISOToRaw(const uint8_t* record, uint32_t recordLength,
                                                ImportRawSet* set);

/* Releases a record buffer returned by an export; null is ignored. */
KIV_API void KIV_CALL VeltAPI_FreeExportISOData(uint8_t* record);

/* Releases every image of the set and the array, leaving count 0 and images null. Null and an
   already emptied set are accepted. The structure itself stays the caller's. */
KIV_API void KIV_CALL VeltAPI_FreeImportRawSet(ImportRawSet* set);

/* The functions' types, for hosts that look them up at run time:
     PFN_VeltAPI_ImportISOToRaw import =
         (PFN_VeltAPI_ImportISOToRaw)GetProcAddress(module, "VeltAPI_ImportISOToRaw"); */
typedef int32_t(KIV_CALL* PFN_VeltAPI_ExportRawToISOV1)(const ExportRawSet* set, uint8_t** record,
                                                        uint32_t* recordLength,
                                                        int32_t rolledImpression,
                                                        uint8_t compression);
typedef int32_t(KIV_CALL* PFN_VeltAPI_ExportRawToISOV2)(uint8_t fingerPosition, uint16_t width,
                                                        uint16_t height, const uint8_t* pixels,
                                                        uint8_t** record, uint32_t* recordLength,
                                                        int32_t rolledImpression,
                                                        uint8_t compression);
typedef int32_t(KIV_CALL* PFN_VeltAPI_ImportISOToRaw)(const uint8_t* record, uint32_t recordLength,
                                                      ImportRawSet* set);
typedef void(KIV_CALL* PFN_VeltAPI_FreeExportISOData)(uint8_t* record);
typedef void(KIV_CALL* PFN_VeltAPI_FreeImportRawSet)(ImportRawSet* set);

#ifdef __cplusplus
}
#endif

/* Layout checks. The boundary records keep the layout of the 32-bit build: pointers of 4 bytes,
   every field at its natural alignment. Builds for another pointer width keep the field order and
   natural alignment, so a pointer field sits at the next multiple of the pointer size. A build
   whose packing differs from this fails to compile here instead of misreading the caller's data. */
#define KIV_POINTER_SLOT(offset) ((((offset) + sizeof(void*) - 1) / sizeof(void*)) * sizeof(void*))
#if defined(__cplusplus)
#define KIV_LAYOUT_CHECK(name, condition) static_assert(condition, "layout of " #name)
#else
#define KIV_LAYOUT_CHECK(name, condition) typedef char kiv_layout_check_##name[(condition) ? 1 : -1]
#endif

KIV_LAYOUT_CHECK(ExportRawSet_fingerCount, offsetof(ExportRawSet, fingerCount) == 4);
KIV_LAYOUT_CHECK(ExportRawSet_samplesPerFinger, offsetof(ExportRawSet, samplesPerFinger) == 5);
KIV_LAYOUT_CHECK(ExportRawSet_width, offsetof(ExportRawSet, width) == 8);
KIV_LAYOUT_CHECK(ExportRawSet_height, offsetof(ExportRawSet, height) == 12);
KIV_LAYOUT_CHECK(ExportRawSet_fingers, offsetof(ExportRawSet, fingers) == KIV_POINTER_SLOT(16));
KIV_LAYOUT_CHECK(ExportRawSet_size,
                 sizeof(ExportRawSet) == KIV_POINTER_SLOT(KIV_POINTER_SLOT(16) + sizeof(void*)));

KIV_LAYOUT_CHECK(ExportRawFinger_fingerPosition, offsetof(ExportRawFinger, fingerPosition) == 4);
KIV_LAYOUT_CHECK(ExportRawFinger_samples,
                 offsetof(ExportRawFinger, samples) == KIV_POINTER_SLOT(5));
KIV_LAYOUT_CHECK(ExportRawFinger_stride,
                 sizeof(ExportRawFinger) == KIV_POINTER_SLOT(5) + sizeof(void*));

KIV_LAYOUT_CHECK(ExportRawSample_pixels, offsetof(ExportRawSample, pixels) == KIV_POINTER_SLOT(4));
KIV_LAYOUT_CHECK(ExportRawSample_stride,
                 sizeof(ExportRawSample) == KIV_POINTER_SLOT(4) + sizeof(void*));

KIV_LAYOUT_CHECK(ImportRawSet_count, offsetof(ImportRawSet, count) == 0);
KIV_LAYOUT_CHECK(ImportRawSet_images, offsetof(ImportRawSet, images) == KIV_POINTER_SLOT(1));
KIV_LAYOUT_CHECK(ImportRawSet_size, sizeof(ImportRawSet) == KIV_POINTER_SLOT(1) + sizeof(void*));

KIV_LAYOUT_CHECK(ImportRawImage_fingerPosition, offsetof(ImportRawImage, fingerPosition) == 0);
KIV_LAYOUT_CHECK(ImportRawImage_width, offsetof(ImportRawImage, width) == 2);
KIV_LAYOUT_CHECK(ImportRawImage_height, offsetof(ImportRawImage, height) == 4);
KIV_LAYOUT_CHECK(ImportRawImage_length, offsetof(ImportRawImage, length) == 8);
KIV_LAYOUT_CHECK(ImportRawImage_pixels, offsetof(ImportRawImage, pixels) == KIV_POINTER_SLOT(12));
KIV_LAYOUT_CHECK(ImportRawImage_stride,
                 sizeof(ImportRawImage) == KIV_POINTER_SLOT(KIV_POINTER_SLOT(12) + sizeof(void*)));

#undef KIV_LAYOUT_CHECK
#undef KIV_POINTER_SLOT

#endif /* KIV_EXPORT_RAW_TO_ISO_H */
