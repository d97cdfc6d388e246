// Starting the installer on Windows: CreateProcessW with one quoted command line, all text wide
// from the path objects on (no narrow or code-page step anywhere);
// when the system answers that the installer needs elevation, the same file is started again
// through ShellExecuteExW with the "runas" verb, which asks the player for consent.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>

#include "updater/install.h"

namespace zaqpop::updater {
namespace {

// The system's "the requested operation requires elevation" (740); mingw-w64's headers lack it.
constexpr DWORD kElevationRequired = 740;

// For messages only: the wide text as UTF-8.
std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  if (length <= 0) return "?";
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

class WindowsProcessStarter final : public ProcessStarter {
 private:
  // The arguments after the program, quoted the same way, for the "runas" start.
  static Status start_elevated(const CommandLine& command_line) {
    const std::wstring& file = command_line[0];
    CommandLine rest(command_line.begin() + 1, command_line.end());
    std::wstring parameters = windows_command_line(rest);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      return Failure{"could not start " + narrow(command_line[0]) + " with elevation: error " +
                     std::to_string(GetLastError())};
    }
    Handle child(info.hProcess);
    return success();
  }

 public:
  Status start(const CommandLine& command_line) override {
    if (command_line.empty()) return Failure{"nothing to start"};
    const std::wstring& application = command_line[0];
    // CreateProcessW may write into the command-line buffer, so it gets a copy of its own.
    std::wstring line = windows_command_line(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process)) {
      DWORD error = GetLastError();
      if (error == kElevationRequired) return start_elevated(command_line);
      return Failure{"could not start " + narrow(command_line[0]) + ": error " +
                     std::to_string(error)};
    }
    Handle thread(process.hThread);
    Handle child(process.hProcess);
    return success();
  }
};

}  // namespace

std::shared_ptr<ProcessStarter> make_system_process_starter() {
  return std::make_shared<WindowsProcessStarter>();
}

}  // namespace zaqpop::updater
