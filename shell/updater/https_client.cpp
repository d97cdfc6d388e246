/*
 * Fetches one HTTPS address into memory with libcurl, blocking the calling thread until the
 * transfer ends. https_get checks the address, then sets the options through a chain that
 * remembers the first failure, so nothing is sent under a rule that did not take. While
 * curl_easy_perform runs, libcurl calls write_chunk and on_progress on that same thread, and both
 * work on one Transfer, which therefore needs no lock. A callback that has to stop leaves its
 * reason there, and https_get reads that reason before libcurl's own code.
 */
#include "updater/https_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "updater/url.h"

namespace zaqpop::updater {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Global start-up runs once per process, and concurrent first callers wait for it. Its result is
// kept, so a failed start is not tried again.
bool ensure_curl() {
  static std::once_flag once;
  static CURLcode started = CURLE_FAILED_INIT;
  std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return started == CURLE_OK;
}

// What the callbacks share. Exceptions must not cross into libcurl, so a failure inside a
// callback is recorded here and the transfer is stopped.
struct Transfer {
  std::string body;
  std::uint64_t max_bytes = 0;
  // Borrowed from the caller of https_get, which outlives the transfer because the call blocks.
  const ProgressCallback* progress = nullptr;
  std::stop_token stop;
  std::optional<std::uint64_t> total;
  Clock::time_point last_report{};
  std::uint64_t reported = 0;
  // Tells "nothing reported yet" from "zero bytes reported", so an empty body still gets its one
  // final report.
  bool any_report = false;
  std::string callback_failure;

  std::string too_large() const {
    return "the answer is larger than the " + std::to_string(max_bytes) + " bytes allowed";
  }
  // The counters change after the callback returns; if it throws, the report does not count as
  // made.
  void report(std::uint64_t received) {
    (*progress)(received, total);
    reported = received;
    any_report = true;
    last_report = Clock::now();
  }
};

// Returning anything but the length received makes libcurl abort. The limit itself is allowed:
// with 1000 bytes permitted and 900 held, a chunk of 100 is kept and one of 101 is refused whole.
size_t write_chunk(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  try {
    if (transfer->body.size() + length > transfer->max_bytes) {
      transfer->callback_failure = transfer->too_large();
      return 0;
    }
    transfer->body.append(data, length);
  } catch (const std::exception& error) {
    transfer->callback_failure = error.what();
    return 0;
  } catch (...) {
    transfer->callback_failure = "unknown error while receiving";
    return 0;
  }
  return length;
}

// Called by libcurl often (at least about once a second, also while nothing arrives): the place
// to notice the stop token and to pace the progress reports.
int on_progress(void* user, curl_off_t download_total, curl_off_t downloaded, curl_off_t,
                curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    if (transfer->stop.stop_requested()) {
      transfer->callback_failure = "stopped: the program is closing";
      return 1;
    }
    // libcurl passes 0 while the size is unknown; total then stays empty and write_chunk alone
    // enforces the limit.
    if (download_total > 0) {
      if (static_cast<std::uint64_t>(download_total) > transfer->max_bytes) {
        transfer->callback_failure = transfer->too_large();
        return 1;
      }
      transfer->total = static_cast<std::uint64_t>(download_total);
    }
    auto received = static_cast<std::uint64_t>(downloaded);
    // An empty callback must not be called, as std::function would throw. After a first report,
    // data arriving 40 ms later waits for a call at least 100 ms after that report.
    if (*transfer->progress && received > transfer->reported &&
        (!transfer->any_report || Clock::now() - transfer->last_report >= kProgressInterval)) {
      transfer->report(received);
    }
  } catch (const std::exception& error) {
    transfer->callback_failure = error.what();
    return 1;
  } catch (...) {
    transfer->callback_failure = "unknown error while receiving";
    return 1;
  }
  return 0;
}

// Sets options one after another; the first that does not take is remembered.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}
  // curl_easy_setopt is variadic and converts nothing, so callers must pass the exact type an
  // option expects, hence 1L and the casts.
  template <class Value>
  Options& set(CURLoption option, Value value, const char* name) {
    if (failed_.empty()) {
      CURLcode code = curl_easy_setopt(handle_, option, value);
      if (code != CURLE_OK) failed_ = std::string(name) + ": " + curl_easy_strerror(code);
    }
    return *this;
  }
  const std::string& failed() const { return failed_; }

 private:
  CURL* handle_;
  std::string failed_;
};

}  // namespace

