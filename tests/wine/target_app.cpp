// A small login window to type into under Wine: a user-name field (focused at start) and a
// password field, with Tab moving between them as in a dialog.
//
//   target_app.exe OUTPUT [TITLE]
//
// Whenever a field changes, and when the window closes, OUTPUT receives both fields as UTF-8, one
// per line, so a test can read back exactly what was typed. TITLE defaults to "Cible de test".
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

HWND userEdit = nullptr;
HWND passwordEdit = nullptr;
HWND lastFocus = nullptr;
std::wstring outputPath;

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring textOf(HWND edit) {
  std::wstring s(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowTextW(edit, s.data(), static_cast<int>(s.size()))));
  return s;
}

void save() {
  const std::string content = utf8(textOf(userEdit)) + "\n" + utf8(textOf(passwordEdit)) + "\n";
  HANDLE f = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(f);
}

LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const HINSTANCE inst = reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance;
      const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
      userEdit = CreateWindowExW(0, L"EDIT", L"", style, 10, 10, 360, 24, w,
                                 reinterpret_cast<HMENU>(1), inst, nullptr);
      passwordEdit = CreateWindowExW(0, L"EDIT", L"", style | ES_PASSWORD, 10, 44, 360, 24, w,
                                     reinterpret_cast<HMENU>(2), inst, nullptr);
      lastFocus = userEdit;
      return 0;
    }
    case WM_ACTIVATE:
      // Give the keyboard back to the field that had it, as a dialog does.
      if (LOWORD(wp) == WA_INACTIVE) {
        if (HWND f = GetFocus(); f == userEdit || f == passwordEdit) lastFocus = f;
      } else {
        SetFocus(lastFocus);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wp) == EN_CHANGE) save();
      if (HIWORD(wp) == EN_SETFOCUS) lastFocus = reinterpret_cast<HWND>(lp);
      return 0;
    case WM_CLOSE:
      save();
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  outputPath = argv[1];
  const std::wstring title = argc > 2 ? argv[2] : L"Cible de test";
  LocalFree(argv);

  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"RzTargetApp";
  if (!RegisterClassW(&wc)) return 3;
  HWND w = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 400, 120, nullptr, nullptr, inst, nullptr);
  if (!w) return 4;
  ShowWindow(w, SW_SHOWNORMAL);
  SetForegroundWindow(w);
  SetFocus(userEdit);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(w, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
