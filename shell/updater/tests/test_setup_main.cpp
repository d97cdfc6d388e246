// Stands in for the game's installer in the Windows update test: writes the path it was started
// from and its arguments, one per line, to the file named by ZAQPOP_TEST_MARKER, whole or not at
// all, and ends.
#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

using zaqpop::windows::utf8;

int wmain(int argc, wchar_t** argv) {
  const wchar_t* marker = _wgetenv(L"ZAQPOP_TEST_MARKER");
  if (!marker || !*marker) return 2;
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string text = utf8(std::wstring_view(self, length)) + "\n";
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";

  std::wstring part = std::wstring(marker) + L".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != text.size()) return 4;
  return MoveFileExW(part.c_str(), marker, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
