/* A host program built against the installed KivExportRawToISO package (through its CMake
 * package or its pkg-config file). It uses nothing but the public header and the five exported
 * functions.
 *
 *   consumer [IMAGE.pgm]
 *
 * Without an image it checks the argument handling and the import of a small hand-made record.
 * With a binary PGM (P5, 8-bit) of a fingerprint it also exports the image raw and WSQ-compressed
 * through both export functions and imports the records again. Exit status 0 when every check
 * holds. */
#include <KivExportRawToISO.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
static int checks = 0;

static void Check(int ok, const char* what) {
  ++checks;
  if (!ok) {
    ++failures;
    fprintf(stderr, "consumer: FAILED: %s\n", what);
  }
}

static unsigned long ReadBigEndian(const uint8_t* p, int bytes) {
  unsigned long value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

/* Binary PGM with maxval 255; returns the pixels (caller frees) or NULL. */
static uint8_t* ReadPgm(const char* path, int* width, int* height) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  int maxval = 0;
  uint8_t* pixels = NULL;
  if (fscanf(file, "P5 %d %d %d", width, height, &maxval) == 3 && maxval == 255 && *width > 0 &&
      *height > 0 && fgetc(file) != EOF) {
    size_t size = (size_t)*width * (size_t)*height;
    pixels = (uint8_t*)malloc(size);
    if (pixels && fread(pixels, 1, size, file) != size) {
      free(pixels);
      pixels = NULL;
    }
  }
  fclose(file);
  return pixels;
}

static void CheckArguments(void) {
  uint8_t pixels[4] = {0, 0, 0, 0};
  uint8_t* record = (uint8_t*)&failures; /* any non-null value: a 2 must leave it alone */
  uint32_t length = 12345;
  ImportRawSet set = {7, NULL};
  Check(VeltAPI_ExportRawToISOV2(1, 2, 2, NULL, &record, &length, 0, 0) == kResultNullArgument,
        "V2 without pixels returns 2");
  Check(VeltAPI_ExportRawToISOV2(1, 2, 2, pixels, NULL, &length, 0, 0) == kResultNullArgument,
        "V2 without record pointer returns 2");
  Check(VeltAPI_ExportRawToISOV1(NULL, &record, &length, 0, 0) == kResultNullArgument,
        "V1 without set returns 2");
  Check(record == (uint8_t*)&failures && length == 12345, "a 2 leaves the outputs alone");
  Check(VeltAPI_ImportISOToRaw(NULL, 10, &set) == kResultNullArgument, "import without record");
  Check(VeltAPI_ImportISOToRaw(pixels, 4, NULL) == kResultNullArgument, "import without set");
  Check(set.count == 7 && set.images == NULL, "a 2 leaves the set alone");
  VeltAPI_FreeExportISOData(NULL);
  VeltAPI_FreeImportRawSet(NULL);
}

/* A raw record of one finger (position 7) with two 3 x 2 views, written by hand. */
static void CheckImportOfHandMadeRecord(void) {
  enum { kView = 14 + 6, kTotal = 32 + 2 * kView };
  uint8_t record[kTotal];
  memset(record, 0, sizeof record);
  memcpy(record,
         "FIR\0"
         "010\0",
         8);
  record[13] = kTotal;
  record[17] = 30;
  record[18] = 1; /* one finger */
  record[28] = 8; /* depth; compression byte 29 stays 0 */
  for (int v = 0; v < 2; ++v) {
    uint8_t* view = record + 32 + v * kView;
    view[3] = kView;
    view[4] = 7;
    view[5] = 2; /* two views per finger */
    view[6] = (uint8_t)(v + 1);
    view[7] = 50;
    view[10] = 3; /* width */
    view[12] = 2; /* height */
    for (int i = 0; i < 6; ++i) view[14 + i] = (uint8_t)(10 * v + i);
  }
  ImportRawSet set = {0, NULL};
  Check(VeltAPI_ImportISOToRaw(record, kTotal, &set) == kResultOk, "import of a raw record");
  Check(set.count == 2 && set.images != NULL, "two images imported");
  for (int v = 0; v < set.count && set.images; ++v) {
    const ImportRawImage* image = &set.images[v];
    Check(
        image->fingerPosition == 7 && image->width == 3 && image->height == 2 && image->length == 6,
        "imported view header fields");
    Check(image->pixels && memcmp(image->pixels, record + 32 + v * kView + 14, 6) == 0,
          "imported pixels");
  }
  VeltAPI_FreeImportRawSet(&set);
  Check(set.count == 0 && set.images == NULL, "free empties the set");
  VeltAPI_FreeImportRawSet(&set); /* an emptied set may be freed again */
  Check(VeltAPI_ImportISOToRaw(record, kTotal - 1, &set) == kResultFailed,
        "a record cut short fails");
}

