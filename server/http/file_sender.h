// Sends an answer whose body is a stretch of a file on disk, for files too large to hold in
// memory (update packages): the header, then the file in large reads, each write with its own
// inactivity deadline, so a slow reader still gets the whole file and a stalled one is let go.
// Used by the socket layer only.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zaqora::http {

template <class Stream>
class FileSender : public std::enable_shared_from_this<FileSender<Stream>> {
 public:
  using Header = boost::beast::http::response<boost::beast::http::empty_body>;
  using Done = std::function<void(boost::beast::error_code)>;

  // Takes the open file `fd` and closes it when done; sends `length` bytes from `offset` after
  // `header` (whose Content-Length the caller has set).
  FileSender(Stream& stream, int fd, std::uint64_t offset, std::uint64_t length,
             std::chrono::milliseconds idle, Done done)
      : stream_(stream),
        fd_(fd),
        offset_(offset),
        remaining_(length),
        idle_(idle),
        done_(std::move(done)) {}
  ~FileSender() { ::close(fd_); }
  FileSender(const FileSender&) = delete;
  FileSender& operator=(const FileSender&) = delete;

  void start(std::shared_ptr<Header> header) {
    header_ = std::move(header);
    serializer_.emplace(*header_);
    boost::beast::get_lowest_layer(stream_).expires_after(idle_);
    boost::beast::http::async_write_header(
        stream_, *serializer_,
        [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
          if (ec) return self->done_(ec);
          self->next();
        });
  }

 private:
  static constexpr std::size_t kChunk = 128 * 1024;

  void next() {
    if (remaining_ == 0) return done_({});
    if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kChunk)));
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    const auto got = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(offset_));
    // The file shrank or cannot be read: the promised length cannot be kept, so the connection ends.
    if (got <= 0) return done_(boost::asio::error::make_error_code(boost::asio::error::eof));
    offset_ += static_cast<std::uint64_t>(got);
    remaining_ -= static_cast<std::uint64_t>(got);
    boost::beast::get_lowest_layer(stream_).expires_after(idle_);
    boost::asio::async_write(
        stream_, boost::asio::buffer(buffer_.data(), static_cast<std::size_t>(got)),
        [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
          if (ec) return self->done_(ec);
          self->next();
        });
  }

  Stream& stream_;
  int fd_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::chrono::milliseconds idle_;
  Done done_;
  std::shared_ptr<Header> header_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>> serializer_;
  std::vector<char> buffer_;
};

}  // namespace zaqora::http
