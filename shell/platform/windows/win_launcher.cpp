#include "platform/windows/win_launcher.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include "platform/windows/wide.h"

namespace zaqpop::windows {

Status ShellLauncher::open(const std::string& target) {
  Result<std::string> scheme = check_openable_url(target);
  if (!scheme) return Error{scheme.error()};
  std::wstring address = wide(target);
  // The handler for a scheme may be a shell extension reached through COM, which the shell's
  // documentation asks to find initialised apartment-threaded; for this call only, since the
  // worker thread runs other work too.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  bool undo = SUCCEEDED(com);
  // Blocks until the handler has the address; SEE_MASK_NOASYNC because this worker may end soon.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL opened = ShellExecuteExW(&info);
  DWORD error = opened ? 0 : GetLastError();
  if (undo) CoUninitialize();
  if (!opened) return Error{"the address could not be opened (error " + std::to_string(error) + ")"};
  return Ok{};
}

Status ShellLauncher::reveal(const std::filesystem::path& item) {
  // COM for this worker thread only, undone before it returns.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool undo = SUCCEEDED(com);
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT result = SHParseDisplayName(item.c_str(), nullptr, &list, 0, nullptr);
  if (SUCCEEDED(result)) {
    result = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
    CoTaskMemFree(list);
  }
  if (undo) CoUninitialize();
  if (FAILED(result)) {
    std::u8string name = item.u8string();
    return Error{"the file could not be shown: " + std::string(name.begin(), name.end())};
  }
  return Ok{};
}

}  // namespace zaqpop::windows
