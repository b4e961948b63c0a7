/* The second library's header compiled as C99 beside the first one's (its layout checks
   included), and the shared KivFingerprint library called from C: the entry points link by their
   plain names, and a blank image, a bad argument and a short record get their statuses. */
#include "KivExportRawToISO.h"
#include "KivFingerprint.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(KIV_EXPECT_32BIT)
/* Compiled for a 32-bit target: the structures must have the sizes of the 32-bit layout. */
typedef char kivfp_expect_32bit[(sizeof(void*) == 4 && sizeof(KivFp_Rating) == 68 &&
                                 sizeof(KivFp_Minutia) == 16 && sizeof(KivFp_SingularPoint) == 12 &&
                                 sizeof(KivFp_Features) == 20 && sizeof(KivFp_Fault) == 144 &&
                                 sizeof(KivFp_ExportSet) == 40 && sizeof(KivFp_View) == 32 &&
                                 sizeof(KivFp_Views) == 8 && sizeof(KivFp_ConvertOptions) == 80)
                                    ? 1
                                    : -1];
#endif

#if !defined(KIV_HEADER_ONLY)
int main(void) {
  int failures = 0;
  const uint8_t header[8] = {'F', 'I', 'R', 0, '0', '1', '0', 0};
  uint8_t* blank = (uint8_t*)malloc(64 * 64);
  KivFp_Rating rating;
  KivFp_Fault fault;
  KivFp_Views views;
  if (!blank) return 1;
  memset(blank, 255, 64 * 64);
  memset(&rating, 0, sizeof rating);
  rating.structSize = sizeof rating;
  if (KivFp_RateImage(blank, 64, 64, 0, &rating, NULL) != KIVFP_OK) ++failures;
  if (!(rating.flags & KIVFP_FLAG_NO_FOREGROUND) || rating.foregroundPixels != 0) ++failures;
  if (KivFp_RateImage(NULL, 64, 64, 0, &rating, NULL) != KIVFP_BAD_ARGUMENT) ++failures;
  memset(&fault, 0, sizeof fault);
  fault.structSize = sizeof fault;
  views.count = 5;
  views.views = NULL;
  if (KivFp_ImportRecord(header, sizeof header, &views, &fault) != KIVFP_RECORD_TOO_SHORT)
    ++failures;
  if (fault.status != KIVFP_RECORD_TOO_SHORT || views.count != 0 ||
      strcmp(fault.message, KivFp_StatusName(KIVFP_RECORD_TOO_SHORT)) != 0)
    ++failures;
  KivFp_FreeViews(&views);
  KivFp_FreeViews(NULL);
  KivFp_FreeRecord(NULL);
  if (KivFp_Version() != KIVFP_VERSION_NUMBER) ++failures;
  free(blank);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
#endif
