// The data folder's seasons.json, checked when it first appears and whenever it changes. A file
// that fails the check is refused with a log line and the last good one is kept.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zaqora::http {

using LogFn = std::function<void(std::string_view)>;

class SeasonsSource {
 public:
  SeasonsSource(std::filesystem::path file, LogFn log);

  // The file to serve now, or none when there has never been a good one or it was removed.
  std::optional<std::string> current();

 private:
  struct Stamp {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  void refresh();

  std::filesystem::path file_;
  LogFn log_;
  std::mutex mutex_;
  std::optional<Stamp> seen_;
  std::optional<std::string> good_;
  bool present_ = false;
};

}  // namespace zaqora::http
