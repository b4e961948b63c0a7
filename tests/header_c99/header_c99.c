/* The public header compiled as C99 (its layout checks included), and the shared library called
   from C: the entry points link by their plain names and the null-argument paths answer. */
#include "KivExportRawToISO.h"

#include <stdio.h>

#if defined(KIV_EXPECT_32BIT)
/* Compiled for a 32-bit target: the records must have the sizes of the 32-bit table. */
typedef char kiv_expect_32bit[(sizeof(void*) == 4 && sizeof(ExportRawSet) == 20 &&
                               sizeof(ExportRawFinger) == 12 && sizeof(ExportRawSample) == 8 &&
                               sizeof(ImportRawSet) == 8 && sizeof(ImportRawImage) == 16)
                                  ? 1
                                  : -1];
#endif

#if !defined(KIV_HEADER_ONLY)
int main(void) {
  ImportRawSet set;
  uint8_t* record = NULL;
  const uint8_t byte = 0;
  int failures = 0;
  set.count = 3;
  set.images = NULL;
  if (VeltAPI_ImportISOToRaw(NULL, 0, &set) != kResultNullArgument) ++failures;
  if (VeltAPI_ImportISOToRaw(&byte, 1, NULL) != kResultNullArgument) ++failures;
  if (set.count != 3) ++failures;
  VeltAPI_FreeImportRawSet(&set);
  if (set.count != 0 || set.images != NULL) ++failures;
  VeltAPI_FreeImportRawSet(NULL);
  VeltAPI_FreeExportISOData(record);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
#endif
