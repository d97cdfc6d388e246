// A file the service has open, closed when the last holder lets go: a file is opened when it is
// looked up, and its size, tag and bytes all come from that one open file, so an answer never
// mixes two versions of a file replaced in between.
#pragma once

#include <unistd.h>

namespace zaqora::http {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace zaqora::http
