// Answers the web view's requests on the local origin from the resource table. No request ever
// touches the file system: a path is looked up as an exact key and nothing else.
//
// "/" is the index document. A path that is not a key gets 404 with a short plain-text body;
// every answer, found or not, carries the content policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/resource_table.h"

namespace zaqpop {

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// `path` as the web view gives it: the path part of the address, percent-encoded.
SchemeResponse serve_resource(const ResourceTable& table, std::string_view path,
                              const std::string& content_policy);

// Undoes %XX escapes; nullopt for a broken escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace zaqpop
