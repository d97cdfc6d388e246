// The installer tests' hands and eyes under Wine: finds the installer's window by its title,
// reads the texts of the controls a player sees, presses a button as a click would, reads a
// check box, and copies the window's picture into a bitmap. A test helper, never shipped.
//
//   installer-driver.exe wait TITLE TEXT SECONDS   until a visible control's text holds TEXT
//   installer-driver.exe gone TITLE SECONDS        until no visible window has that title
//   installer-driver.exe click TITLE LABEL         presses the visible, enabled button LABEL
//   installer-driver.exe checked TITLE LABEL       prints 1 or 0 for the check box LABEL
//   installer-driver.exe texts TITLE               prints the visible controls' texts
//   installer-driver.exe shot TITLE FILE.bmp       the window's picture, as it is on the screen
// Labels are compared without their "&" access-key marks. Exit status 0 when done, 1 when not
// (with the texts seen on standard output), 2 for wrong usage.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#define MAX_CONTROLS 256

typedef struct {
  HWND hwnd;
  wchar_t text[512];
  wchar_t kind[64];
} Control;

typedef struct {
  Control items[MAX_CONTROLS];
  int count;
} Controls;

static void without_marks(wchar_t* text) {
  wchar_t* out = text;
  for (wchar_t* in = text; *in; ++in) {
    if (*in != L'&') *out++ = *in;
  }
  *out = 0;
}

static BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
  Controls* controls = (Controls*)param;
  if (controls->count >= MAX_CONTROLS || !IsWindowVisible(hwnd)) return TRUE;
  Control* c = &controls->items[controls->count];
  c->hwnd = hwnd;
  GetWindowTextW(hwnd, c->text, 512);
  without_marks(c->text);
  GetClassNameW(hwnd, c->kind, 64);
  if (c->text[0]) controls->count++;
  return TRUE;
}

typedef struct {
  const wchar_t* title;
  HWND found;
} Search;

// Pages add their own part to the title (NSIS puts " " after it on some), so the title is
// compared without the spaces at its end.
static BOOL CALLBACK match_title(HWND hwnd, LPARAM param) {
  Search* search = (Search*)param;
  wchar_t text[512];
  GetWindowTextW(hwnd, text, 512);
  size_t n = wcslen(text);
  while (n > 0 && text[n - 1] == L' ') text[--n] = 0;
  if (IsWindowVisible(hwnd) && wcscmp(text, search->title) == 0) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

static HWND find_window(const wchar_t* title) {
  Search search = {title, NULL};
  EnumWindows(match_title, (LPARAM)&search);
  return search.found;
}

static void read_controls(HWND window, Controls* controls) {
  controls->count = 0;
  EnumChildWindows(window, collect, (LPARAM)controls);
}

static void print_utf8(const wchar_t* text) {
  char out[2048];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL);
  if (n > 0) fputs(out, stdout);
}

static void print_controls(const wchar_t* title) {
  HWND window = find_window(title);
  if (!window) {
    fputs("(no window with that title)\n", stdout);
    return;
  }
  Controls controls;
  read_controls(window, &controls);
  for (int i = 0; i < controls.count; ++i) {
    print_utf8(controls.items[i].kind);
    fputs(": ", stdout);
    print_utf8(controls.items[i].text);
    fputs("\n", stdout);
  }
}

static const Control* find_control(const Controls* controls, const wchar_t* text, BOOL whole,
                                   const wchar_t* kind) {
  for (int i = 0; i < controls->count; ++i) {
    const Control* c = &controls->items[i];
    if (kind && _wcsicmp(c->kind, kind) != 0) continue;
    if (whole ? wcscmp(c->text, text) == 0 : wcsstr(c->text, text) != NULL) return c;
  }
  return NULL;
}

static int wait_for_text(const wchar_t* title, const wchar_t* text, int seconds) {
  for (int tick = 0; tick < seconds * 10; ++tick) {
    HWND window = find_window(title);
    if (window) {
      Controls controls;
      read_controls(window, &controls);
      if (find_control(&controls, text, FALSE, NULL)) return 0;
    }
    Sleep(100);
  }
  print_controls(title);
  return 1;
}

static int wait_until_gone(const wchar_t* title, int seconds) {
  for (int tick = 0; tick < seconds * 10; ++tick) {
    if (!find_window(title)) return 0;
    Sleep(100);
  }
  print_controls(title);
  return 1;
}

// A click as the button reports it to its dialog, posted so the driver never waits on what the
// click starts.
static int click(const wchar_t* title, const wchar_t* label) {
  HWND window = find_window(title);
  if (!window) return print_controls(title), 1;
  Controls controls;
  read_controls(window, &controls);
  const Control* button = find_control(&controls, label, TRUE, L"Button");
  if (!button || !IsWindowEnabled(button->hwnd)) return print_controls(title), 1;
  PostMessageW(GetParent(button->hwnd), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(button->hwnd), BN_CLICKED), (LPARAM)button->hwnd);
  return 0;
}

static int checked(const wchar_t* title, const wchar_t* label) {
  HWND window = find_window(title);
  if (!window) return print_controls(title), 1;
  Controls controls;
  read_controls(window, &controls);
  const Control* box = find_control(&controls, label, TRUE, L"Button");
  if (!box) return print_controls(title), 1;
  printf("%d\n", SendMessageW(box->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  return 0;
}

// The window's rectangle copied from the screen into a 24-bit bitmap file.
static int shot(const wchar_t* title, const wchar_t* path) {
  HWND window = find_window(title);
  if (!window) return print_controls(title), 1;
  SetForegroundWindow(window);
  RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r;
  GetWindowRect(window, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(NULL);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {0};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom row first, as the file keeps it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = NULL;
  HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  DWORD row = ((DWORD)width * 3 + 3) & ~3u;
  BITMAPFILEHEADER file = {0};
  file.bfType = 0x4d42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + row * height;
  int status = 1;
  FILE* out = _wfopen(path, L"wb");
  if (out) {
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    fwrite(bits, row, height, out);
    status = fclose(out) == 0 ? 0 : 1;
  }
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
  return status;
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 5 && wcscmp(argv[1], L"wait") == 0) return wait_for_text(argv[2], argv[3], _wtoi(argv[4]));
  if (argc >= 4 && wcscmp(argv[1], L"gone") == 0) return wait_until_gone(argv[2], _wtoi(argv[3]));
  if (argc >= 4 && wcscmp(argv[1], L"click") == 0) return click(argv[2], argv[3]);
  if (argc >= 4 && wcscmp(argv[1], L"checked") == 0) return checked(argv[2], argv[3]);
  if (argc >= 3 && wcscmp(argv[1], L"texts") == 0) return print_controls(argv[2]), 0;
  if (argc >= 4 && wcscmp(argv[1], L"shot") == 0) return shot(argv[2], argv[3]);
  fputs("usage: installer-driver.exe wait|gone|click|checked|texts|shot TITLE ...\n", stderr);
  return 2;
}
