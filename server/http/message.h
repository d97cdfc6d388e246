// The plain request and response the service's handler works on; the socket layer converts.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/open_file.h"

namespace zaqora::http {

struct Request {
  std::string method;                                       // upper case, as sent
  std::string target;                                       // path and query
  std::map<std::string, std::string, std::less<>> headers;  // lower-case names
  std::string body;
  // The client's address: the peer, or behind a trusted proxy the client it names. Used for limits.
  std::string peer;

  std::string_view header(std::string_view name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string_view() : std::string_view(found->second);
  }
  std::string_view path() const {
    const std::string_view t = target;
    return t.substr(0, t.find('?'));
  }
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is `bodyLength` bytes from `bodyOffset` of these bytes (shared with the
  // file cache, never copied) or of this open file (read by the socket layer as it sends).
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const OpenFile> file;
  std::uint64_t bodyOffset = 0;
  std::uint64_t bodyLength = 0;
  bool headOnly = false;  // a HEAD request: headers as for GET, no body

  void set(std::string name, std::string value) {
    for (auto& h : headers) {
      if (h.first == name) {
        h.second = std::move(value);
        return;
      }
    }
    headers.emplace_back(std::move(name), std::move(value));
  }
  // Adds a field name to Vary, keeping those already there (Accept-Encoding and Origin together).
  void vary(std::string_view field) {
    for (auto& h : headers) {
      if (h.first != "Vary") continue;
      std::string_view rest = h.second;
      while (!rest.empty()) {
        const auto comma = rest.find(',');
        auto item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (item.size() == field.size() &&
            std::equal(item.begin(), item.end(), field.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) ==
                     std::tolower(static_cast<unsigned char>(b));
            }))
          return;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      h.second += ", " + std::string(field);
      return;
    }
    headers.emplace_back("Vary", std::string(field));
  }
  std::string_view header(std::string_view name) const {
    for (const auto& h : headers) {
      if (h.first == name) return h.second;
    }
    return {};
  }
};

}  // namespace zaqora::http
