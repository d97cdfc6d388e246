// The Linux install layer: the package is the new executable, swapped in atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "updater/install.h"

namespace zaqpop::updater {
namespace {

constexpr std::string_view kExecutableName = "zaqpop";

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// A file descriptor that is closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  int get() const { return fd_; }
  // Closes now, answering whether the close went well (it can report a late write error).
  bool close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// The new executable while it is being written beside the old one; removed unless it was
// renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& folder)
      : path_((folder / ".zaqpop-update-XXXXXX").string()),
        fd_(mkostemp(path_.data(), O_CLOEXEC)),
        created_(fd_.get() >= 0) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd_.close();
    if (created_ && !kept_) ::unlink(path_.c_str());
  }

  bool created() const { return created_; }
  FileDescriptor& fd() { return fd_; }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  FileDescriptor fd_;
  bool created_;
  bool kept_ = false;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The new file keeps the old one's permission bits, always executable by its owner.
mode_t executable_mode(const std::filesystem::path& executable) {
  struct stat info;
  if (::stat(executable.c_str(), &info) != 0) return 0755;
  return (info.st_mode & 0777) | S_IXUSR;
}

}  // namespace

LinuxInstallLayer::LinuxInstallLayer(std::filesystem::path executable,
                                     std::shared_ptr<ProcessStarter> starter)
    : executable_(std::move(executable)), starter_(std::move(starter)) {}

Result<std::filesystem::path> LinuxInstallLayer::running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Failure{"the running program's file is unknown: " + error.message()};
  // The kernel marks a file that was removed or replaced after the program started.
  if (path.string().ends_with(" (deleted)")) {
    return Failure{"the running program's file was removed or replaced since it started"};
  }
  return path;
}

bool LinuxInstallLayer::is_installer_entry(std::string_view entry_name) const {
  size_t slash = entry_name.rfind('/');
  std::string_view base =
      slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
  return base == kExecutableName;
}

Status LinuxInstallLayer::install(const Installer& installer, std::string_view version) {
  if (installer.bytes.empty()) return Failure{"the update package is empty"};
  if (!starter_) return Failure{"no way to start the new version"};
  std::string where = " for version " + std::string(version);

  TemporaryFile file(executable_.parent_path());
  if (!file.created()) {
    return Failure{
        system_error("could not write the new executable beside " + executable_.string())};
  }
  if (!write_all(file.fd().get(), installer.bytes)) {
    return Failure{system_error("could not write the new executable" + where)};
  }
  if (::fchmod(file.fd().get(), executable_mode(executable_)) != 0) {
    return Failure{system_error("could not make the new executable runnable")};
  }
  if (::fsync(file.fd().get()) != 0 || !file.fd().close()) {
    return Failure{system_error("could not save the new executable" + where)};
  }
  if (::rename(file.path().c_str(), executable_.c_str()) != 0) {
    return Failure{
        system_error("could not put the new executable in place of " + executable_.string())};
  }
  file.keep();
  // Make the rename itself durable; the swap has happened either way, so a failure here
  // changes nothing for this run.
  FileDescriptor folder(
      ::open(executable_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());

  Status started = starter_->start({executable_.string()});
  if (!started) {
    return Failure{"the new version was put in place but could not be started: " + started.error()};
  }
  return success();
}

}  // namespace zaqpop::updater
