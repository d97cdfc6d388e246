#include "http/server.h"

#include <fcntl.h>

#include "http/request_id.h"
#include "http/tls.h"
#include "metrics/service_metrics.h"

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/file_sender.h"

namespace zaqora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void drain() = 0;
};

}  // namespace

struct Server::Impl {
  ServerConfig config;
  App& app;
  LogFn log;
  asio::io_context ioc;
  TlsHolder tls;
  tcp::acceptor acceptor{ioc};
  std::atomic<std::size_t> open{0};
  std::atomic<bool> draining{false};
  std::mutex sessionsMutex;
  std::list<std::weak_ptr<SessionBase>> sessions;
  asio::steady_timer drainTimer{ioc};
  std::optional<asio::signal_set> signals;
  std::optional<asio::signal_set> hangups;

  Impl(ServerConfig c, App& a, LogFn l) : config(std::move(c)), app(a), log(std::move(l)) {}

  void accept();
  void beginDrain();
  void awaitHangup();
  void track(const std::shared_ptr<SessionBase>& s) {
    std::lock_guard lock(sessionsMutex);
    sessions.remove_if([](const auto& w) { return w.expired(); });
    sessions.push_back(s);
  }
};

namespace {

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Server::Impl& server, Stream stream, std::shared_ptr<TlsContext> tls = nullptr)
      : server_(server), tls_(std::move(tls)), stream_(std::move(stream)) {
    ++server_.open;
  }
  ~Session() override { --server_.open; }

  void start() {
    if constexpr (isTls) {
      beast::get_lowest_layer(stream_).expires_after(server_.config.readTimeout);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->close();
                                self->read();
                              });
    } else {
      read();
    }
  }

  void drain() override {
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      if (!self->busy_ && self->buffer_.size() == 0 &&
          (!self->parser_ || !self->parser_->got_some())) {
        beast::get_lowest_layer(self->stream_).cancel();
      }
    });
  }

 private:
  static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

  void read() {
    if (server_.draining) return close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.config.headerLimit));
    parser_->body_limit(server_.config.bodyLimit);
    beast::get_lowest_layer(stream_).expires_after(server_.config.readTimeout);
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return refuse(413, "request body too large");
    if (ec == bhttp::error::header_limit) return refuse(431, "request header too large");
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::eof ||
        ec == asio::error::connection_reset) {
      return close();
    }
    if (ec) return refuse(400, "bad request");
    busy_ = true;
    const auto started = std::chrono::steady_clock::now();
    auto message = parser_->release();
    Request q;
    q.method = std::string(message.method_string());
    q.target = std::string(message.target());
    for (const auto& field : message) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      q.headers[name] = std::string(field.value());
    }
    q.body = std::move(message.body());
    beast::error_code addressError;
    const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(addressError);
    q.peer = addressError ? "" : remote.address().to_string();
    requestId_ = requestIdFor(q.header("x-request-id"), /*fromTrustedProxy=*/false);
    Response r;
    try {
      r = server_.app.handle(q);
    } catch (const std::exception& e) {
      server_.log(std::string("handler failed: ") + e.what());
      r = Response{500, {{"Content-Type", "text/plain"}}, "internal error\n"};
    }
    const bool keepAlive = message.keep_alive() && !server_.draining;
    send(std::move(r), message.version(), keepAlive, q.method, q.target, started);
  }

  void refuse(int status, std::string_view text) {
    busy_ = true;
    requestId_ = makeRequestId();
    Response r{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text) + "\n"};
    std::string method = parser_ && parser_->is_header_done()
                             ? std::string(parser_->get().method_string())
                             : std::string("-");
    std::string target = parser_ && parser_->is_header_done() ? std::string(parser_->get().target())
                                                              : std::string("-");
    send(std::move(r), 11, false, method, target, std::chrono::steady_clock::now());
  }

  void send(Response r, unsigned version, bool keepAlive, const std::string& method,
            const std::string& target, std::chrono::steady_clock::time_point started) {
    auto logLine = [this, method = loggedMethod(method), target, started](
                       int status, std::size_t bytes, bool cut) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      const auto path = loggedPath(target);
      if (!server_.config.hooks) {
        char text[64];
        std::snprintf(text, sizeof text, " %d %.1fms", status, took.count() * 1000);
        return server_.log(method + " " + path + text);
      }
      const auto route = metrics::routeOf(std::string_view(target).substr(0, target.find('?')));
      server_.config.hooks->exchanged(Exchange{method, path, route, status, took.count(), bytes,
                                               requestId_, cut});
    };
    if (r.bytes) {
      // Bytes held by the file cache go out as they are, header and body in one write.
      struct Held {
        bhttp::response<bhttp::span_body<const char>> message;
        std::shared_ptr<const std::string> bytes;
      };
      auto held = std::make_shared<Held>();
      held->bytes = r.bytes;
      held->message.result(static_cast<bhttp::status>(r.status));
      held->message.version(version);
      held->message.body() = {held->bytes->data() + r.bodyOffset, r.bodyLength};
      auto res = std::shared_ptr<bhttp::response<bhttp::span_body<const char>>>(held, &held->message);
      return write(std::move(res), r, keepAlive, logLine);
    }
    if (!r.file.empty()) {
      const int fd = ::open(r.file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) return sendFile(fd, r, version, keepAlive, logLine);
      r = Response{404, {{"Content-Type", "text/plain"}}, "not found\n"};
    }
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(r.status), version);
    res->body() = std::move(r.body);
    write(std::move(res), r, keepAlive, logLine);
  }

  template <class Message, class LogLine>
  void write(std::shared_ptr<Message> res, const Response& r, bool keepAlive, LogLine logLine) {
    for (const auto& [name, value] : r.headers) res->set(name, value);
    res->set(bhttp::field::server, "zaqora-service");
    res->set("X-Request-Id", requestId_);
    const int status = r.status;
    res->keep_alive(keepAlive);
    res->prepare_payload();
    if (r.headOnly) {
      // Same headers as GET, body left out: serialise the header only.
      auto sr = std::make_shared<bhttp::response_serializer<typename Message::body_type>>(*res);
      beast::get_lowest_layer(stream_).expires_after(server_.config.readTimeout);
      bhttp::async_write_header(stream_, *sr,
                                [self = this->shared_from_this(), res, sr, keepAlive, logLine,
                                 status](beast::error_code ec, std::size_t bytes) {
                                  logLine(status, bytes, bool(ec));
                                  self->afterWrite(ec, keepAlive);
                                });
      return;
    }
    beast::get_lowest_layer(stream_).expires_after(server_.config.readTimeout);
    bhttp::async_write(stream_, *res,
                       [self = this->shared_from_this(), res, keepAlive, logLine, status](
                           beast::error_code ec, std::size_t bytes) {
                         logLine(status, bytes, bool(ec));
                         self->afterWrite(ec, keepAlive);
                       });
  }

  template <class LogLine>
  void sendFile(int fd, const Response& r, unsigned version, bool keepAlive, LogLine logLine) {
    auto res = std::make_shared<bhttp::response<bhttp::empty_body>>(
        static_cast<bhttp::status>(r.status), version);
    for (const auto& [name, value] : r.headers) res->set(name, value);
    res->set(bhttp::field::server, "zaqora-service");
    res->set("X-Request-Id", requestId_);
    res->keep_alive(keepAlive);
    res->content_length(r.bodyLength);
    auto sender = std::make_shared<FileSender<Stream>>(
        stream_, fd, r.bodyOffset, r.headOnly ? 0 : r.bodyLength, server_.config.readTimeout,
        [self = this->shared_from_this(), keepAlive, logLine,
         status = r.status](beast::error_code ec, std::uint64_t bytes) {
          logLine(status, static_cast<std::size_t>(bytes), bool(ec));
          self->afterWrite(ec, keepAlive);
        });
    sender->start(std::move(res));
  }

  void afterWrite(beast::error_code ec, bool keepAlive) {
    busy_ = false;
    if (ec || !keepAlive) return close();
    read();
  }

  void close() {
    if constexpr (isTls) {
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_)
            .socket()
            .shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(self->stream_).close();
      });
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.close();
    }
  }

  Server::Impl& server_;
  std::shared_ptr<TlsContext> tls_;  // kept for the connection's life; a reload makes a new one
  Stream stream_;
  std::string requestId_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bool busy_ = false;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      if (draining || open >= config.maxConnections) {
        if (!draining && config.hooks) config.hooks->refusedConnection();
        beast::error_code ignored;
        socket.close(ignored);
      } else if (auto ctx = tls.current()) {
        auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *ctx), ctx);
        track(s);
        s->start();
      } else {
        auto s = std::make_shared<Session<beast::tcp_stream>>(*this,
                                                              beast::tcp_stream(std::move(socket)));
        track(s);
        s->start();
      }
    }
    accept();
  });
}

