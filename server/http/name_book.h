// The names a board shows, as the running service keeps them: the key the service's own names are
// made with (`names.key` in the data folder, made once, readable by its owner only) and the
// publisher's deny list (`daily-deny.txt` there, read again whenever it changes).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names.h"
#include "core/result.h"
#include "http/seasons_source.h"

namespace zaqora::http {

// The data folder's name key, made when it is missing (when `create`). A file that is there but
// not a key is an error and is never replaced: every default and friendly name depends on it.
Result<NameKey> loadNameKey(const std::filesystem::path& dataDir, bool create);

// Writes the starter files a fresh data folder lacks: daily-deny.txt, seasons.json and names.key.
// A file already there is left alone. The lines say what was written.
Result<std::vector<std::string>> writeStarterFiles(const std::filesystem::path& dataDir);

class NameBook {
 public:
  // The key is made when missing; when it cannot be read at all the failure is logged and the
  // names made with a key of this run only.
  NameBook(const std::filesystem::path& dataDir, LogFn log);
  NameBook(NameKey key, std::filesystem::path denyFile) : key_(key), denyFile_(std::move(denyFile)) {}

  // A name a player chose, checked against the rules and the list as it is now.
  Result<std::string> check(std::string_view raw);
  // The deny list as it is now, read again only when its file changed; a board takes it once
  // for all its rows.
  std::shared_ptr<const DenyWords> deny();
  // What a board shows for a player whose stored name is `stored`, under the list `deny`.
  std::string shown(const DenyWords& deny, std::string_view player, std::string_view stored,
                    bool childrensBoard) const;
  static bool childrensBoard(std::string_view look);

 private:

  NameKey key_{};
  std::filesystem::path denyFile_;
  std::mutex mutex_;
  std::optional<std::filesystem::file_time_type> seen_;
  std::uintmax_t size_ = 0;
  std::shared_ptr<const DenyWords> words_ = std::make_shared<DenyWords>();
};

}  // namespace zaqora::http
