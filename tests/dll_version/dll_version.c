/* The version resource of the loaded KivExportRawToISO.dll, as Explorer and installers read it:
   file and product version (numbers and strings) are the header's version. */
#include <KivExportRawToISO.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* True when the wide text is the ASCII text. */
static int SameText(const wchar_t* wide, const char* text) {
  while (*text && *wide == (wchar_t)(unsigned char)*text) ++wide, ++text;
  return *text == 0 && *wide == 0;
}

static int Fail(const char* what) {
  fprintf(stderr, "dll version: %s\n", what);
  return 1;
}

int main(void) {
  VeltAPI_FreeExportISOData(NULL); /* a call, so that the program imports the DLL */
  wchar_t path[MAX_PATH];
  HMODULE module = GetModuleHandleA("KivExportRawToISO.dll");
  if (!module || !GetModuleFileNameW(module, path, MAX_PATH)) return Fail("the DLL is not loaded");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  void* info = size ? malloc(size) : NULL;
  if (!info || !GetFileVersionInfoW(path, 0, size, info)) return Fail("no version resource");

  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (!VerQueryValueW(info, L"\\", (void**)&fixed, &length) || length < sizeof *fixed)
    return Fail("no fixed file information");
  const DWORD high =
      MAKELONG(KIV_EXPORT_RAW_TO_ISO_VERSION_MINOR, KIV_EXPORT_RAW_TO_ISO_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, KIV_EXPORT_RAW_TO_ISO_VERSION_PATCH);
  if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low ||
      fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
    return Fail("the version numbers are not the header's");
  if (fixed->dwFileType != VFT_DLL) return Fail("not marked as a DLL");

  const wchar_t* keys[2] = {L"\\StringFileInfo\\040904B0\\FileVersion",
                            L"\\StringFileInfo\\040904B0\\ProductVersion"};
  for (int i = 0; i < 2; ++i) {
    wchar_t* text = NULL;
    if (!VerQueryValueW(info, keys[i], (void**)&text, &length) ||
        !SameText(text, KIV_EXPORT_RAW_TO_ISO_VERSION))
      return Fail("a version string is not the header's");
  }
  free(info);
  printf("KivExportRawToISO.dll %s\n", KIV_EXPORT_RAW_TO_ISO_VERSION);
  return 0;
}
