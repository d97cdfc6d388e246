// A TEST DOUBLE of the player's web browser, for the Windows program's tests under Wine: the
// tests register it as the prefix's handler for http and https addresses, so an address the
// program hands to the system's handler lands here. It appends the address it was given, one a
// line, to the file named by ZAQPOP_STAND_IN_OPENED, and ends.
#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

int wmain(int argc, wchar_t** argv) {
  const wchar_t* target = _wgetenv(L"ZAQPOP_STAND_IN_OPENED");
  if (!target || !*target) return 2;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + zaqpop::windows::utf8(argv[i]);
  line += "\n";
  // Appends are whole lines, whichever of several starts writes first.
  HANDLE file = CreateFileW(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size() ? 0 : 4;
}
