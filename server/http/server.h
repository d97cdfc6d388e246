// The socket layer: HTTP/1.1 with keep-alive over Boost.Beast, TLS 1.2+ when a certificate is
// given, limits on every connection and every client address, and a graceful drain on stop. Each
// request is handed to the App and its answer written back; requests that reach the store run on
// a pool of their own, so a slow database never holds up the sockets. Nothing else here knows
// what the service does.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/result.h"
#include "http/app.h"
#include "http/log.h"
#include "http/client_address.h"
#include "http/edge_events.h"

namespace zaqora::http {

// What the socket layer reports besides its answers: every exchange once its answer is written,
// and connections turned away at the door. Without hooks each exchange is one plain log line.
class ServerHooks {
 public:
  virtual ~ServerHooks() = default;
  virtual void exchanged(const Exchange& exchange) = 0;
  virtual void refusedConnection() = 0;
};

struct ServerConfig {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  std::string tlsCert;                           // PEM certificate chain; with tlsKey, turns TLS on
  std::string tlsKey;                            // PEM private key
  // For a whole request from when it is awaited (a TLS handshake, header and body together).
  std::chrono::milliseconds readTimeout{15000};
  std::chrono::milliseconds writeTimeout{15000};  // without any progress while answering
  std::size_t maxConnections = 1024;
  std::size_t maxPerAddress = 64;   // connections of one client address (IPv6: its /64)
  std::size_t maxPerNetwork = 256;  // connections of one IPv6 /48, whichever /64s they come from
  std::size_t loopbackReserve = 8;  // slots of maxConnections only loopback peers may take
  TrustedProxies trustedProxies;    // peers whose X-Forwarded-For names the client
  // Whether a trusted proxy's X-Request-Id is taken over. Off: nginx, for one, passes a client's
  // own header on unless told otherwise, so only a proxy set to send its own id may be trusted.
  bool trustRequestId = false;
  std::size_t bodyLimit = 64 * 1024;
  std::size_t headerLimit = 16 * 1024;
  int threads = 4;
  int storeThreads = 4;          // threads that run store calls
  std::size_t storeQueue = 256;  // store calls waiting for a thread at most; then 503
  std::chrono::milliseconds storeDeadline{8000};  // a store call's answer; then 503
  std::chrono::milliseconds readyDeadline{2000};  // /readyz's store check; then 503
  std::chrono::milliseconds drainTimeout{10000};
  ServerHooks* hooks = nullptr;  // outlives the server
  EdgeEvents* events = nullptr;  // counted refusals, when someone wants them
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
  // From now on SIGINT/SIGTERM start the drain and SIGHUP reloads the certificate; call before
  // saying the service is ready, so a signal sent on that word is handled.
  void watchSignals();
  // Serves until stop() or, when `stopOnSignals`, SIGINT/SIGTERM; then lets open requests finish,
  // closes idle connections and returns within the drain timeout (and a second more). Returns
  // false when store calls were still waiting on the store then: the caller should end the
  // process without waiting for them.
  bool run(bool stopOnSignals);
  // Starts the drain; safe from any thread.
  void stop();
  // Reads the certificate and key files again for new connections; a pair that fails keeps the
  // one in use. With stopOnSignals, SIGHUP does this and logs the outcome.
  Status reloadTls();
  std::size_t openConnections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zaqora::http
