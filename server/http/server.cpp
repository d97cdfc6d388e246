/*
 * Accepts connections, reads HTTP requests over plain TCP or TLS, hands them to the App and writes
 * the answers, until a signal or stop() drains it. A connection goes from accept() through admit()
 * to a Session, which loops over read(), onHeader(), readBody(), onRead(), send() and
 * afterWrite(). Each socket has its own strand, so a session's fields need no lock; the acceptor
 * and the drain share another strand. Pending handlers hold the session by shared_ptr and so keep
 * it alive, and its destructor gives back its place in the limits. start() must succeed before
 * run() is called.
 */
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
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/connection_limits.h"
#include "http/file_sender.h"

namespace zaqora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Room in the read buffer beyond the header limit: a chunk line or a trailer longer than that is
// refused, so one client can never make the buffer grow without bound.
constexpr std::size_t kReadSlack = 8 * 1024;
// Well below kReadSlack, so a line only a little over this still fits the read buffer and reaches
// ChunkCheck.
constexpr std::size_t kMaxChunkExtension = 1024;

// RFC 9110's date form, always in GMT.
std::string httpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

void count(EdgeEvents* events, EdgeEvents::Counter EdgeEvents::*counter) {
  if (events) ++(events->*counter);
}

// Lets the server hold plain and TLS sessions, two instances of one template, in a single list for
// the drain.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void drain() = 0;
};

// Content-Length counts the body with its newline, 32 bytes, and has to change with the text.
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Retry-After: 1\r\nConnection: close\r\nContent-Length: 32\r\n\r\n"
    "too many connections; try again\n";

}  // namespace

// State shared by the accept loop, the sessions and the store threads. The counters and the flag
// that sessions share are atomic and the session list has a mutex; the accept backoff and the two
// timers are used only on `strand`.
struct Server::Impl {
  ServerConfig config;
  App& app;
  LogFn log;
  asio::io_context ioc;
  asio::strand<asio::io_context::executor_type> strand{asio::make_strand(ioc)};
  TlsHolder tls;
  tcp::acceptor acceptor{strand};
  ConnectionLimits limits;
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> refusing{0};
  std::atomic<bool> draining{false};
  std::mutex sessionsMutex;
  std::list<std::weak_ptr<SessionBase>> sessions;
  asio::steady_timer drainTimer{strand};
  asio::steady_timer acceptBackoff{strand};
  std::chrono::milliseconds backoff{0};
  std::uint64_t failedAccepts = 0;
  std::optional<asio::signal_set> signals;
  std::optional<asio::signal_set> hangups;
  asio::thread_pool storePool;
  std::atomic<std::size_t> storeCalls{0};  // waiting or running

  // `config` is the first member, so it is already filled when limits and storePool read it; `c`
  // has been moved from by then.
  Impl(ServerConfig c, App& a, LogFn l)
      : config(std::move(c)),
        app(a),
        log(std::move(l)),
        limits(config.maxConnections, config.maxPerAddress, config.loopbackReserve,
               config.maxPerNetwork),
        storePool(static_cast<std::size_t>(std::max(1, config.storeThreads))) {}
  // Store jobs use app, log and storeCalls, so they have to end before the members go. stop()
  // drops the jobs still queued; join() waits for those already running, however long they take.
  ~Impl() {
    storePool.stop();
    storePool.join();
  }

  void accept();
  void admit(tcp::socket socket);
  void refuse(tcp::socket socket);
  void beginDrain();
  void awaitHangup();
  // The list holds weak pointers, so it does not keep a connection open. Expired entries go at
  // each new connection, which keeps the list near the number of live ones.
  void track(const std::shared_ptr<SessionBase>& s) {
    std::lock_guard lock(sessionsMutex);
    sessions.remove_if([](const auto& w) { return w.expired(); });
    sessions.push_back(s);
  }
};

