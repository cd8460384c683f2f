/* Reads a program's or DLL's version resource as Windows' file properties do and fails
 * unless it names the file and the version given.
 *
 *     version_info FILE VERSION NAME */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static int Field(const void *info, const wchar_t *name, wchar_t *out, size_t room) {
  wchar_t query[128];
  swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
  wchar_t *text = NULL;
  UINT length = 0;
  if (!VerQueryValueW(info, query, (void **)&text, &length) || text == NULL)
    return 0;
  wcsncpy(out, text, room - 1);
  out[room - 1] = 0;
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: version_info FILE VERSION NAME\n");
    return 2;
  }
  wchar_t path[MAX_PATH], version[64], name[MAX_PATH];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path, MAX_PATH);
  MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, version, 64);
  MultiByteToWideChar(CP_UTF8, 0, argv[3], -1, name, MAX_PATH);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  void *info = malloc(size);
  int ok = info != NULL && GetFileVersionInfoW(path, 0, size, info);
  wchar_t file_version[64] = L"", product_version[64] = L"", original[MAX_PATH] = L"";
  ok = ok && Field(info, L"FileVersion", file_version, 64) &&
       Field(info, L"ProductVersion", product_version, 64) &&
       Field(info, L"OriginalFilename", original, MAX_PATH);
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  ok = ok && VerQueryValueW(info, L"\\", (void **)&fixed, &length) && fixed != NULL;
  wchar_t numbers[64] = L"";
  if (ok)
    swprintf(numbers, 64, L"%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS));
  free(info);
  if (!ok || wcscmp(file_version, version) != 0 || wcscmp(product_version, version) != 0 ||
      wcscmp(numbers, version) != 0 || _wcsicmp(original, name) != 0) {
    fprintf(stderr, "%s: version resource says %ls (%ls, %ls) for %ls\n", argv[1], file_version,
            product_version, numbers, original);
    return 1;
  }
  printf("%s: %ls %ls\n", argv[1], original, version);
  return 0;
}
