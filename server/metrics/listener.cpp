/*
 * Serves the metrics text over plain HTTP from one background thread. start opens the acceptor on
 * the caller's thread, queues the first accept and only then launches the thread, which runs the
 * handlers from there on. An accepted socket becomes a Session that alternates between reading a
 * request and answering it until an error or a request without keep-alive ends it. Sessions need
 * no locks among themselves, but render is called on this thread and must tolerate the rest of the
 * program running beside it.
 */
#include "metrics/listener.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

namespace zaqora::metrics {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

// Member order matters. Destruction runs from the bottom up, so the acceptor goes before the ioc
// it is built on, and the ioc, which drops pending handlers and the sessions they own, goes before
// the render those sessions refer to.
struct Listener::Impl {
  std::string host;
  unsigned short port;
  Render render;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  void accept();
};

namespace {

// One scrape per connection at a time; a short deadline on every read and write.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Listener::Render& render)
      : stream_(std::move(socket)), render_(render) {}

  void read() {
    // A Beast parser handles one message, so each request gets a fresh one. buffer_ is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    // A request that announces a body fails the read, which closes the connection.
    parser_->body_limit(0);
    stream_.expires_after(std::chrono::seconds(10));
    // The handler's self is what keeps the session alive while the read is pending.
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->answer();
                      });
  }

 private:
  void answer() {
    const auto& q = parser_->get();
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(q.version());
    res->set(bhttp::field::server, "zaqora-service");
    res->set(bhttp::field::cache_control, "no-store");
    const auto target = q.target();
    // Drops the query: "/metrics?x=1" gives "/metrics". Without a '?', find returns npos and
    // substr keeps the whole target.
    const auto path = target.substr(0, target.find('?'));
    if (path != "/metrics") {
      res->result(bhttp::status::not_found);
      res->set(bhttp::field::content_type, "text/plain; charset=utf-8");
      res->body() = "not found: the metrics are at /metrics\n";
    } else if (q.method() != bhttp::verb::get && q.method() != bhttp::verb::head) {
      res->result(bhttp::status::method_not_allowed);
      res->set(bhttp::field::allow, "GET, HEAD");
      res->set(bhttp::field::content_type, "text/plain; charset=utf-8");
      res->body() = "use GET\n";
    } else {
      res->result(bhttp::status::ok);
      res->set(bhttp::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      res->body() = render_();
    }
    res->keep_alive(q.keep_alive());
    res->prepare_payload();
    // Cleared only after prepare_payload has set Content-Length, so HEAD reports the length GET
    // would have, without the body.
    if (q.method() == bhttp::verb::head) res->body().clear();
    stream_.expires_after(std::chrono::seconds(10));
    // async_write works on *res after this function returns, so the handler holds res as well as
    // the session.
    bhttp::async_write(stream_, *res,
                       [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                         if (ec || !res->keep_alive()) return self->close();
                         self->read();
                       });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  const Listener::Render& render_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::empty_body>> parser_;
};

}  // namespace

void Listener::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor in the destructor ends the loop here; after another error the next
    // accept is still queued.
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) std::make_shared<Session>(std::move(socket), render)->read();
    accept();
  });
}

Listener::Listener(std::string host, unsigned short port, Render render)
    : impl_(std::make_unique<Impl>()) {
  impl_->host = std::move(host);
  impl_->port = port;
  impl_->render = std::move(render);
}

Listener::~Listener() {
  if (impl_->thread.joinable()) {
    // Posted so that the acceptor is closed on the thread that uses it. The raw pointer stays
    // valid because the join below comes before impl_ is destroyed.
    asio::post(impl_->ioc, [impl = impl_.get()] {
      beast::error_code ignored;
      impl->acceptor.close(ignored);
      impl->ioc.stop();
    });
    impl_->thread.join();
  }
}

Result<unsigned short> Listener::start() {
  beast::error_code ec;
  const auto address = asio::ip::make_address(impl_->host, ec);
  if (ec) return Error{"--metrics-listen: " + impl_->host + " is not an IP address"};
  const tcp::endpoint endpoint(address, impl_->port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec keeps the first failure for the
  // message.
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return Error{"cannot listen for metrics on " + impl_->host + ":" +
                 std::to_string(impl_->port) + ": " + ec.message()};
  }
  // With port 0 the system picks a free port, and this is where the real number is learnt.
  const auto port = a.local_endpoint().port();
  // Must come before the thread starts: run returns at once when the ioc has no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
  return port;
}

}  // namespace zaqora::metrics
