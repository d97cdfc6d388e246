#include "http/static_files.h"

#include <cstdio>

namespace zaqora::http {
namespace fs = std::filesystem;

namespace {

std::shared_ptr<const std::string> readWhole(const fs::path& path, std::uint64_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return nullptr;
  auto bytes = std::make_shared<std::string>(size, '\0');
  const auto got = std::fread(bytes->data(), 1, size, f);
  // A file that changed size while being read is left on disk until it settles.
  const bool whole = got == size && std::fgetc(f) == EOF;
  std::fclose(f);
  return whole ? bytes : nullptr;
}

std::uint64_t heldBytes(const ServedFile& f) {
  std::uint64_t n = 0;
  for (const auto* form : {&f.plain, f.brotli ? &*f.brotli : nullptr, f.gzip ? &*f.gzip : nullptr}) {
    if (form && form->bytes) n += form->bytes->size();
  }
  return n;
}

}  // namespace

std::optional<FileForm> StaticFiles::load(const FoundFile& found, const FileForm* before,
                                          std::string_view suffix) {
  FileForm form{found.path, found.size, found.modified, found.etag, nullptr};
  if (!suffix.empty()) form.etag.insert(form.etag.size() - 1, suffix);
  if (before && before->bytes && before->path == found.path && before->size == found.size &&
      before->modified == found.modified) {
    form.bytes = before->bytes;
  } else if (found.size <= limits_.largestHeld) {
    std::uint64_t held;
    {
      std::lock_guard lock(mutex_);
      held = held_;
    }
    if (held + found.size <= limits_.heldBudget) form.bytes = readWhole(found.path, found.size);
  }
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
  file->plain = *load(plain.file, before ? &before->plain : nullptr, "");
  // A copy counts only as a file of its own inside the root, never through a link leading out.
  if (const auto br = findName(root, name + ".br"); br.found) {
    file->brotli = load(br.file, before && before->brotli ? &*before->brotli : nullptr, "-br");
  }
  if (const auto gz = findName(root, name + ".gz"); gz.found) {
    file->gzip = load(gz.file, before && before->gzip ? &*before->gzip : nullptr, "-gz");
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