/* Checks a record from an export of `views` images of the given size; returns its quality
   bytes through `qualities`. */
static void CheckRecord(const uint8_t* record, uint32_t length, int views, int width, int height,
                        int compression, int* qualities) {
  Check(length >= 32 && ReadBigEndian(record + 8, 6) == length,
        "reported length equals the record length in the header");
  Check(memcmp(record,
               "FIR\0"
               "010\0",
               8) == 0,
        "format identifier and version");
  Check(record[29] == (compression ? 2 : 0), "compression code in the header");
  unsigned long offset = 32;
  for (int v = 0; v < views && offset + 14 <= length; ++v) {
    const uint8_t* view = record + offset;
    unsigned long viewLength = ReadBigEndian(view, 4);
    qualities[v] = view[7];
    Check(view[7] >= 1 && view[7] <= 100, "view quality 1 to 100");
    Check(ReadBigEndian(view + 9, 2) == (unsigned long)width &&
              ReadBigEndian(view + 11, 2) == (unsigned long)height,
          "view size");
    if (compression) {
      Check(view[14] == 0xFF && view[15] == 0xA0, "WSQ stream starts with its SOI marker");
    } else {
      Check(viewLength == 14 + (unsigned long)width * height, "raw view length");
    }
    offset += viewLength;
  }
  Check(offset == length, "the views fill the record");
}

static void CheckRoundTrip(const uint8_t* pixels, int width, int height) {
  for (int compression = 0; compression <= 1; ++compression) {
    uint8_t* record = NULL;
    uint32_t length = 0;
    int quality[2] = {0, 0};
    int32_t code = VeltAPI_ExportRawToISOV2(3, (uint16_t)width, (uint16_t)height, pixels, &record,
                                            &length, 0, (uint8_t)compression);
    Check(code == kResultOk && record != NULL, "V2 export");
    if (code != kResultOk) continue;
    CheckRecord(record, length, 1, width, height, compression, quality);

    ImportRawSet set = {0, NULL};
    Check(VeltAPI_ImportISOToRaw(record, length, &set) == kResultOk && set.count == 1,
          "import of the exported record");
    if (set.count == 1) {
      const ImportRawImage* image = &set.images[0];
      Check(image->fingerPosition == 3 && image->width == width && image->height == height,
            "imported view header fields");
      if (compression == 0) {
        Check(image->length == (uint32_t)(width * height) &&
                  memcmp(image->pixels, pixels, (size_t)width * height) == 0,
              "raw round trip keeps every byte");
      } else {
        Check(image->length == length - 32 - 14, "WSQ view length is the stream's");
      }
    }
    VeltAPI_FreeImportRawSet(&set);

    /* The same image twice as one finger with two samples: same quality in both views. */
    ExportRawSample samples[2] = {{0, pixels}, {0, pixels}};
    ExportRawFinger finger = {0, 9, samples};
    ExportRawSet input = {0, 1, 2, width, height, &finger};
    uint8_t* setRecord = NULL;
    uint32_t setLength = 0;
    int setQuality[2] = {0, 0};
    Check(VeltAPI_ExportRawToISOV1(&input, &setRecord, &setLength, 1, (uint8_t)compression) ==
              kResultOk,
          "V1 export");
    if (setRecord) {
      CheckRecord(setRecord, setLength, 2, width, height, compression, setQuality);
      Check(setQuality[0] == quality[0] && setQuality[1] == quality[0],
            "V1 and V2 store the same quality for the same image");
      Check(setRecord[32 + 8] == 1, "rolled impression type");
    }
    printf("consumer: compression %d: record of %u bytes, quality %d\n", compression,
           (unsigned)length, quality[0]);
    VeltAPI_FreeExportISOData(setRecord);
    VeltAPI_FreeExportISOData(record);
  }
}

int main(int argc, char** argv) {
  CheckArguments();
  CheckImportOfHandMadeRecord();
  if (argc > 1) {
    int width = 0, height = 0;
    uint8_t* pixels = ReadPgm(argv[1], &width, &height);
    Check(pixels != NULL, "the PGM image can be read");
    if (pixels) CheckRoundTrip(pixels, width, height);
    free(pixels);
  }
  printf("consumer: %d checks, %d failed\n", checks, failures);
  return failures == 0 ? 0 : 1;
}
