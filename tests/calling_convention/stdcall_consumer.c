/* A 32-bit Windows host compiled with stdcall as its default calling convention (GCC -mrtd; MSVC
   /Gz is the same). Through the header it still calls the library with the C convention, linked
   through the import library and through PFN_ pointers from GetProcAddress: both give the same
   records and images, and a million calls through either leave the stack where it was (a convention
   mismatch would move it by each call's arguments and overflow it). The second library's calls,
   linked through its import library, keep the same convention: its rating gives the score the
   record stores. Usage: stdcall_consumer IMAGE.pgm (exit 77 without an image). */
#include <KivExportRawToISO.h>
#include <KivFingerprint.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef void (*AnyFunction)(void);

static AnyFunction Lookup(const char* name) {
  AnyFunction function = NULL;
  HMODULE module = GetModuleHandleA("KivExportRawToISO.dll");
  if (module) function = (AnyFunction)GetProcAddress(module, name);
  if (!function) {
    fprintf(stderr, "%s not found\n", name);
    exit(1);
  }
  return function;
}

static int Fail(const char* what) {
  fprintf(stderr, "stdcall consumer: %s\n", what);
  return 1;
}

/* main keeps the convention the C runtime calls it with. */
int __cdecl main(int argc, char** argv) {
  FILE* file = argc > 1 ? fopen(argv[1], "rb") : NULL;
  int width = 0, height = 0, maxval = 0;
  if (!file) return 77;
  if (fscanf(file, "P5 %d %d %d", &width, &height, &maxval) != 3 || fgetc(file) == EOF)
    return Fail("cannot read the image");
  size_t size = (size_t)width * (size_t)height;
  uint8_t* pixels = malloc(size);
  if (!pixels || fread(pixels, 1, size, file) != size) return Fail("cannot read the pixels");
  fclose(file);

  PFN_VeltAPI_ExportRawToISOV1 exportSet =
      (PFN_VeltAPI_ExportRawToISOV1)Lookup("VeltAPI_ExportRawToISOV1");
  PFN_VeltAPI_ExportRawToISOV2 exportImage =
      (PFN_VeltAPI_ExportRawToISOV2)Lookup("VeltAPI_ExportRawToISOV2");
  PFN_VeltAPI_ImportISOToRaw importRecord =
      (PFN_VeltAPI_ImportISOToRaw)Lookup("VeltAPI_ImportISOToRaw");
  PFN_VeltAPI_FreeExportISOData freeRecord =
      (PFN_VeltAPI_FreeExportISOData)Lookup("VeltAPI_FreeExportISOData");
  PFN_VeltAPI_FreeImportRawSet freeSet =
      (PFN_VeltAPI_FreeImportRawSet)Lookup("VeltAPI_FreeImportRawSet");
  /* The declarations and the typedefs name the same function types. */
  PFN_VeltAPI_ExportRawToISOV1 declaredSet = VeltAPI_ExportRawToISOV1;
  PFN_VeltAPI_ExportRawToISOV2 declaredImage = VeltAPI_ExportRawToISOV2;
  PFN_VeltAPI_ImportISOToRaw declaredImport = VeltAPI_ImportISOToRaw;
  PFN_VeltAPI_FreeExportISOData declaredFreeRecord = VeltAPI_FreeExportISOData;
  PFN_VeltAPI_FreeImportRawSet declaredFreeSet = VeltAPI_FreeImportRawSet;
  (void)declaredSet, (void)declaredImage, (void)declaredImport, (void)declaredFreeRecord;
  (void)declaredFreeSet;

  uint8_t* linked = NULL;
  uint8_t* looked = NULL;
  uint32_t linkedLength = 0, lookedLength = 0;
  if (VeltAPI_ExportRawToISOV2(2, (uint16_t)width, (uint16_t)height, pixels, &linked, &linkedLength,
                               0, 1) != kResultOk)
    return Fail("linked export failed");
  if (exportImage(2, (uint16_t)width, (uint16_t)height, pixels, &looked, &lookedLength, 0, 1) !=
      kResultOk)
    return Fail("looked-up export failed");
  if (linkedLength != lookedLength || memcmp(linked, looked, linkedLength) != 0)
    return Fail("the two exports differ");
  freeRecord(looked);

  ExportRawSample sample = {7, pixels};
  ExportRawFinger finger = {8, 3, &sample};
  ExportRawSet set = {9, 1, 1, width, height, &finger};
  if (exportSet(&set, &looked, &lookedLength, 0, 1) != kResultOk || looked[32 + 0] != 0 ||
      lookedLength != linkedLength)
    return Fail("looked-up set export failed");
  VeltAPI_FreeExportISOData(looked);

  ImportRawSet first = {0, NULL}, second = {0, NULL};
  if (VeltAPI_ImportISOToRaw(linked, linkedLength, &first) != kResultOk || first.count != 1)
    return Fail("linked import failed");
  if (importRecord(linked, linkedLength, &second) != kResultOk || second.count != 1)
    return Fail("looked-up import failed");
  if (memcmp(first.images[0].pixels, second.images[0].pixels, size) != 0)
    return Fail("the two imports differ");
  VeltAPI_FreeImportRawSet(&first);
  freeSet(&second);
  if (second.count != 0 || second.images != NULL) return Fail("the set was not emptied");
  KivFp_Rating rating;
  memset(&rating, 0, sizeof rating);
  rating.structSize = sizeof rating;
  if (KivFp_RateImage(pixels, (uint32_t)width, (uint32_t)height, 0, &rating, NULL) != KIVFP_OK ||
      rating.score != linked[32 + 7])
    return Fail("the second library's rating differs from the stored quality");
  VeltAPI_FreeExportISOData(linked);

  uint32_t versions = 0;
  for (long i = 0; i < 1000000; ++i) {
    freeRecord(NULL);
    VeltAPI_FreeExportISOData(NULL);
    freeSet(&second);
    KivFp_FreeRecord(NULL);
    KivFp_FreeViews(NULL);
    versions |= KivFp_Version();
  }
  if (versions != KIVFP_VERSION_NUMBER) return Fail("KivFp_Version");
  free(pixels);
  printf("stdcall-default host: %u-byte record, same bytes linked and looked up\n",
         (unsigned)linkedLength);
  return 0;
}
