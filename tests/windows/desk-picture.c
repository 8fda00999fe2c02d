/* The student's desktop of the agent's checks under Wine: a window over the
 * whole screen in four known colours (red, green / blue, yellow from the top
 * left), and in its middle an edit control that has the keyboard; whatever
 * reaches the edit control is written, UTF-8, to the file given, and the
 * number of clicks the picture itself got to TYPED-FILE.clicks:
 *   desk-picture.exe TYPED-FILE
 * The files are written at start and whenever they change. */
#include <windows.h>

#include <stdio.h>

static HWND edit;
static const wchar_t* typed_path;
static wchar_t last[4096] = L"\x1";  /* not a text the edit control holds: the first save writes */
static int clicks;

static void save_clicks(void) {
  wchar_t path[MAX_PATH + 16];
  swprintf(path, MAX_PATH + 16, L"%ls.clicks", typed_path);
  FILE* f = _wfopen(path, L"wb");
  if (f == NULL) return;
  fprintf(f, "%d", clicks);
  fclose(f);
}

static void save_text(void) {
  wchar_t text[4096];
  char utf8[16384];
  int n = GetWindowTextW(edit, text, 4096);
  text[n] = 0;
  if (wcscmp(text, last) == 0) return;
  wcscpy(last, text);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, sizeof utf8, NULL, NULL);
  wchar_t temporary[MAX_PATH + 8];
  swprintf(temporary, MAX_PATH + 8, L"%ls.tmp", typed_path);
  FILE* f = _wfopen(temporary, L"wb");
  if (f == NULL) return;
  fwrite(utf8, 1, (size_t)bytes, f);
  fclose(f);
  MoveFileExW(temporary, typed_path, MOVEFILE_REPLACE_EXISTING);
}

static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    int mx = r.right / 2, my = r.bottom / 2;
    COLORREF colours[4] = {RGB(220, 30, 30), RGB(30, 200, 60), RGB(30, 60, 220), RGB(240, 220, 40)};
    RECT parts[4] = {{0, 0, mx, my}, {mx, 0, r.right, my}, {0, my, mx, r.bottom}, {mx, my, r.right, r.bottom}};
    for (int i = 0; i < 4; ++i) {
      HBRUSH b = CreateSolidBrush(colours[i]);
      FillRect(dc, &parts[i], b);
      DeleteObject(b);
    }
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    ++clicks;
    save_clicks();
    return 0;
  }
  if (message == WM_TIMER) {
    save_text();
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  typed_path = argv[1];
  WNDCLASSW c;
  ZeroMemory(&c, sizeof c);
  c.lpfnWndProc = procedure;
  c.hInstance = GetModuleHandleW(NULL);
  c.lpszClassName = L"DeskPicture";
  RegisterClassW(&c);
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HWND window = CreateWindowExW(0, L"DeskPicture", L"Deskmora test desktop", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                height, NULL, NULL, c.hInstance, NULL);
  edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, width / 2 - 200,
                         height / 2 - 30, 400, 60, window, NULL, c.hInstance, NULL);
  SetForegroundWindow(window);
  SetFocus(edit);
  save_text();
  save_clicks();
  SetTimer(window, 1, 100, NULL);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