namespace {

// One connection and the requests on it, one after another. Nothing owns it for long but the
// handlers in flight: when the last one drops its pointer, the session is destroyed and the socket
// with it. After start(), its work runs on the stream's strand, apart from the store call.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Server::Impl& server, Stream stream, std::string limitKey, std::string networkKey,
          bool loopback, std::shared_ptr<TlsContext> tls = nullptr)
      : server_(server),
        tls_(std::move(tls)),
        stream_(std::move(stream)),
        limitKey_(std::move(limitKey)),
        networkKey_(std::move(networkKey)),
        loopback_(loopback),
        buffer_(server.config.headerLimit + kReadSlack) {
    ++server_.open;
  }
  ~Session() override {
    --server_.open;
    server_.limits.release(limitKey_, networkKey_, loopback_);
  }

  void start() {
    if constexpr (isTls) {
      // The handshake and the first request share one deadline.
      deadline_ = std::chrono::steady_clock::now() + server_.config.readTimeout;
      beast::get_lowest_layer(stream_).expires_at(deadline_);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->close();
                                self->read(/*afterHandshake=*/true);
                              });
    } else {
      read();
    }
  }

  // Called from the server's strand, so the check moves to the session's own. Only a connection
  // that has received nothing of a next request is cut; its read ends with operation_aborted and
  // readFailed() closes it. A busy one finishes, and send() turns its keep-alive off.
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
  using Parser = bhttp::request_parser<bhttp::string_body>;

  // A whole request (its header and its body, and on a new TLS connection the handshake before
  // them) must arrive within one read timeout: a client trickling each part in turn gets no more.
  void read(bool afterHandshake = false) {
    if (server_.draining) return close();
    // A Beast parser reads one message, so each request gets a new one. buffer_ stays, since it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.config.headerLimit));
    parser_->body_limit(server_.config.bodyLimit);
    // The parser keeps a reference to the callback, not a copy, so the callback is a member that
    // lives as long as the session.
    parser_->on_chunk_header(chunkCheck_);
    if (!afterHandshake) deadline_ = std::chrono::steady_clock::now() + server_.config.readTimeout;
    beast::get_lowest_layer(stream_).expires_at(deadline_);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
          self->onHeader(ec);
        });
  }

  // Returns true when the read failed and has been dealt with.
  bool readFailed(beast::error_code ec) {
    if (!ec) return false;
    if (ec == bhttp::error::body_limit) {
      count(server_.config.events, &EdgeEvents::requestsRefusedTooLarge);
      refuse(413, "request body too large");
    } else if (ec == bhttp::error::header_limit ||
               (ec == bhttp::error::buffer_overflow && !parser_->is_header_done())) {
      // A full buffer means too long a header only while the header is still being read; later, on
      // an overlong chunk line for instance, it falls through to 400.
      count(server_.config.events, &EdgeEvents::requestsRefusedTooLarge);
      refuse(431, "request header too large");
    } else if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
               ec == asio::error::operation_aborted || ec == asio::error::eof ||
               ec == asio::error::connection_reset) {
      close();
    } else {
      count(server_.config.events, &EdgeEvents::requestsRefusedMalformed);
      refuse(400, "bad request");
    }
    return true;
  }

  void onHeader(beast::error_code ec) {
    if (readFailed(ec)) return;
    busy_ = true;
    const auto& h = parser_->get();
    // A length and a transfer coding together make the body's end ambiguous (the classic way to
    // smuggle a second request past a proxy); a coding other than chunked cannot be read.
    const bool hasLength = h.find(bhttp::field::content_length) != h.end();
    const bool hasCoding = h.find(bhttp::field::transfer_encoding) != h.end();
    if (hasCoding && (hasLength || !parser_->chunked())) {
      count(server_.config.events, &EdgeEvents::requestsRefusedMalformed);
      return refuse(400, "bad request: Transfer-Encoding must be chunked alone");
    }
    const auto expect = h[bhttp::field::expect];
    if (!expect.empty()) {
      if (!beast::iequals(expect, "100-continue")) return refuse(417, "expectation failed");
      // An announced length over the limit is refused before the client sends the body, which is
      // what it waits to learn.
      const auto length = parser_->content_length();
      if (length && *length > server_.config.bodyLimit) {
        count(server_.config.events, &EdgeEvents::requestsRefusedTooLarge);
        return refuse(413, "request body too large");
      }
      if (h.version() >= 11 && !parser_->is_done()) {
        auto go = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                       11);
        beast::get_lowest_layer(stream_).expires_after(server_.config.writeTimeout);
        return bhttp::async_write(
            stream_, *go, [self = this->shared_from_this(), go](beast::error_code e, std::size_t) {
              if (e) return self->close();
              self->readBody();
            });
      }
    }
    readBody();
  }

  void readBody() {
    beast::get_lowest_layer(stream_).expires_at(deadline_);
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  // Copies the parsed message into the App's Request, works out who sent it, and then answers here
  // or through the store's threads. Header names become lower case, so one key finds a field
  // however the client wrote it.
  void onRead(beast::error_code ec) {
    if (readFailed(ec)) return;
    busy_ = true;
    const auto started = std::chrono::steady_clock::now();
    auto message = parser_->release();
    auto q = std::make_shared<Request>();
    q->method = std::string(message.method_string());
    q->target = std::string(message.target());
    for (const auto& field : message) {
      std::string name(field.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto& slot = q->headers[name];
      // Repeated fields (X-Forwarded-For from several proxies) read as one list.
      slot = slot.empty() ? std::string(field.value()) : slot + ", " + std::string(field.value());
    }
    q->body = std::move(message.body());
    beast::error_code addressError;
    // This fails when the peer has already gone. The request then counts as not coming from a
    // trusted proxy, and its peer is not filled in.
    const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(addressError);
    bool fromTrustedProxy = false;
    if (!addressError) {
      const auto& proxies = server_.config.trustedProxies;
      fromTrustedProxy = proxies.trusts(plainAddress(remote.address()));
      q->peer = proxies.client(remote.address(), q->header("x-forwarded-for")).to_string();
    }
    // A request id is taken only from a proxy we trust to send its own, and only when told to;
    // everyone else gets one of ours.
    requestId_ = requestIdFor(q->header("x-request-id"),
                              fromTrustedProxy && server_.config.trustRequestId);
    const bool keepAlive = message.keep_alive();
    const unsigned version = message.version();
    // Requests that need no store are answered at once on this I/O thread, where a slow handler
    // would hold up other connections.
    if (!server_.app.usesStore(*q)) {
      return send(answer(*q), version, keepAlive, q->method, q->target, started);
    }
    onStore(std::move(q), version, keepAlive, started);
  }

  Response answer(const Request& q) { return answerWith(server_, q); }

  // Static, and given the server, because a store thread may still be in it after the session has
  // gone. A std::exception becomes a 500 here; leaving a store thread, it would end the process.
  static Response answerWith(Server::Impl& server, const Request& q) {
    try {
      return server.app.handle(q);
    } catch (const std::exception& e) {
      server.log(std::string("handler failed: ") + e.what());
      return Response{500, {{"Content-Type", "text/plain"}}, "internal error\n"};
    }
  }

  static Response unavailable(std::string_view text) {
    Response r{503, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text) + "\n"};
    r.set("Retry-After", "1");
    r.set("Cache-Control", "no-store");
    return r;
  }

  // The store may be slow or hung: the call runs on the store's own threads, at most so many wait,
  // and the client is answered 503 when the store has not answered in time.
  void onStore(std::shared_ptr<Request> q, unsigned version, bool keepAlive,
               std::chrono::steady_clock::time_point started) {
    // With 4 threads and a queue of 16 the cap is 20: the 21st call sees 20 from fetch_add(),
    // takes its count back and is refused.
    const auto cap = static_cast<std::size_t>(std::max(1, server_.config.storeThreads)) +
                     server_.config.storeQueue;
    if (server_.storeCalls.fetch_add(1) >= cap) {
      --server_.storeCalls;
      count(server_.config.events, &EdgeEvents::storeQueueFull);
      return send(unavailable("the service is busy; try again shortly"), version, false,
                  q->method, q->target, started);
    }
    // Whichever of the timer and the finished store call sets this first sends the answer; the
    // other finds it set and does nothing. It is atomic because the store thread reads it too.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto timer = std::make_shared<asio::steady_timer>(stream_.get_executor());
    timer->expires_after(server_.app.isReadiness(*q) ? server_.config.readyDeadline
                                                     : server_.config.storeDeadline);
    timer->async_wait([self = this->shared_from_this(), done, q, version, keepAlive,
                       started](beast::error_code ec) {
      if (ec || done->exchange(true)) return;
      count(self->server_.config.events, &EdgeEvents::storeDeadlineMissed);
      self->server_.log("store: no answer within the deadline for " + loggedPath(q->target));
      self->send(unavailable("the service cannot answer this right now"), version, keepAlive,
                 q->method, q->target, started);
    });
    // The job holds only a weak pointer, so a hung store call does not keep a connection that has
    // been answered and closed.
    std::weak_ptr<Session> weak = this->shared_from_this();
    asio::post(server_.storePool, [weak, done, timer, q, version, keepAlive, started,
                                   &server = server_] {
      auto r = std::make_shared<Response>();
      // A job whose deadline passed while it was queued skips the store.
      if (!done->load()) *r = answerWith(server, *q);
      // Lowered when the call is over, not at the deadline, so calls stuck in the store keep
      // counting towards the cap, and once it is reached later requests are refused at once. run()
      // watches the same count.
      --server.storeCalls;
      auto self = weak.lock();
      if (!self) return;
      asio::post(self->stream_.get_executor(), [self, done, timer, q, r, version, keepAlive,
                                                started] {
        if (done->exchange(true)) return;
        timer->cancel();
        self->send(std::move(*r), version, keepAlive, q->method, q->target, started);
      });
    });
  }

  // Answers a request that was not read to its end, so where the next one starts in the stream is
  // not known and the connection closes after the answer. The method and target are logged as "-"
  // until the header is complete.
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

  struct Outcome {
    beast::error_code ec;
    std::uint64_t sent = 0;              // bytes written, the header's included
    std::optional<std::uint64_t> length;  // the body's length
  };

  // Picks one of three ways to write the answer: bytes shared with the cache, an open file, or the
  // response's own string, in that order. Each ends by calling logLine once and then afterWrite().
  void send(Response r, unsigned version, bool keepAlive, const std::string& method,
            const std::string& target, std::chrono::steady_clock::time_point started) {
    keepAlive = keepAlive && !server_.draining;
    const auto status = r.status;
    // Runs when the write has ended, by which time the request may be gone, so method and target
    // are copied in. `this` stays valid because the write's handler holds the session.
    auto logLine = [this, status, method = loggedMethod(method), target, started](
                       const Outcome& o) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      const auto path = loggedPath(target);
      std::string cut;
      if (o.ec) {
        count(server_.config.events, &EdgeEvents::writesCut);
        cut = "cut after " + std::to_string(o.sent) + " bytes";
        if (o.length) cut += " (body " + std::to_string(*o.length) + ")";
        cut += ": " + o.ec.message();
      }
      // With hooks, the exchange is reported to them, and only a cut one is written to the log as
      // well.
      if (server_.config.hooks) {
        const auto route = metrics::routeOf(std::string_view(target).substr(0, target.find('?')));
        server_.config.hooks->exchanged(Exchange{method, path, route, status, took.count(),
                                                 static_cast<std::size_t>(o.sent), requestId_,
                                                 bool(o.ec)});
        if (o.ec) server_.log(method + " " + path + " " + std::to_string(status) + " " + cut);
        return;
      }
      char text[64];
      std::snprintf(text, sizeof text, " %d %.1fms", status, took.count() * 1000);
      server_.log(method + " " + path + text + (cut.empty() ? "" : " " + cut));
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
      // An aliasing pointer: it points at the message but owns the whole Held, so the bytes last
      // until the write is over. A span body does not own what it shows.
      auto res = std::shared_ptr<bhttp::response<bhttp::span_body<const char>>>(held, &held->message);
      return write(std::move(res), r, keepAlive, logLine);
    }
    if (r.file) return sendFile(r.file, r, version, keepAlive, logLine);
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(r.status), version);
    res->body() = std::move(r.body);
    write(std::move(res), r, keepAlive, logLine);
  }

  template <class Message, class LogLine>
  void write(std::shared_ptr<Message> res, const Response& r, bool keepAlive, LogLine logLine) {
    // The server's own fields come after the handler's, and set() replaces a field of the same
    // name, so the handler cannot override them.
    for (const auto& [name, value] : r.headers) res->set(name, value);
    res->set(bhttp::field::server, "zaqora-service");
    res->set("X-Request-Id", requestId_);
    res->set(bhttp::field::date, httpDate());
    res->keep_alive(keepAlive);
    res->prepare_payload();
    const auto code = static_cast<int>(res->result_int());
    // prepare_payload() gives an empty body a Content-Length of 0. These statuses have no body,
    // and on a 304 the 0 would be taken for the size of the file.
    if (code == 204 || code == 304 || code / 100 == 1) res->erase(bhttp::field::content_length);
    // The serializer refers to *res and does not copy it, so both pointers travel through
    // writeSome().
    auto sr = std::make_shared<bhttp::response_serializer<typename Message::body_type>>(*res);
    auto outcome = std::make_shared<Outcome>();
    if (const auto n = res->payload_size()) outcome->length = *n;
    writeSome(res, sr, r.headOnly, keepAlive, outcome, std::move(logLine));
  }

  // Writes piece by piece, each piece within the write timeout: a slow reader may take as long
  // as it needs as long as it keeps reading.
  template <class Message, class Serializer, class LogLine>
  void writeSome(std::shared_ptr<Message> res, std::shared_ptr<Serializer> sr, bool headOnly,
                 bool keepAlive, std::shared_ptr<Outcome> outcome, LogLine logLine) {
    beast::get_lowest_layer(stream_).expires_after(server_.config.writeTimeout);
    auto next = [self = this->shared_from_this(), res, sr, headOnly, keepAlive, outcome,
                 logLine](beast::error_code ec, std::size_t n) {
      outcome->sent += n;
      // A header-only answer is over after its header, though Content-Length still gives the size
      // of the body left out.
      const bool finished = headOnly ? sr->is_header_done() : sr->is_done();
      if (ec || finished) {
        outcome->ec = ec;
        // The log line reads requestId_, which the next request overwrites, so it comes before
        // afterWrite().
        logLine(*outcome);
        return self->afterWrite(ec, keepAlive);
      }
      self->writeSome(res, sr, headOnly, keepAlive, outcome, logLine);
    };
    if (headOnly) {
      bhttp::async_write_header(stream_, *sr, std::move(next));
    } else {
      bhttp::async_write_some(stream_, *sr, std::move(next));
    }
  }

  // Only the header is a Beast message here; the bytes come from the file through FileSender. The
  // length is set by hand because the empty body has none to derive it from.
  template <class LogLine>
  void sendFile(std::shared_ptr<const OpenFile> file, const Response& r, unsigned version,
                bool keepAlive, LogLine logLine) {
    auto res = std::make_shared<bhttp::response<bhttp::empty_body>>(
        static_cast<bhttp::status>(r.status), version);
    for (const auto& [name, value] : r.headers) res->set(name, value);
    res->set(bhttp::field::server, "zaqora-service");
    res->set("X-Request-Id", requestId_);
    res->set(bhttp::field::date, httpDate());
    res->keep_alive(keepAlive);
    res->content_length(r.bodyLength);
    const std::uint64_t length = r.headOnly ? 0 : r.bodyLength;
    // The connection is let go once the client has taken nothing for the write timeout.
    auto sender = std::make_shared<FileSender<Stream>>(
        stream_, std::move(file), r.bodyOffset, length, server_.config.writeTimeout,
        [self = this->shared_from_this(), keepAlive, logLine, length](beast::error_code ec,
                                                                      std::uint64_t bytes) {
          logLine(Outcome{ec, bytes, length});
          self->afterWrite(ec, keepAlive);
        });
    sender->start(std::move(res));
  }

  // After the first request this is the only way back to read(), so a connection does not work on
  // two requests at once.
  void afterWrite(beast::error_code ec, bool keepAlive) {
    busy_ = false;
    if (ec || !keepAlive) return close();
    read();
  }

  // TLS sends its closing message first, with two seconds for the exchange before the socket is
  // shut; the handler holds the session until then. Plain HTTP closes at once.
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

  // A chunk line's extensions are read whole before they can be judged; the read buffer's cap
  // bounds that, and anything past a short line is refused.
  struct ChunkCheck {
    void operator()(std::uint64_t, beast::string_view extensions, beast::error_code& ec) const {
      if (extensions.size() > kMaxChunkExtension) ec = bhttp::error::bad_chunk_extension;
    }
  };

  Server::Impl& server_;
  std::shared_ptr<TlsContext> tls_;  // kept for the connection's life; a reload makes a new one
  Stream stream_;
  std::string requestId_;
  std::chrono::steady_clock::time_point deadline_;  // for the request being read
  std::string limitKey_;
  std::string networkKey_;
  bool loopback_;
  beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> chunkCheck_ =
      ChunkCheck{};
  // True from a complete header, or a refusal, until the answer has been written; drain() reads
  // it.
  bool busy_ = false;
};

}  // namespace