void Server::Impl::beginDrain() {
  if (draining.exchange(true)) return;
  beast::error_code ignored;
  acceptor.close(ignored);
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(sessionsMutex);
    for (auto& w : sessions) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) s->drain();
  drainTimer.expires_after(config.drainTimeout);
  drainTimer.async_wait([this](beast::error_code ec) {
    if (!ec) {
      log("drain: connections still open after the grace period; stopping");
      ioc.stop();
    }
  });
  if (signals) signals->cancel();
  if (hangups) hangups->cancel();
  // Stop waiting on the timer as soon as the last connection has gone.
  struct Poll {
    Impl* impl;
    std::shared_ptr<asio::steady_timer> timer;
    void operator()(beast::error_code) const {
      if (impl->open == 0) {
        impl->drainTimer.cancel();
        return;
      }
      timer->expires_after(std::chrono::milliseconds(20));
      timer->async_wait(*this);
    }
  };
  auto timer = std::make_shared<asio::steady_timer>(ioc);
  Poll{this, timer}(beast::error_code{});
}

void Server::Impl::awaitHangup() {
  hangups->async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    if (config.tlsCert.empty()) {
      log("SIGHUP: no certificate to reload (the service is not serving TLS)");
    } else if (auto s = tls.load(config.tlsCert, config.tlsKey); s) {
      log("SIGHUP: reloaded the certificate " + config.tlsCert + " for new connections");
    } else {
      log("SIGHUP: kept the certificate in use: " + s.error());
    }
    awaitHangup();
  });
}