Result<HttpsResponse> https_get(std::string_view url, const HttpsOptions& options,
                                const TransferLimits& limits, const ProgressCallback& progress,
                                std::stop_token stop) {
  if (!is_https_url(url)) {
    return Failure{"refused: " + std::string(url) + " is not an HTTPS address"};
  }
  if (!ensure_curl()) return Failure{"could not start the HTTPS client"};
  CurlEasy curl(curl_easy_init());
  if (!curl) return Failure{"could not start an HTTPS request"};

  Transfer transfer;
  transfer.max_bytes = limits.max_bytes;
  transfer.progress = &progress;
  transfer.stop = stop;
  char error_text[CURL_ERROR_SIZE] = {};
  std::string address(url);

  Options set(curl.get());
  set.set(CURLOPT_ERRORBUFFER, error_text, "error buffer")
      .set(CURLOPT_URL, address.c_str(), "address")
      .set(CURLOPT_PROTOCOLS_STR, "https", "HTTPS only")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "https", "HTTPS-only redirects")
      .set(CURLOPT_FOLLOWLOCATION, 1L, "redirects")
      .set(CURLOPT_MAXREDIRS, 10L, "redirect limit")
      .set(CURLOPT_SSL_VERIFYPEER, 1L, "certificate check")
      .set(CURLOPT_SSL_VERIFYHOST, 2L, "host-name check")
      .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2), "TLS 1.2 minimum");
  // A given bundle replaces the system's authorities. The folder is cleared too, because libcurl's
  // default one could add others.
  if (!options.ca_bundle_path.empty()) {
    set.set(CURLOPT_CAINFO, options.ca_bundle_path.c_str(), "trusted authorities")
        .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr), "no authority folder");
  }
  // Without NOSIGNAL libcurl may use signals for timeouts, which is unsuitable with several
  // threads. libcurl reads a time limit of 0 as none, so total_time must be positive. NOPROGRESS
  // must be 0, or on_progress is never called and the stop token goes unnoticed.
  set.set(CURLOPT_USERAGENT, options.user_agent.c_str(), "user agent")
      .set(CURLOPT_NOSIGNAL, 1L, "no signals")
      .set(CURLOPT_CONNECTTIMEOUT, 30L, "connect time limit")
      // A stalled transfer ends after a minute below one byte per second, any transfer at its
      // overall limit.
      .set(CURLOPT_LOW_SPEED_LIMIT, 1L, "stall limit")
      .set(CURLOPT_LOW_SPEED_TIME, 60L, "stall time")
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_time.count()), "time limit")
      .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes), "size limit")
      .set(CURLOPT_WRITEFUNCTION, write_chunk, "body receiver")
      .set(CURLOPT_WRITEDATA, &transfer, "body receiver data")
      .set(CURLOPT_XFERINFOFUNCTION, on_progress, "progress receiver")
      .set(CURLOPT_XFERINFODATA, &transfer, "progress receiver data")
      .set(CURLOPT_NOPROGRESS, 0L, "progress");
  if (!set.failed().empty()) {
    return Failure{"refused: the HTTPS request could not be made safe (" + set.failed() + ")"};
  }

  CURLcode code = curl_easy_perform(curl.get());
  // Comes first because libcurl's code would say just that a callback aborted the transfer, not
  // why.
  if (!transfer.callback_failure.empty()) {
    return Failure{"the download of " + address + " stopped: " + transfer.callback_failure};
  }
  // Reached when libcurl itself turns down the announced size, before write_chunk sees any data.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    return Failure{"the download of " + address + " stopped: " + transfer.too_large()};
  }
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every error; the code's general text stands in.
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return Failure{"the request for " + address + " failed: " + detail};
  }
  HttpsResponse response;
  if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) {
    return Failure{"the request for " + address + " answered no status"};
  }
  // The last report says the whole body has come.
  if (progress && (!transfer.any_report || transfer.reported != transfer.body.size())) {
    // If pacing last reported 4200 of 5000 bytes, this reports 5000. The body is already complete,
    // so a throwing callback no longer fails the request.
    try {
      transfer.report(transfer.body.size());
    } catch (...) {
    }
  }
  // Moved after the final report, which still needs the body's size.
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace zaqpop::updater
