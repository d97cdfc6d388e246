#include "platform/windows/webview2_runtime.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/step_log.h"
#include "platform/windows/com_callback.h"
#include "platform/windows/wide.h"

namespace zaqpop::windows {
namespace {

constexpr wchar_t kLibraryName[] = L"EmbeddedBrowserWebView.dll";
constexpr wchar_t kFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// A text value of a key, read through the 32-bit view of the registry, where EdgeUpdate keeps
// its records on every system (KEY_WOW64_32KEY is honoured from Windows XP on).
std::optional<std::wstring> read_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> out;
  DWORD size = 0;
  if (RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) ==
          ERROR_SUCCESS &&
      size >= sizeof(wchar_t)) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) ==
        ERROR_SUCCESS) {
      text.resize(wcsnlen(text.c_str(), text.size()));
      out = std::move(text);
    }
  }
  RegCloseKey(opened);
  return out;
}

bool is_file(const std::filesystem::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The runtime's library under a version folder (or a Fixed Version runtime's folder).
std::filesystem::path library_in(const std::filesystem::path& folder) {
  return folder / L"EBWebView" / runtime_architecture() / kLibraryName;
}

// "C:\...\Application\120.0.2210.91\" → "120.0.2210.91"
std::wstring last_component(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  size_t cut = folder.find_last_of(L"\\/");
  return cut == std::wstring::npos ? folder : folder.substr(cut + 1);
}

// The file version of a library, from its version resource. version.dll is loaded only here, so
// the program itself imports nothing beyond the system's core libraries.
std::wstring file_version(const std::filesystem::path& library) {
  HMODULE versions = LoadLibraryW(L"version.dll");
  if (!versions) return L"unknown";
  using SizeOf = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using Read = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using Query = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  auto size_of = reinterpret_cast<SizeOf>(
      reinterpret_cast<void*>(GetProcAddress(versions, "GetFileVersionInfoSizeW")));
  auto read = reinterpret_cast<Read>(
      reinterpret_cast<void*>(GetProcAddress(versions, "GetFileVersionInfoW")));
  auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(versions, "VerQueryValueW")));
  std::wstring out = L"unknown";
  DWORD ignored = 0;
  DWORD size = size_of && read && query ? size_of(library.c_str(), &ignored) : 0;
  std::vector<BYTE> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (size > 0 && read(library.c_str(), 0, size, data.data()) &&
      query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS));
    out = text;
  }
  FreeLibrary(versions);
  return out;
}

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::filesystem::path own_folder() {
  wchar_t own_path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, own_path, static_cast<DWORD>(std::size(own_path)));
  if (length == 0 || length >= std::size(own_path)) return {};
  return std::filesystem::path(own_path).parent_path();
}

// The documented entry point of Microsoft's loader library, when the publisher ships that library
// beside the program.
using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                   webview2::EnvironmentOptions* options,
                                                   webview2::EnvironmentCompletedHandler* handler);

// The runtime's own entry point, which the loader library calls. Not documented by Microsoft: its
// shape (a flag, the runtime's kind, the user-data folder, the options, the handler) is the one
// public reimplementations of the loader use.
using CreateInternal = HRESULT(STDAPICALLTYPE*)(bool flag, int runtime_kind,
                                                PCWSTR user_data_folder,
                                                webview2::EnvironmentOptions* options,
                                                webview2::EnvironmentCompletedHandler* handler);

// Starts one creation of the environment, handing the runtime `handler` for its answer.
using Start = std::function<HRESULT(webview2::EnvironmentCompletedHandler*)>;

// Sits between the runtime and the caller's handler: asks what the runtime made for
// ICoreWebView2Environment, and starts the creation once more when it failed or made anything
// else, as the public loaders do. The caller's handler hears once.
Status begin(Start start, webview2::EnvironmentCompletedHandler* handler) {
  struct Creation {
    Start start;
    ComPtr<webview2::EnvironmentCompletedHandler> target;
    webview2::EnvironmentCompletedHandler* self = nullptr;  // the callback below, not owned
    bool retried = false;
    bool answered = false;
  };
  handler->AddRef();
  auto creation = std::make_shared<Creation>(
      Creation{std::move(start), ComPtr<webview2::EnvironmentCompletedHandler>(handler)});
  auto* callback =
      Callback<webview2::EnvironmentCompletedHandler, HRESULT, webview2::Environment*>::make(
          webview2::kIidEnvironmentCompletedHandler,
          [creation](HRESULT result, webview2::Environment* made) -> HRESULT {
            if (creation->answered) return S_OK;
            ComPtr<webview2::Environment> environment;
            if (SUCCEEDED(result)) {
              result = made ? made->QueryInterface(webview2::kIidEnvironment,
                                                   reinterpret_cast<void**>(environment.put()))
                            : E_POINTER;
              if (SUCCEEDED(result) && !environment) result = E_NOINTERFACE;
            }
            if (FAILED(result) && !creation->retried) {
              creation->retried = true;
              log_step("window: the WebView2 environment was not made (" + hresult_text(result) +
                       "); trying once more");
              HRESULT again = creation->start(creation->self);
              if (SUCCEEDED(again)) return S_OK;
              result = again;
            }
            creation->answered = true;
            creation->target->Invoke(FAILED(result) ? result : S_OK,
                                     FAILED(result) ? nullptr : environment.get());
            return S_OK;
          });
  creation->self = callback;
  // The first attempt; a failure to start is tried once more too.
  HRESULT result = creation->start(callback);
  if (FAILED(result)) {
    log_step("window: the WebView2 environment could not be started (" + hresult_text(result) +
             "); trying once more");
    creation->retried = true;
    result = creation->start(callback);
  }
  callback->Release();
  if (FAILED(result)) {
    return Error{"the WebView2 environment could not be created (" + hresult_text(result) + ")"};
  }
  return Ok{};
}

}  // namespace

