/* What a window shows in words, as a screen reader reads it, and the
 * teacher's way out of it:
 *   window-tool.exe texts TITLE    the texts of the top-level window titled
 *                                  TITLE and of every window shown inside it
 *                                  (a message box's message and buttons, a
 *                                  file dialog's fields), one line
 *                                  "CLASS<TAB>TEXT" each in UTF-8, the
 *                                  window itself first
 *   window-tool.exe close TITLE    asks it to close, as its title bar's close
 *                                  button does (WM_CLOSE)
 * Exit status 1 when no such window is shown. A dialog that Tk draws itself
 * has no child windows with words: only its title is seen. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#define TEXT_UNITS 2048

/* WM_GETTEXT rather than GetWindowTextW, which reads no text of a window of
 * another process. */
static void text_of(HWND window, wchar_t* text) {
  text[0] = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, TEXT_UNITS, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, NULL);
  text[TEXT_UNITS - 1] = 0;
}

static void print_utf8(const wchar_t* text) {
  char bytes[4 * TEXT_UNITS];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, (int)sizeof bytes, NULL, NULL);
  if (length > 0) fwrite(bytes, 1, (size_t)length - 1, stdout);
}

static BOOL CALLBACK print_window(HWND window, LPARAM unused) {
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t name[256];
  wchar_t text[TEXT_UNITS];
  if (GetClassNameW(window, name, 256) == 0) name[0] = 0;
  text_of(window, text);
  /* One line per window: a message's own line breaks become spaces. */
  for (wchar_t* at = text; *at; ++at) {
    if (*at == L'\r' || *at == L'\n') *at = L' ';
  }
  print_utf8(name);
  fputc('\t', stdout);
  print_utf8(text);
  fputc('\n', stdout);
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HWND top = FindWindowW(NULL, argv[2]);
  if (top == NULL || !IsWindowVisible(top)) return 1;
  if (wcscmp(argv[1], L"texts") == 0 && argc == 3) {
    print_window(top, 0);
    EnumChildWindows(top, print_window, 0);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (wcscmp(argv[1], L"close") == 0 && argc == 3) return PostMessageW(top, WM_CLOSE, 0, 0) ? 0 : 1;
  return 2;
}
