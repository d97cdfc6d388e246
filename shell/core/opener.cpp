#include "core/opener.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/identity.h"

namespace zaqpop {

namespace {

constexpr std::array<std::string_view, 4> kOpenableSchemes{"http", "https", "mailto", "tel"};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out;
  for (char c : text) out += lower(c);
  return out;
}

// The host of "//[user@]host[:port]/...", empty when there is none.
std::string_view web_host(std::string_view after_scheme) {
  std::string_view authority = after_scheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') return authority;  // an IPv6 literal
  return authority.substr(0, authority.find(':'));
}

// A mail address may prefill the subject, the text and copies, and nothing else (no blind
// copies, no attachments or headers a mail program might honour).
Status check_mail_fields(std::string_view url) {
  auto question = url.find('?');
  if (question == std::string_view::npos) return Ok{};
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view field = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), field.size() + 1));
    if (field.empty()) continue;
    std::string name = lowered(field.substr(0, field.find('=')));
    if (name != "subject" && name != "body" && name != "cc") {
      return Error{"mailto addresses may carry only subject, body and cc, not '" + name + "'"};
    }
  }
  return Ok{};
}

}  // namespace

Result<std::string> check_openable_url(std::string_view url) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) {
    return Error{"the address has no scheme"};
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return Error{"the address has no scheme"};
    }
    scheme += lower(c);
  }
  // A real address has no spaces or control characters; refusing them keeps the handler from
  // seeing anything but one plain address.
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f)
      return Error{"the address contains spaces or control characters"};
  }
  for (std::string_view allowed : kOpenableSchemes) {
    if (scheme == allowed) {
      if (scheme == "http" || scheme == "https") {
        std::string_view rest = url.substr(colon + 1);
        if (!rest.starts_with("//") || web_host(rest).empty()) {
          return Error{"the " + scheme + " address has no host"};
        }
      }
      if (scheme == "mailto") {
        if (Status fields = check_mail_fields(url); !fields) return Error{fields.error()};
      }
      return scheme;
    }
  }
  return Error{"addresses with the scheme '" + scheme + "' are not opened"};
}

void register_opener_plugin(CommandRegistry& registry, const std::shared_ptr<Launcher>& launcher) {
  registry.add(std::string(command::kOpenUrl),
               [launcher](const Json& args, const CommandContext&, Completion done) {
                 auto url = args.find("url");
                 if (url == args.end() || !url->is_string()) {
                   return done(CommandResult::Failure("open_url needs a text field 'url'"));
                 }
                 const std::string& text = url->get_ref<const std::string&>();
                 if (auto checked = check_openable_url(text); !checked) {
                   return done(CommandResult::Failure(checked.error()));
                 }
                 Status opened = launcher->open(text);
                 done(opened ? CommandResult::Success() : CommandResult::Failure(opened.error()));
               });

  // Shows a file in the file manager; the file itself is never opened.
  registry.add(
      std::string(command::kRevealItemInDir),
      [launcher](const Json& args, const CommandContext&, Completion done) {
        auto path = args.find("path");
        if (path == args.end() || !path->is_string()) {
          return done(CommandResult::Failure("reveal_item_in_dir needs a text field 'path'"));
        }
        // The page's text is UTF-8; read as such, the path is right on every system (a plain
        // string would be taken in the local code page on Windows).
        const std::string& text = path->get_ref<const std::string&>();
        std::filesystem::path item(std::u8string(text.begin(), text.end()));
        std::error_code error;
        if (!item.is_absolute() || !std::filesystem::exists(item, error)) {
          return done(CommandResult::Failure("no such file: " + text));
        }
        Status shown = launcher->reveal(item);
        done(shown ? CommandResult::Success() : CommandResult::Failure(shown.error()));
      });
}

void register_core_commands(CommandRegistry& registry) {
  auto answer = [](std::string_view text) {
    return [value = std::string(text)](const Json&, const CommandContext&, Completion done) {
      done(CommandResult::Success(value));
    };
  };
  registry.add(std::string(command::kAppName), answer(identity::kProductName));
  registry.add(std::string(command::kAppVersion), answer(identity::kVersion));
  registry.add(std::string(command::kAppIdentifier), answer(identity::kAppIdentifier));
}

}  // namespace zaqpop