// Keeps one accept waiting and starts the next from its handler. The handler runs on `strand`, and
// the new socket gets a strand of its own.
void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    // Not accepting again here is what lets the io_context run out of work after a drain.
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, or the like: trying again at once only spins. Wait, doubling up to
      // a second, and say so once per burst.
      count(config.events, &EdgeEvents::acceptFailures);
      if (failedAccepts++ == 0) log("accept failed: " + ec.message() + "; backing off");
      // The waits run 10, 20, 40 and so on to 640 ms, then 1000, since 1280 is cut to the limit.
      backoff = std::min(std::chrono::milliseconds(1000),
                         std::max(std::chrono::milliseconds(10), backoff * 2));
      acceptBackoff.expires_after(backoff);
      acceptBackoff.async_wait([this](beast::error_code e) {
        if (!e && !draining) accept();
      });
      return;
    }
    if (failedAccepts > 0) {
      log("accept works again after " + std::to_string(failedAccepts) + " failures");
      failedAccepts = 0;
      backoff = std::chrono::milliseconds(0);
    }
    if (draining) {
      // Accepted just before the drain closed the acceptor. The accept() below then fails and ends
      // at the check at the top.
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      admit(std::move(socket));
    }
    accept();
  });
}

// Takes a place in the limits before making the session, whose destructor returns it under the
// same keys. A refused connection gets no session, and nothing is released for it.
void Server::Impl::admit(tcp::socket socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return;
  const auto address = plainAddress(peer.address());
  // A trusted proxy speaks for many clients; only the overall cap applies to it.
  const bool proxy = config.trustedProxies.trusts(address);
  const auto key = proxy ? std::string() : limitKey(address);
  const auto network = proxy ? std::string() : networkKey(address);
  const bool loopback = address.is_loopback();
  switch (limits.admit(key, network, loopback)) {
    case ConnectionLimits::Admission::Full:
      count(config.events, &EdgeEvents::connectionsRefusedFull);
      if (config.hooks) config.hooks->refusedConnection();
      return refuse(std::move(socket));
    case ConnectionLimits::Admission::AddressFull:
      count(config.events, &EdgeEvents::connectionsRefusedPerAddress);
      return refuse(std::move(socket));
    case ConnectionLimits::Admission::Admitted:
      break;
  }
  // Asked for at each connection, so a reloaded certificate applies from the next one on; sessions
  // already open keep theirs.
  if (auto ctx = tls.current()) {
    auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
        *this, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *ctx), key, network,
        loopback, ctx);
    track(s);
    s->start();
  } else {
    auto s = std::make_shared<Session<beast::tcp_stream>>(
        *this, beast::tcp_stream(std::move(socket)), key, network, loopback);
    track(s);
    s->start();
  }
}

