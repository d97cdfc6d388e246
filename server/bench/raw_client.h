// A minimal blocking HTTP/1.1 client over a plain loopback socket, kept apart from the service's
// own HTTP code so that tests and the load generator check the server from the outside.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zaqora::client {

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool closed = false;  // the server closed the connection after this reply
  // An absent header reads as empty text. `name` must be lower case, because readReply stores the
  // names that way.
  std::string header(const std::string& name) const {
    auto f = headers.find(name);
    return f == headers.end() ? "" : f->second;
  }
};

// Owns one socket until destruction and can carry several requests in turn. Bytes that arrive
// beyond the current reply wait in buffer_, so replies come out in the order the server sent them.
class Connection {
 public:
  // `from`: a local address to connect from (another loopback address, 127.0.0.2, looks like
  // another client).
  Connection(const std::string& host, unsigned short port, const std::string& from = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    // After a failed connect fd_ goes back to -1, which ok() reports and which keeps the
    // destructor from closing the descriptor again.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    int one = 1;
    // Without this the kernel may hold back a small write while earlier data is unacknowledged,
    // which would add to the latencies measured through this client.
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool sendRaw(const std::string& data) {
    std::size_t sent = 0;
    // send may take only part of the data, so each pass goes on from the first unsent byte.
    // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE would
    // by default end the process.
    while (sent < data.size()) {
      const auto n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // One request; headers given as "Name: value" lines.
  std::optional<Reply> request(const std::string& method, const std::string& target,
                               const std::string& body = "",
                               const std::vector<std::string>& headers = {}) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) text += h + "\r\n";
    if (!body.empty() || method == "POST") {
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    text += "\r\n" + body;
    if (!sendRaw(text)) return std::nullopt;
    return readReply(method == "HEAD");
  }

  // Takes one reply off the front of the stream: the head up to the blank line, then as many body
  // bytes as Content-Length names, or none without that header. `wait` bounds each single read,
  // not the whole reply.
  std::optional<Reply> readReply(bool headOnly = false,
                                 std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    Reply r;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(wait)) return std::nullopt;
    }
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 200" is 12 characters long, with the status code at positions 9 to 11.
    if (statusLine.size() < 12) return std::nullopt;
    r.status = std::stoi(statusLine.substr(9, 3));
    // lineEnd marks the line break before the next header. The last header has no break after it,
    // so it runs to the end of head and npos ends the loop.
    while (lineEnd != std::string::npos) {
      const auto next = head.find("\r\n", lineEnd + 2);
      const auto line = head.substr(
          lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        r.headers[name] = value;
      }
      lineEnd = next;
    }
    std::size_t length = 0;
    // A reply to HEAD may name a length but carries no body, so waiting for one would run into the
    // timeout.
    if (!headOnly && r.headers.count("content-length")) {
      length = std::stoul(r.headers["content-length"]);
    }
    while (buffer_.size() < length) {
      if (!fill(wait)) return std::nullopt;
    }
    r.body = buffer_.substr(0, length);
    // Removes only this body; whatever follows it begins the next reply.
    buffer_.erase(0, length);
    r.closed = r.header("connection") == "close";
    return r;
  }

  // Waits until the server closes the connection; false when it stays open past `wait`.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      // Waits in steps of 50 ms so the deadline is checked again. Data that arrives is dropped,
      // not kept in buffer_, so read any expected reply first.
      if (::poll(&p, 1, 50) > 0) {
        char c[512];
        const auto n = ::recv(fd_, c, sizeof c, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (n <= 0) return true;
      }
    }
    return false;
  }

 private:
  // Appends what a single recv yields, so callers loop until buffer_ holds enough. Timeout, error
  // and a closed connection all give false.
  bool fill(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char chunk[16384];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace zaqora::client