const wchar_t* runtime_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return L"x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return L"arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return L"x86";
#else
#error "no WebView2 runtime is made for this architecture"
#endif
}

Result<RuntimeInstall> find_runtime() {
  // A Fixed Version runtime the publisher or the player points at: that one or none.
  if (const wchar_t* folder = _wgetenv(kFolderVariable); folder && *folder) {
    std::filesystem::path library = library_in(folder);
    if (!is_file(library)) {
      return Error{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + utf8(folder) +
                   ", which holds no WebView2 runtime for this build (" +
                   utf8(runtime_architecture()) + ")"};
    }
    return RuntimeInstall{file_version(library), library, RuntimeKind::kFixed,
                          "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
  }

  struct Place {
    HKEY root;
    const char* name;
  };
  const Place places[] = {{HKEY_LOCAL_MACHINE, "machine"}, {HKEY_CURRENT_USER, "user"}};
  // The version folder the runtime's updater records.
  for (const Place& place : places) {
    std::optional<std::wstring> folder =
        read_text(place.root, webview2::kRuntimeClientStateKey, L"EBWebView");
    if (!folder || folder->empty()) continue;
    std::filesystem::path library = library_in(*folder);
    if (!is_file(library)) continue;
    return RuntimeInstall{last_component(*folder), library, RuntimeKind::kInstalled,
                          std::string("ClientState, ") + place.name};
  }
  // The documented record of an installed runtime: its version, and where its versions live.
  for (const Place& place : places) {
    std::optional<std::wstring> version =
        read_text(place.root, webview2::kRuntimeClientKey, L"pv");
    if (!version || version->empty() || *version == L"0.0.0.0") continue;
    std::optional<std::wstring> location =
        read_text(place.root, webview2::kRuntimeClientKey, L"location");
    if (!location || location->empty()) continue;
    std::filesystem::path library = library_in(std::filesystem::path(*location) / *version);
    if (!is_file(library)) continue;
    return RuntimeInstall{*version, library, RuntimeKind::kInstalled,
                          std::string("Clients, ") + place.name};
  }
  return Error{kRuntimeMissing};
}

bool loader_beside_program() {
  std::filesystem::path folder = own_folder();
  return !folder.empty() && is_file(folder / L"WebView2Loader.dll");
}

Status create_environment(const std::wstring& user_data_folder,
                          webview2::EnvironmentOptions* options,
                          webview2::EnvironmentCompletedHandler* handler) {
  // Held for a second attempt, which may come after the caller has returned.
  if (options) options->AddRef();
  ComPtr<webview2::EnvironmentOptions> held(options);
  // Microsoft's loader library beside the program, when the publisher ships it.
  if (loader_beside_program()) {
    std::filesystem::path loader = own_folder() / L"WebView2Loader.dll";
    if (HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      auto create = reinterpret_cast<CreateWithOptions>(reinterpret_cast<void*>(
          GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
      if (create) {
        return begin(
            [create, user_data_folder, held](webview2::EnvironmentCompletedHandler* next) {
              return create(nullptr, user_data_folder.c_str(), held.get(), next);
            },
            handler);
      }
    }
  }

  Result<RuntimeInstall> runtime = find_runtime();
  if (!runtime) return Error{runtime.error()};
  // Kept loaded for the life of the program: the environment's objects live in it.
  HMODULE module =
      LoadLibraryExW(runtime->library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return Error{"the WebView2 runtime " + utf8(runtime->version) + " could not be loaded from " +
                 utf8(runtime->library.wstring()) + " (error " + std::to_string(GetLastError()) +
                 ")"};
  }
  auto create = reinterpret_cast<CreateInternal>(reinterpret_cast<void*>(
      GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) {
    return Error{"the WebView2 runtime " + utf8(runtime->version) +
                 " offers no way in that this program knows"};
  }
  int kind = static_cast<int>(runtime->kind);
  return begin(
      [create, kind, user_data_folder, held](webview2::EnvironmentCompletedHandler* next) {
        return create(true, kind, user_data_folder.c_str(), held.get(), next);
      },
      handler);
}

}  // namespace zaqpop::windows
