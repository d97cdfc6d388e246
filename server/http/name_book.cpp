/*
 * Keeps the two files that decide which names players are shown under: a secret key for default
 * names and a deny list of words. writeStarterFiles() puts starter files in the data directory
 * without replacing any that exist, and the NameBook constructor loads the key, making it if
 * needed. The key is then held in memory, while deny() looks at its file on each call and parses
 * it again when it has changed. check() and shown() combine these with the naming rules defined
 * elsewhere.
 */
#include "http/name_book.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/starter_files.h"
#include "rules/level.h"

namespace zaqora::http {
namespace fs = std::filesystem;

namespace {

constexpr const char* kKeyFile = "names.key";
constexpr const char* kDenyFile = "daily-deny.txt";

std::string hex(const NameKey& key) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : key) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Reads back what hex() wrote, after dropping trailing line ends. Only lower-case digits and the
// exact length are accepted; "3f" gives 3 * 16 + 15 = 63.
std::optional<NameKey> fromHex(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  NameKey key{};
  if (text.size() != key.size() * 2) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return key;
}

// Writes `text` to `file` only when no file is there; false when one was.
Result<bool> writeNew(const fs::path& file, std::string_view text, mode_t mode) {
  // O_EXCL makes the test for an existing file and its creation one step, so a file already there
  // is never opened or truncated.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return Error{"cannot write " + file.string() + ": " + std::strerror(errno)};
  }
  std::size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text, so the loop goes on from what is done.
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      // The reason is copied first because close() and unlink() can change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      return Error{"cannot write " + file.string() + ": " + why};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(file.c_str());
    return Error{"cannot write " + file.string() + ": " + std::strerror(errno)};
  }
  return true;
}

}  // namespace

// With `create`, a fresh key is offered to writeNew(), which leaves an existing file alone. The
// key returned is the one read back from disk in either case, so an older key wins over the fresh
// one. A damaged file is an error and is not replaced, since a new key would change the default
// names.
Result<NameKey> loadNameKey(const fs::path& dataDir, bool create) {
  const auto file = dataDir / kKeyFile;
  if (create) {
    NameKey fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    // Two starts at once: the second finds the first one's key.
    if (auto made = writeNew(file, hex(fresh) + "\n", 0600); !made) return Error{made.error()};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  std::stringstream text;
  text << in.rdbuf();
  const auto key = fromHex(text.str());
  if (!key) return Error{file.string() + " is not a name key (64 hex digits): put back the one " +
                         "from a backup, or remove it to make a new one (every default name changes)"};
  return *key;
}

// Returns one message for each file made in this call, so a second run on the same directory gives
// an empty list. The first failure ends it, and files written before that stay.
Result<std::vector<std::string>> writeStarterFiles(const fs::path& dataDir) {
  std::vector<std::string> written;
  const struct {
    const char* name;
    std::string_view text;
    const char* what;
  } files[] = {
      {kDenyFile, starterDenyList(), "the starter deny list of display names"},
      {"seasons.json", starterSeasons(), "the built-in seasons calendar"},
  };
  for (const auto& f : files) {
    auto made = writeNew(dataDir / f.name, f.text, 0644);
    if (!made) return Error{made.error()};
    if (*made) written.push_back(std::string("wrote ") + f.what + " to " + (dataDir / f.name).string());
  }
  std::error_code ec;
  // Must be asked before loadNameKey(), which creates the file and would make the answer true
  // every time.
  const bool hadKey = fs::exists(dataDir / kKeyFile, ec);
  if (auto key = loadNameKey(dataDir, true); !key) return Error{key.error()};
  if (!hadKey) written.push_back("made the key for players' default names in " + (dataDir / kKeyFile).string());
  return written;
}

NameBook::NameBook(const fs::path& dataDir, LogFn log) : denyFile_(dataDir / kDenyFile) {
  auto key = loadNameKey(dataDir, true);
  if (key) {
    key_ = *key;
  } else {
    // The service still starts without a usable key file, but default names will differ after the
    // next start.
    log("names: " + key.error() + "; default names are made with a key of this run only");
    randombytes_buf(key_.data(), key_.size());
  }
}

// The lock covers both the check and the reload. A reload builds a new list and swaps the pointer,
// so a caller still holding the earlier list can go on using it.
std::shared_ptr<const DenyWords> NameBook::deny() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  const auto time = fs::last_write_time(denyFile_, ec);
  if (ec) {
    // Forgetting the time forces a fresh read once the file is back, even if it returns with the
    // same time and size.
    seen_.reset();
    words_ = std::make_shared<DenyWords>();
    return words_;
  }
  const auto size = fs::file_size(denyFile_, ec);
  // Size is compared as well as time, which catches an edit that leaves the time stamp unchanged
  // but alters the length.
  if (!seen_ || *seen_ != time || size_ != size) {
    std::ifstream in(denyFile_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    words_ = std::make_shared<DenyWords>(DenyWords::parse(text.str()));
    seen_ = time;
    size_ = size;
  }
  return words_;
}

// The pointer from deny() lives until the end of this expression, so the list stays valid during
// the check even if another thread reloads it.
Result<std::string> NameBook::check(std::string_view raw) { return checkDisplayName(raw, *deny()); }

// A look without rules counts as not a children's board.
bool NameBook::childrensBoard(std::string_view look) {
  const auto rules = rules::look_rules(look);
  return rules && rules->audience == rules::Audience::kids;
}

// The list is passed in, so this takes no lock and does not look at the file; one list from deny()
// can serve a whole run of names.
std::string NameBook::shown(const DenyWords& deny, std::string_view player,
                            std::string_view stored, bool childrensBoard) const {
  return shownName(key_, deny, player, stored, childrensBoard);
}

}  // namespace zaqora::http
