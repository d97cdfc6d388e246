#include "http/static_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace zaqora::http {
namespace fs = std::filesystem;

namespace {

// The whole of an open file, or null when it changed while being read (it stays on disk then).
std::shared_ptr<const std::string> readWhole(const FoundFile& f) {
  auto bytes = std::make_shared<std::string>(f.size, '\0');
  std::uint64_t done = 0;
  while (done < f.size) {
    const auto n = ::pread(f.open->fd(), bytes->data() + done, f.size - done, off_t(done));
    if (n <= 0) return nullptr;
    done += std::uint64_t(n);
  }
  struct stat st {};
  if (::fstat(f.open->fd(), &st) != 0 || std::uint64_t(st.st_size) != f.size ||
      std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec != f.modified)
    return nullptr;
  return bytes;
}

std::uint64_t heldBytes(const ServedFile& f) {
  std::uint64_t n = 0;
  for (const auto* form : {&f.plain, f.brotli ? &*f.brotli : nullptr, f.gzip ? &*f.gzip : nullptr}) {
    if (form && form->bytes) n += form->bytes->size();
  }
  return n;
}

}  // namespace

std::optional<FileForm> StaticFiles::load(FoundFile found, const FileForm* before,
                                          std::string_view suffix) {
  if (!suffix.empty()) found.etag.insert(found.etag.size() - 1, suffix);
  FileForm form{std::move(found), nullptr};
  if (before && before->bytes && before->found.path == form.found.path &&
      before->found.sameAs(form.found)) {
    form.bytes = before->bytes;
  } else if (form.found.size <= limits_.largestHeld) {
    std::uint64_t held;
    {
      std::lock_guard lock(mutex_);
      held = held_;
    }
    if (held + form.found.size <= limits_.heldBudget) form.bytes = readWhole(form.found);
  }
  // Held bytes need the file no more; a file sent from disk stays open for as long as its entry.
  if (form.bytes) form.found.open.reset();
  return form;
}

StaticLookup StaticFiles::find(const fs::path& root, std::string_view relative) {
  StaticLookup out;
  std::string name;
  if (!siteName(relative, name, out.refusal)) return out;
  std::string key = root.native();
  key.push_back('\0');
  key += name;
  const auto now = std::chrono::steady_clock::now();
  std::shared_ptr<const ServedFile> before;
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      if (now - it->second.checked < limits_.recheck) {
        out.file = it->second.file;
        return out;
      }
      before = it->second.file;
    }
  }

  const auto plain = findName(root, name);
  if (!plain.found) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      held_ -= heldBytes(*it->second.file);
      entries_.erase(it);
    }
    out.refusal = plain.refusal;
    return out;
  }
  auto file = std::make_shared<ServedFile>();
  // Compared in whole seconds: tools that compress beside a file copy its time at a coarser
  // precision than the file system keeps (brotli does), which must not make a copy look older.
  constexpr std::int64_t kSecond = 1'000'000'000;
  const auto plainModified = plain.file.modified / kSecond;
  file->plain = *load(plain.file, before ? &before->plain : nullptr, "");
  // A copy counts only as a file of its own inside the root, never through a link leading out,
  // and only while it is not older than the file it stands for.
  if (auto br = findName(root, name + ".br"); br.found && br.file.modified / kSecond >= plainModified) {
    file->brotli =
        load(std::move(br.file), before && before->brotli ? &*before->brotli : nullptr, "-br");
  }
  if (auto gz = findName(root, name + ".gz"); gz.found && gz.file.modified / kSecond >= plainModified) {
    file->gzip =
        load(std::move(gz.file), before && before->gzip ? &*before->gzip : nullptr, "-gz");
  }

  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() && entries_.size() >= limits_.names) {
    entries_.clear();
    held_ = 0;
    it = entries_.end();
  }
  if (it != entries_.end()) {
    held_ -= heldBytes(*it->second.file);
    it->second = Entry{file, now};
  } else {
    entries_.emplace(std::move(key), Entry{file, now});
  }
  held_ += heldBytes(*file);
  out.file = std::move(file);
  return out;
}

}  // namespace zaqora::http