// A connection past a limit: on plain HTTP, what arrives within a moment is read and answered
// 503 with Retry-After, so the client knows to come back; over TLS, or when many are being
// refused at once, it is closed.
void Server::Impl::refuse(tcp::socket socket) {
  constexpr std::size_t kMaxRefusing = 64;
  // With TLS the || stops before fetch_add(), so only plain HTTP has raised the count and has to
  // lower it.
  if (tls || refusing.fetch_add(1) >= kMaxRefusing) {
    if (!tls) --refusing;
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  struct Refusal {
    beast::tcp_stream stream;
    asio::steady_timer wait;
    std::array<char, 2048> scratch{};
    std::atomic<std::size_t>& refusing;
    Refusal(tcp::socket s, std::atomic<std::size_t>& r)
        : stream(std::move(s)), wait(stream.get_executor()), refusing(r) {}
    ~Refusal() { --refusing; }
  };
  auto r = std::make_shared<Refusal>(std::move(socket), refusing);
  // A client that sends nothing within the moment still gets the answer: the wait only ends the
  // read (the stream's own timeout would close the socket before the answer could go out).
  r->wait.expires_after(std::chrono::milliseconds(500));
  r->wait.async_wait([r](beast::error_code ec) {
    if (ec) return;
    beast::error_code ignored;
    r->stream.socket().cancel(ignored);
  });
  // One read of up to 2048 bytes, thrown away: closing a socket with unread input can reset the
  // connection and lose the answer on its way.
  r->stream.async_read_some(asio::buffer(r->scratch), [r](beast::error_code ec, std::size_t) {
    r->wait.cancel();
    // An aborted read is the wait's own doing and still gets the answer; other errors mean the
    // connection is of no more use.
    if (ec && ec != asio::error::operation_aborted) return;
    r->stream.expires_after(std::chrono::seconds(1));
    asio::async_write(r->stream, asio::buffer(kBusyAnswer.data(), kBusyAnswer.size()),
                      [r](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        r->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                        r->stream.close();
                      });
  });
}

// Runs on `strand` and does its work once: later calls return at the exchange. It stops accepting,
// closes idle sessions, and then waits for the rest up to drainTimeout.
void Server::Impl::beginDrain() {
  if (draining.exchange(true)) return;
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptBackoff.cancel();
  // Collected first so that drain() is called without sessionsMutex; the strong pointers keep the
  // sessions alive meanwhile.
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
  // A pending signal wait counts as work and would keep run() from returning.
  if (signals) signals->cancel();
  if (hangups) hangups->cancel();
  // Stop waiting on the timer as soon as the last connection has gone.
  struct Poll {
    Impl* impl;
    std::shared_ptr<asio::steady_timer> timer;
    void operator()(beast::error_code) const {
      if (impl->limits.open() == 0 && impl->refusing == 0) {
        impl->drainTimer.cancel();
        return;
      }
      // The handler is a copy of Poll, and the shared timer lives as long as one of the copies
      // does.
      timer->expires_after(std::chrono::milliseconds(20));
      timer->async_wait(*this);
    }
  };
  auto timer = std::make_shared<asio::steady_timer>(strand);
  Poll{this, timer}(beast::error_code{});
}

// One wait serves one signal, so the handler calls this again. A wait that ends in an error, as
// when beginDrain() cancels it, ends the chain.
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

// Binds and listens, but takes no connection until run(). The port returned is the one bound,
// which matters when config.port is 0 and the system picks one.
Result<unsigned short> Server::start() {
  auto& c = impl_->config;
  if (c.tlsCert.empty() != c.tlsKey.empty()) {
    return Error{"--tls-cert and --tls-key go together"};
  }
  // Loaded before the socket is opened, so a certificate that does not load leaves no port bound.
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

// Blocks until the drain is over. False means store calls were still running a second later; ~Impl
// joins their threads, so destroying the server then waits for them.
bool Server::run(bool stopOnSignals) {
  auto& impl = *impl_;
  if (stopOnSignals) watchSignals();
  asio::post(impl.strand, [&impl] { impl.accept(); });
  std::vector<std::thread> threads;
  // The calling thread is one of the threads: with config.threads at 4, three are started here.
  for (int i = 1; i < std::max(1, impl.config.threads); ++i) {
    threads.emplace_back([&impl] { impl.ioc.run(); });
  }
  // The pending accept keeps the threads busy until the drain has closed the acceptor and the
  // last connection has gone.
  impl.ioc.run();
  for (auto& t : threads) t.join();
  // Store calls that are still running wait on the store; give them a moment, no more.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (impl.storeCalls > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (impl.storeCalls > 0) {
    impl.log("stopping with " + std::to_string(impl.storeCalls.load()) +
             " store calls still waiting on the store");
    return false;
  }
  return true;
}

void Server::watchSignals() {
  auto& impl = *impl_;
  if (impl.signals) return;
  impl.signals.emplace(impl.ioc, SIGINT, SIGTERM);
  impl.signals->async_wait([&impl](beast::error_code ec, int) {
    if (ec) return;
    impl.log("stopping: finishing open requests (at most " +
             std::to_string(impl.config.drainTimeout.count()) + " ms)");
    asio::post(impl.strand, [&impl] { impl.beginDrain(); });
  });
  // SIGHUP would end the process by default; here it reloads the certificate.
  impl.hangups.emplace(impl.ioc, SIGHUP);
  impl.awaitHangup();
}

// Only posts, so it returns before the drain has begun. The drain starts once run() is working the
// queue, and the server must live until then.
void Server::stop() {
  asio::post(impl_->strand, [impl = impl_.get()] { impl->beginDrain(); });
}

}  // namespace zaqora::http
