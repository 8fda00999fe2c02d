/* Types its argument into the window that has the keyboard, one
 * KEYEVENTF_UNICODE press and release per UTF-16 unit, as an on-screen
 * keyboard or an input method does; with no key of the keyboard layout
 * behind it, the character reaches the program only as Unicode:
 *   send-text.exe TEXT
 * Exit status 0 when every event went in. */
#include <windows.h>

#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const wchar_t* text = argv[1];
  size_t count = wcslen(text);
  for (size_t i = 0; i < count; ++i) {
    INPUT inputs[2];
    ZeroMemory(inputs, sizeof inputs);
    for (int j = 0; j < 2; ++j) {
      inputs[j].type = INPUT_KEYBOARD;
      inputs[j].ki.wScan = text[i];
      inputs[j].ki.dwFlags = KEYEVENTF_UNICODE | (j == 1 ? KEYEVENTF_KEYUP : 0);
    }
    if (SendInput(2, inputs, sizeof(INPUT)) != 2) return 1;
  }
  return 0;
}
