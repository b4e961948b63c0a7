/* A host program built against the installed package's second library, KivFingerprint (through
 * its CMake package or its pkg-config file). It uses nothing but KivFingerprint.h.
 *
 *   fingerprint_consumer [IMAGE.pgm GOLDEN.txt]...
 *
 * Rates each binary PGM (P5, 8-bit) through KivFp_RateImage, its rows padded to a stride, and
 * compares the score and the eight sub-scores with the values of the estimator's golden file
 * (lines "quality 57", "contrastScore 74", ...), and the foreground count with its "21_N" line.
 * Without arguments it checks a blank image and a refusal. Exit status 0 when every check holds;
 * the last line says how many images matched. */
#include <KivFingerprint.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void Check(int ok, const char* image, const char* what) {
  if (!ok) {
    ++failures;
    fprintf(stderr, "fingerprint_consumer: FAILED: %s: %s\n", image, what);
  }
}

/* Binary PGM with maxval 255 into rows of stride bytes; returns the pixels (caller frees). */
static uint8_t* ReadPgm(const char* path, uint32_t padding, int* width, int* height) {
  FILE* file = fopen(path, "rb");
  int maxval = 0;
  uint8_t* pixels = NULL;
  if (!file) return NULL;
  if (fscanf(file, "P5 %d %d %d", width, height, &maxval) == 3 && maxval == 255 && *width > 0 &&
      *height > 0 && fgetc(file) != EOF) {
    const size_t stride = (size_t)*width + padding;
    pixels = (uint8_t*)malloc(stride * (size_t)*height);
    if (pixels) {
      memset(pixels, 0xA5, stride * (size_t)*height);
      for (int y = 0; y < *height; ++y) {
        if (fread(pixels + stride * (size_t)y, 1, (size_t)*width, file) != (size_t)*width) {
          free(pixels);
          pixels = NULL;
          break;
        }
      }
    }
  }
  fclose(file);
  return pixels;
}

/* The first number of the golden file's line "KEY VALUE", or -1000 when absent. */
static long GoldenValue(const char* path, const char* key) {
  FILE* file = fopen(path, "r");
  char line[4096];
  long value = -1000;
  const size_t keyLength = strlen(key);
  if (!file) return value;
  while (fgets(line, sizeof line, file)) {
    if (strncmp(line, key, keyLength) == 0 && line[keyLength] == ' ') {
      value = strtol(line + keyLength + 1, NULL, 10);
      break;
    }
  }
  fclose(file);
  return value;
}

static int RateAgainstGolden(const char* image, const char* golden) {
  static const char* const keys[8] = {"contrastScore",    "clarityScore",     "blockScore",
                                      "darkPixelPercent", "consistencyScore", "balanceScore",
                                      "areaScore",        "minutiaeScore"};
  const uint32_t padding = 3;
  int width = 0, height = 0, before = failures;
  uint8_t* pixels = ReadPgm(image, padding, &width, &height);
  KivFp_Rating rating;
  int32_t rated[8];
  Check(pixels != NULL, image, "not a readable 8-bit PGM");
  if (!pixels) return 0;
  memset(&rating, 0, sizeof rating);
  rating.structSize = sizeof rating;
  Check(KivFp_RateImage(pixels, (uint32_t)width, (uint32_t)height, (uint32_t)width + padding,
                        &rating, NULL) == KIVFP_OK,
        image, "KivFp_RateImage failed");
  free(pixels);
  rated[0] = rating.contrastScore;
  rated[1] = rating.clarityScore;
  rated[2] = rating.blockScore;
  rated[3] = rating.darkPixelPercent;
  rated[4] = rating.consistencyScore;
  rated[5] = rating.balanceScore;
  rated[6] = rating.areaScore;
  rated[7] = rating.minutiaeScore;
  Check(rating.score == GoldenValue(golden, "quality"), image, "score");
  for (int i = 0; i < 8; ++i) Check(rated[i] == GoldenValue(golden, keys[i]), image, keys[i]);
  Check((long)rating.foregroundPixels == GoldenValue(golden, "21_N"), image, "foreground pixels");
  Check(rating.foregroundPixels > 0 && rating.flags == 0, image, "foreground found");
  Check(rating.endingCount + rating.bifurcationCount == rating.minutiaeCount, image,
        "minutiae counts");
  return failures == before;
}

static void CheckWithoutImages(void) {
  uint8_t blank[64 * 64];
  KivFp_Rating rating;
  memset(blank, 255, sizeof blank);
  memset(&rating, 0, sizeof rating);
  rating.structSize = sizeof rating;
  Check(KivFp_RateImage(blank, 64, 64, 0, &rating, NULL) == KIVFP_OK, "blank", "rated");
  Check(rating.flags == KIVFP_FLAG_NO_FOREGROUND && rating.foregroundPixels == 0, "blank",
        "no foreground found");
  Check(KivFp_RateImage(blank, 7, 64, 0, &rating, NULL) == KIVFP_IMAGE_TOO_SMALL, "7 x 64",
        "refused as too small");
  Check(strcmp(KivFp_StatusName(KIVFP_IMAGE_TOO_SMALL), "image smaller than the estimator rates") ==
            0,
        "status", "its name");
  Check(KivFp_Version() == KIVFP_VERSION_NUMBER, "version", "the header's");
}

int main(int argc, char** argv) {
  int matched = 0;
  if (argc % 2 != 1) {
    fprintf(stderr, "usage: %s [IMAGE.pgm GOLDEN.txt]...\n", argv[0]);
    return 2;
  }
  CheckWithoutImages();
  for (int i = 1; i + 1 < argc; i += 2) matched += RateAgainstGolden(argv[i], argv[i + 1]);
  if (failures != 0) return 1;
  printf("KivFingerprint %u: %d images rated with their golden score and sub-scores\n",
         (unsigned)KivFp_Version(), matched);
  return 0;
}
