/* A stand-in for a system tool whose work Wine does not do (its netsh
 * takes "advfirewall" and does nothing, its icacls sets no ACL): put in
 * the tool's place, it appends the command line it was started with, in
 * UTF-8, as one line to the file of its own path with ".log" added
 *   C:\windows\system32\netsh.exe  ->  C:\windows\system32\netsh.exe.log
 * and exits 0, or 3 when the line could not be written. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(void) {
  wchar_t path[MAX_PATH + 8];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 3;
  wcscpy(path + length, L".log");
  const wchar_t* line = GetCommandLineW();
  int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
  if (size <= 0) return 3;
  char* bytes = (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size);
  if (bytes == NULL) return 3;
  WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, size, NULL, NULL);
  FILE* log = _wfopen(path, L"ab");
  if (log == NULL) return 3;
  int written = fwrite(bytes, 1, (size_t)size - 1, log) == (size_t)size - 1 && fputc('\n', log) != EOF;
  return fclose(log) == 0 && written ? 0 : 3;
}
