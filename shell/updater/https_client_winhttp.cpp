// GET over HTTPS with WinHTTP, the system's own client: certificate trust, revocation and proxy
// settings are the ones Windows is configured with. The same rules as everywhere else: HTTPS
// only (also on redirects), TLS 1.2 or newer, a largest body checked against Content-Length and
// while the body streams, an overall time limit, a stall limit, and a stop token.
//
// WinHTTP's calls here block; the overall limit and the stop token are enforced by a watchdog
// thread that closes the request handle, which ends a blocked call with an error.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "updater/https_client.h"
#include "updater/url.h"

namespace zaqpop::updater {
namespace {

using Clock = std::chrono::steady_clock;

// Older mingw-w64 headers lack the TLS 1.3 flag.
constexpr DWORD kTls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
constexpr DWORD kTls13 = 0x00002000;

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                   static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), length);
  return out;
}

std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                module, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                   nullptr, nullptr);
    out.resize(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0) {
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                          nullptr);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
      out.pop_back();
    }
  }
  if (text) LocalFree(text);
  std::string code = "error " + std::to_string(error);
  return out.empty() ? code : out + " (" + code + ")";
}

struct InternetCloser {
  void operator()(HINTERNET handle) const {
    if (handle) WinHttpCloseHandle(handle);
  }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Closes the request when the time is up or the stop token is raised, whichever comes first,
// unless the transfer finished before. Says afterwards why it closed it.
class Watchdog {
 public:
  Watchdog(HINTERNET request, Clock::time_point deadline, std::stop_token stop)
      : request_(request), stop_callback_(stop, [this] { fire("stopped: the program is closing"); }),
        thread_([this, deadline] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_until(lock, deadline, [this] { return finished_ || fired_; })) {
            fire_locked("the time allowed ran out");
          }
        }) {}

  // Ends the watch; answers false when the request was already closed by it.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return !fired_;
  }
  ~Watchdog() { finish(); }

  std::string reason() {
    std::lock_guard lock(mutex_);
    return reason_;
  }

 private:
  void fire(const char* why) {
    std::lock_guard lock(mutex_);
    fire_locked(why);
    changed_.notify_all();
  }
  void fire_locked(const char* why) {
    if (finished_ || fired_) return;
    fired_ = true;
    reason_ = why;
    WinHttpCloseHandle(request_);  // ends the blocked WinHTTP call in the transfer's thread
  }

  HINTERNET request_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  bool fired_ = false;
  std::string reason_;
  std::stop_callback<std::function<void()>> stop_callback_;
  std::thread thread_;
};

