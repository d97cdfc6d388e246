// The files the service sends, small ones held in memory: each name's plain bytes and the
// compressed copies the web build prepares beside it (NAME.br, NAME.gz), read once and checked
// against the disk (inode, size and modification time) only after an interval, so that a build
// replaced by renaming a folder is seen within it. Larger files are kept open and sent from that
// open file, so an answer's length, tag and bytes are always of one version of the file. A
// compressed copy older than its file (a hot-fixed index.html beside the build's old .br) is not
// used. Names go through the same checks as findFile.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/negotiation.h"
#include "http/site.h"

namespace zaqora::http {

struct FileForm {
  FoundFile found;                           // what was opened; its etag is this form's own
  std::shared_ptr<const std::string> bytes;  // the content when held; else read from found.open

  const std::filesystem::path& path() const { return found.path; }
  std::uint64_t size() const { return found.size; }
  const std::string& etag() const { return found.etag; }
};

struct ServedFile {
  FileForm plain;
  std::optional<FileForm> brotli;
  std::optional<FileForm> gzip;

  const FileForm& form(Coding c) const {
    if (c == Coding::Brotli && brotli) return *brotli;
    if (c == Coding::Gzip && gzip) return *gzip;
    return plain;
  }
};

struct StaticLookup {
  std::shared_ptr<const ServedFile> file;  // null when refused or missing
  Refusal refusal = Refusal::NotFound;
};

class StaticFiles {
 public:
  struct Limits {
    std::chrono::milliseconds recheck{1000};  // how long a look at the disk is trusted
    std::uint64_t largestHeld = 1 << 20;      // bytes of one form; larger ones stay on disk
    std::uint64_t heldBudget = 256ull << 20;  // bytes held in all
    std::size_t names = 8192;                 // names remembered before starting afresh
  };

  StaticFiles() : StaticFiles(Limits{}) {}
  explicit StaticFiles(Limits limits) : limits_(limits) {}

  // `relative` (URL-encoded, without a leading '/') under the canonical `root`.
  StaticLookup find(const std::filesystem::path& root, std::string_view relative);

 private:
  struct Entry {
    std::shared_ptr<const ServedFile> file;
    std::chrono::steady_clock::time_point checked;
  };

  std::optional<FileForm> load(FoundFile found, const FileForm* before, std::string_view suffix);

  Limits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t held_ = 0;  // bytes held by the entries
};

}  // namespace zaqora::http
