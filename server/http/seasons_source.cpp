/*
 * Serves the text of one file from memory and looks at the disk on each call to current().
 * refresh() runs with mutex_ held and compares time and size with the last stamp, so an unchanged
 * file is not read again. log_ is called under that lock, so it must not call back into current().
 */
#include "http/seasons_source.h"

#include <fstream>
#include <sstream>

#include "core/seasons_file.h"

namespace zaqora::http {
namespace fs = std::filesystem;

SeasonsSource::SeasonsSource(fs::path file, LogFn log)
    : file_(std::move(file)), log_(std::move(log)) {
  std::lock_guard lock(mutex_);
  refresh();
}

std::optional<std::string> SeasonsSource::current() {
  std::lock_guard lock(mutex_);
  refresh();
  if (!present_) return std::nullopt;
  return good_;
}

void SeasonsSource::refresh() {
  std::error_code ec;
  const auto size = fs::file_size(file_, ec);
  const auto time = ec ? fs::file_time_type{} : fs::last_write_time(file_, ec);
  if (ec) {
    if (present_) log_("seasons: " + file_.string() + " is gone; no seasons file is served");
    present_ = false;
    // Without a stamp, a file that comes back is checked even if its time and size are the same.
    seen_.reset();
    return;
  }
  present_ = true;
  const Stamp stamp{time, size};
  if (seen_ == stamp) return;
  // Noted before the check, so a refused file is logged once and not on each call.
  seen_ = stamp;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    log_("seasons: cannot read " + file_.string() + "; keeping the last good file");
    return;
  }
  const auto body = text.str();
  const auto checked = checkSeasonsFile(body);
  if (!checked) {
    log_("seasons: refused " + file_.string() + ": " + checked.error() +
         (good_ ? "; keeping the last good file" : "; none is served"));
    return;
  }
  good_ = body;
  log_("seasons: serving " + file_.string() + " (updated " + checked->updated + ", " +
       std::to_string(checked->entries) + " seasons)");
}

}  // namespace zaqora::http
