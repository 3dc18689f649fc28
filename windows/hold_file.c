/* A stand-in in the Windows tests for a program that has a file open for a
 * while (a virus scanner, an indexer): opens the file its argument names,
 * sharing it for reading only, so that nobody may replace or delete it,
 * says "held" on standard output, and keeps it open until its standard
 * input ends. Exit status 1 when the file cannot be opened. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  puts("held");
  fflush(stdout);
  char byte;
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, NULL) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
