#include "updater/https_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "updater/url.h"

namespace zaqpop::updater {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the write callback fills. Exceptions must not cross into libcurl, so a failure inside
// the callback is recorded here and the transfer is stopped.
struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  const ProgressCallback* progress = nullptr;
  std::string callback_failure;
};

size_t write_chunk(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  try {
    transfer->body.append(data, length);
    if (*transfer->progress) {
      curl_off_t total = -1;
      curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      std::optional<std::uint64_t> known;
      if (total >= 0) known = static_cast<std::uint64_t>(total);
      (*transfer->progress)(transfer->body.size(), known);
    }
  } catch (const std::exception& error) {
    transfer->callback_failure = error.what();
    return 0;
  } catch (...) {
    transfer->callback_failure = "unknown error while receiving";
    return 0;
  }
  return length;
}

}  // namespace

Result<HttpsResponse> https_get(std::string_view url, const HttpsOptions& options,
                                const ProgressCallback& progress) {
  if (!is_https_url(url)) {
    return Failure{"refused: " + std::string(url) + " is not an HTTPS address"};
  }
  ensure_curl();
  CurlEasy curl(curl_easy_init());
  if (!curl) return Failure{"could not start an HTTPS request"};

  Transfer transfer;
  transfer.handle = curl.get();
  transfer.progress = &progress;
  char error_text[CURL_ERROR_SIZE] = {};
  std::string address(url);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_bundle_path.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_bundle_path.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer ends after a minute below one byte per second; a slow one may go on.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_chunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  if (!transfer.callback_failure.empty()) {
    return Failure{"the download of " + address + " stopped: " + transfer.callback_failure};
  }
  if (code != CURLE_OK) {
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return Failure{"the request for " + address + " failed: " + detail};
  }
  HttpsResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace zaqpop::updater
