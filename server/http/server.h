// The socket layer: HTTP/1.1 with keep-alive over Boost.Beast, TLS 1.2+ when a certificate is
// given, limits on every connection, and a graceful drain on stop. Each request is handed to the
// App and its answer written back; nothing else here knows what the service does.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/result.h"
#include "http/app.h"

namespace zaqora::http {

struct ServerConfig {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  std::string tlsCert;                           // PEM certificate chain; with tlsKey, turns TLS on
  std::string tlsKey;                            // PEM private key
  std::chrono::milliseconds readTimeout{15000};  // for a whole request, and between requests
  std::size_t maxConnections = 1024;
  std::size_t bodyLimit = 64 * 1024;
  std::size_t headerLimit = 16 * 1024;
  int threads = 4;
  std::chrono::milliseconds drainTimeout{10000};
};

class Server {
 public:
  Server(ServerConfig config, App& app, LogFn log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; returns the port (the one picked when 0 was asked for).
  Result<unsigned short> start();
  std::string scheme() const;
  // Serves until stop() or, when `stopOnSignals`, SIGINT/SIGTERM; then lets open requests finish,
  // closes idle connections and returns.
  void run(bool stopOnSignals);
  // Starts the drain; safe from any thread.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zaqora::http