std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           text, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::string digits;
  for (wchar_t c : std::wstring_view(text, size / sizeof(wchar_t))) {
    if (c < L'0' || c > L'9') return std::nullopt;
    digits += static_cast<char>(c);
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<HttpsResponse> https_get(std::string_view url, const HttpsOptions& options,
                                const TransferLimits& limits, const ProgressCallback& progress,
                                std::stop_token stop) {
  if (!is_https_url(url)) {
    return Failure{"refused: " + std::string(url) + " is not an HTTPS address"};
  }
  // Trust is the system's: Windows has no place for a private list of authorities per request.
  if (!options.ca_bundle_path.empty()) {
    return Failure{"refused: this system's HTTPS client trusts only the system's authorities"};
  }
  const std::string address(url);
  const Clock::time_point deadline = Clock::now() + limits.total_time;
  std::wstring wide_url = widen(url);
  if (wide_url.empty()) return Failure{"refused: " + address + " is not valid text"};

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS || parts.dwHostNameLength == 0) {
    return Failure{"refused: " + address + " is not an HTTPS address"};
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  std::wstring agent = widen(options.user_agent);
  // The proxy Windows is set up with, found automatically where the system can.
  Internet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return Failure{"could not start the HTTPS client: " + system_message(GetLastError())};

  DWORD protocols = kTls12 | kTls13;
  if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                        sizeof protocols)) {
    protocols = kTls12;  // a system that knows no TLS 1.3
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols)) {
      return Failure{"refused: the HTTPS request could not be made safe (TLS 1.2 minimum: " +
                     system_message(GetLastError()) + ")"};
    }
  }
  // Name resolution, connecting and sending each within 30 s; a stall of a minute ends the
  // transfer.
  if (!WinHttpSetTimeouts(session.get(), 30000, 30000, 30000, 60000)) {
    return Failure{"refused: the HTTPS request could not be made safe (time limits: " +
                   system_message(GetLastError()) + ")"};
  }
  // A redirect may never lead from HTTPS to HTTP.
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects,
                        sizeof redirects)) {
    return Failure{"refused: the HTTPS request could not be made safe (redirect policy: " +
                   system_message(GetLastError()) + ")"};
  }

  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) {
    return Failure{"the request for " + address + " failed: " + system_message(GetLastError())};
  }
  // The watchdog owns the request handle's closing once it has fired, so it is kept raw here.
  HINTERNET request = WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_SECURE);
  if (!request) {
    return Failure{"the request for " + address + " failed: " + system_message(GetLastError())};
  }

  HttpsResponse response;
  std::string failure;
  std::optional<std::uint64_t> total;
  std::uint64_t reported = 0;
  bool any_report = false;
  Clock::time_point last_report{};
  auto report = [&](std::uint64_t received) {
    progress(received, total);
    reported = received;
    any_report = true;
    last_report = Clock::now();
  };
  auto too_large = [&] {
    return "the answer is larger than the " + std::to_string(limits.max_bytes) +
           " bytes allowed";
  };

  // Each blocking step is also held to a little more than the time left: not every system's
  // WinHTTP ends a call that waits for the answer's headers when the watchdog closes the request
  // (Wine's does not), and such a call then ends by itself just after the watchdog fired.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) +
              std::chrono::milliseconds(250);
  int step = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 30000));
  int stall = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 60000));
  if (!WinHttpSetTimeouts(request, step, step, step, stall)) {
    WinHttpCloseHandle(request);
    return Failure{"refused: the HTTPS request could not be made safe (time limits: " +
                   system_message(GetLastError()) + ")"};
  }

  Watchdog watchdog(request, deadline, stop);
  bool stopped_here = false;  // a limit this thread noticed itself
  try {
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(request, nullptr)) {
      failure = "the request for " + address + " failed: " + system_message(GetLastError());
    } else {
      DWORD status = 0;
      DWORD size = sizeof status;
      if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        failure = "the request for " + address + " answered no status";
      } else {
        response.status = static_cast<long>(status);
        total = content_length(request);
        if (total && *total > limits.max_bytes) {
          failure = "the download of " + address + " stopped: " + too_large();
          stopped_here = true;
        }
      }
      char buffer[64 * 1024];
      while (failure.empty()) {
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) {
          failure = "the request for " + address + " failed: " + system_message(GetLastError());
          break;
        }
        if (read == 0) break;
        if (response.body.size() + read > limits.max_bytes) {
          failure = "the download of " + address + " stopped: " + too_large();
          stopped_here = true;
          break;
        }
        response.body.append(buffer, read);
        if (progress && response.body.size() > reported &&
            (!any_report || Clock::now() - last_report >= kProgressInterval)) {
          report(response.body.size());
        }
      }
    }
  } catch (const std::exception& error) {
    failure = "the download of " + address + " stopped: " + error.what();
    stopped_here = true;
  }
  if (watchdog.finish()) {
    WinHttpCloseHandle(request);
  } else if (!stopped_here) {
    return Failure{"the download of " + address + " stopped: " + watchdog.reason()};
  }
  if (!failure.empty()) return Failure{failure};
  // The last report says the whole body has come.
  if (progress && (!any_report || reported != response.body.size())) {
    try {
      report(response.body.size());
    } catch (...) {
    }
  }
  return response;
}

}  // namespace zaqpop::updater
