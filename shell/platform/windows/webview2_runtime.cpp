#include "platform/windows/webview2_runtime.h"

#include <filesystem>
#include <vector>

#include "platform/windows/wide.h"

namespace zaqpop::windows {
namespace {

std::optional<std::wstring> read_text(HKEY root, const wchar_t* key, const wchar_t* name,
                                      DWORD view) {
  DWORD size = 0;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | view, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | view, nullptr, text.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// The documented entry point of Microsoft's loader library, when the publisher ships that library
// beside the program.
using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                   webview2::EnvironmentOptions* options,
                                                   webview2::EnvironmentCompletedHandler* handler);

// The runtime's own entry point, which the loader library calls. Not documented by Microsoft: its
// shape (a flag, the runtime kind, the user-data folder, the options, the handler) is what public
// reimplementations of the loader use. Kind 0 is an installed (evergreen) runtime.
using CreateInternal = HRESULT(STDAPICALLTYPE*)(bool flag, int runtime_kind,
                                                PCWSTR user_data_folder,
                                                webview2::EnvironmentOptions* options,
                                                webview2::EnvironmentCompletedHandler* handler);

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::optional<RuntimeInstall> find_installed_runtime() {
  struct Place {
    HKEY root;
    DWORD view;
  };
  const Place places[] = {{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY},
                          {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY},
                          {HKEY_CURRENT_USER, 0}};
  for (const Place& place : places) {
    std::optional<std::wstring> version =
        read_text(place.root, webview2::kRuntimeClientKey, L"pv", place.view);
    if (!version || version->empty() || *version == L"0.0.0.0") continue;
    std::optional<std::wstring> folder =
        read_text(place.root, webview2::kRuntimeClientKey, L"location", place.view);
    return RuntimeInstall{*version, folder.value_or(L"")};
  }
  return std::nullopt;
}

Status create_environment(const std::wstring& user_data_folder,
                          webview2::EnvironmentOptions* options,
                          webview2::EnvironmentCompletedHandler* handler) {
  // Microsoft's loader library beside the program, when the publisher ships it.
  wchar_t own_path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, own_path, static_cast<DWORD>(std::size(own_path)));
  if (length > 0 && length < std::size(own_path)) {
    std::filesystem::path loader =
        std::filesystem::path(own_path).parent_path() / L"WebView2Loader.dll";
    if (HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      auto create = reinterpret_cast<CreateWithOptions>(
          reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
      if (create) {
        HRESULT result = create(nullptr, user_data_folder.c_str(), options, handler);
        if (SUCCEEDED(result)) return Ok{};
        return Error{"the WebView2 environment could not be created (" + hresult_text(result) + ")"};
      }
    }
  }

  std::optional<RuntimeInstall> runtime = find_installed_runtime();
  if (!runtime) return Error{kRuntimeMissing};
  std::vector<std::filesystem::path> candidates;
  std::filesystem::path base(runtime->folder);
  if (!runtime->folder.empty()) {
    candidates.push_back(base / runtime->version / L"EBWebView" / L"x64" /
                         L"EmbeddedBrowserWebView.dll");
    candidates.push_back(base / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll");
  }
  for (const std::filesystem::path& candidate : candidates) {
    HMODULE module = LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) continue;
    auto create = reinterpret_cast<CreateInternal>(reinterpret_cast<void*>(
        GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) {
      return Error{"the WebView2 runtime " + utf8(runtime->version) +
                   " offers no way in that this program knows"};
    }
    HRESULT result = create(true, 0, user_data_folder.c_str(), options, handler);
    if (SUCCEEDED(result)) return Ok{};
    return Error{"the WebView2 environment could not be created (" + hresult_text(result) + ")"};
  }
  return Error{"the WebView2 runtime " + utf8(runtime->version) +
               " is registered but its files were not found"};
}

}  // namespace zaqpop::windows
