/* A stand-in for ffmpeg.exe in the Windows tests: copies the frames it is
 * handed on standard input into the file its last argument names
 * (file:NAME), as they are, and exits 0. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* out = argv[argc - 1];
  if (strncmp(out, "file:", 5) == 0) out += 5;
  _setmode(0, _O_BINARY);
  FILE* file = fopen(out, "wb");
  if (file == NULL) return 1;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0)
    if (fwrite(buffer, 1, n, file) != n) return 1;
  return fclose(file) == 0 ? 0 : 1;
}
