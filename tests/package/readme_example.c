/* Export one fingerprint image into a WSQ-compressed finger image record, import it again, and
   release what the library handed out. Usage: readme_example IMAGE.pgm (binary PGM, 8-bit). */
#include <KivExportRawToISO.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  /* A raw image: width x height bytes of 8-bit grey, row by row, no gaps. */
  FILE* file = argc > 1 ? fopen(argv[1], "rb") : NULL;
  int width = 0, height = 0, maxval = 0;
  if (!file || fscanf(file, "P5 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255 ||
      width < 1 || width > 65535 || height < 1 || height > 65535 || fgetc(file) == EOF) {
    fprintf(stderr, "usage: %s IMAGE.pgm\n", argv[0]);
    return 2;
  }
  size_t size = (size_t)width * (size_t)height;
  uint8_t* pixels = malloc(size);
  if (!pixels || fread(pixels, 1, size, file) != size) return 2;
  fclose(file);

  /* Export: finger position 2 (right index), plain impression, WSQ (compression 1). */
  uint8_t* record = NULL;
  uint32_t length = 0;
  int32_t code = VeltAPI_ExportRawToISOV2(2, (uint16_t)width, (uint16_t)height, pixels, &record,
                                          &length, 0, 1);
  free(pixels); /* the library copied what it needed */
  if (code != kResultOk) {
    fprintf(stderr, "export failed with code %d\n", (int)code);
    return 1;
  }
  /* The record: 32-byte general header, then the view header (its byte 7: the quality). */
  printf("record of %u bytes, quality %d\n", (unsigned)length, record[32 + 7]);

  /* Import: one image per view; the set itself is ours, its contents the library's. */
  ImportRawSet set = {0, NULL};
  code = VeltAPI_ImportISOToRaw(record, length, &set);
  VeltAPI_FreeExportISOData(record); /* never free() it */
  if (code != kResultOk) {
    fprintf(stderr, "import failed with code %d\n", (int)code);
    return 1;
  }
  for (int i = 0; i < set.count; ++i) {
    printf("view %d: finger %d, %d x %d pixels\n", i + 1, set.images[i].fingerPosition,
           set.images[i].width, set.images[i].height);
  }
  VeltAPI_FreeImportRawSet(&set); /* releases the images and the array; set is empty again */
  return 0;
}