Server::Server(ServerConfig config, App& app, LogFn log)
    : impl_(std::make_unique<Impl>(std::move(config), app, std::move(log))) {}

Server::~Server() = default;

std::string Server::scheme() const { return impl_->tls ? "https" : "http"; }

std::size_t Server::openConnections() const { return impl_->open; }

Status Server::reloadTls() {
  if (impl_->config.tlsCert.empty()) return Error{"the service is not serving TLS"};
  return impl_->tls.load(impl_->config.tlsCert, impl_->config.tlsKey);
}

Result<unsigned short> Server::start() {
  auto& c = impl_->config;
  if (c.tlsCert.empty() != c.tlsKey.empty()) {
    return Error{"--tls-cert and --tls-key go together"};
  }
  if (!c.tlsCert.empty()) {
    if (auto s = impl_->tls.load(c.tlsCert, c.tlsKey); !s) return Error{s.error()};
  }
  beast::error_code ec;
  const auto address = asio::ip::make_address(c.host, ec);
  if (ec) return Error{"--listen: " + c.host + " is not an IP address"};
  const tcp::endpoint endpoint(address, c.port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return Error{"cannot listen on " + c.host + ":" + std::to_string(c.port) + ": " + ec.message()};
  return a.local_endpoint().port();
}

void Server::run(bool stopOnSignals) {
  auto& impl = *impl_;
  if (stopOnSignals) watchSignals();
  impl.accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < std::max(1, impl.config.threads); ++i) {
    threads.emplace_back([&impl] { impl.ioc.run(); });
  }
  // The pending accept keeps the threads busy until the drain has closed the acceptor and the
  // last connection has gone.
  impl.ioc.run();
  for (auto& t : threads) t.join();
}

void Server::watchSignals() {
  auto& impl = *impl_;
  if (impl.signals) return;
  impl.signals.emplace(impl.ioc, SIGINT, SIGTERM);
  impl.signals->async_wait([&impl](beast::error_code ec, int) {
    if (!ec) impl.beginDrain();
  });
  // SIGHUP would end the process by default; here it reloads the certificate.
  impl.hangups.emplace(impl.ioc, SIGHUP);
  impl.awaitHangup();
}

void Server::stop() {
  asio::post(impl_->ioc, [impl = impl_.get()] { impl->beginDrain(); });
}

}  // namespace zaqora::http
