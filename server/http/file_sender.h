// Sends an answer whose body is a stretch of a file on disk, for files too large to hold in
// memory (update packages): the header, then the file in large reads. A slow reader gets the whole
// file however long it takes, and one that stops reading is let go: while the body goes out, the
// connection is dropped only after an interval in which the client took no bytes at all (neither a
// write completed nor the kernel's queue of unsent bytes shrank; a write alone can wait on a
// large send buffer to drain far longer than the client is idle). Used by the socket layer only.
#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "http/open_file.h"

namespace zaqora::http {

template <class Stream>
class FileSender : public std::enable_shared_from_this<FileSender<Stream>> {
 public:
  using Header = boost::beast::http::response<boost::beast::http::empty_body>;
  // Called once with how it ended and how many bytes (header included) went out.
  using Done = std::function<void(boost::beast::error_code, std::uint64_t)>;

  // Sends `length` bytes from `offset` of the open `file` after `header` (whose Content-Length the
  // caller has set). The file may be shared: it is only read at offsets, never moved.
  FileSender(Stream& stream, std::shared_ptr<const OpenFile> file, std::uint64_t offset,
             std::uint64_t length,
             std::chrono::milliseconds idle, Done done)
      : stream_(stream),
        file_(std::move(file)),
        offset_(offset),
        remaining_(length),
        idle_(idle),
        done_(std::move(done)),
        watch_(stream.get_executor()) {}
  FileSender(const FileSender&) = delete;
  FileSender& operator=(const FileSender&) = delete;

  void start(std::shared_ptr<Header> header) {
    header_ = std::move(header);
    serializer_.emplace(*header_);
    boost::beast::get_lowest_layer(stream_).expires_after(idle_);
    boost::beast::http::async_write_header(
        stream_, *serializer_,
        [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t bytes) {
          self->sent_ += bytes;
          if (ec) return self->finish(ec);
          boost::beast::get_lowest_layer(self->stream_).expires_never();
          self->watch();
          self->next();
        });
  }

 private:
  static constexpr std::size_t kChunk = 128 * 1024;

  void finish(boost::beast::error_code ec) {
    watch_.cancel();
    done_(ec, sent_);
  }

  // Every `idle_`, lets the connection go unless the client has taken bytes since the last look.
  void watch() {
    watch_.expires_after(idle_);
    watch_.async_wait([weak = this->weak_from_this()](boost::beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      int queued = 0;
      auto& socket = boost::beast::get_lowest_layer(self->stream_).socket();
      const bool measured = ::ioctl(socket.native_handle(), SIOCOUTQ, &queued) == 0;
      if (self->moved_ || (measured && queued < self->queued_)) {
        self->moved_ = false;
        self->queued_ = measured ? queued : 0;
        return self->watch();
      }
      boost::beast::get_lowest_layer(self->stream_).cancel();
    });
  }

  void next() {
    if (remaining_ == 0) return finish({});
    if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kChunk)));
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    const auto got = ::pread(file_->fd(), buffer_.data(), want, static_cast<off_t>(offset_));
    // The file shrank or cannot be read: the promised length cannot be kept, so the connection ends.
    if (got <= 0) return finish(boost::asio::error::make_error_code(boost::asio::error::eof));
    offset_ += static_cast<std::uint64_t>(got);
    remaining_ -= static_cast<std::uint64_t>(got);
    boost::asio::async_write(
        stream_, boost::asio::buffer(buffer_.data(), static_cast<std::size_t>(got)),
        [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t bytes) {
          self->sent_ += bytes;
          if (ec) return self->finish(ec);
          self->moved_ = true;
          self->next();
        });
  }

  Stream& stream_;
  std::shared_ptr<const OpenFile> file_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::chrono::milliseconds idle_;
  Done done_;
  std::shared_ptr<Header> header_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>> serializer_;
  std::vector<char> buffer_;
  boost::asio::steady_timer watch_;
  std::uint64_t sent_ = 0;
  bool moved_ = false;  // a write completed since the last look
  int queued_ = INT_MAX;  // unsent bytes in the kernel's queue at the last look
};

}  // namespace zaqora::http
