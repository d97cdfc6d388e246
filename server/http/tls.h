// The TLS side of the public listener: a server context made from a certificate chain and a key,
// and the one in use, which a reload replaces for new connections only.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"

namespace zaqora::http {

using TlsContext = boost::asio::ssl::context;

// TLS 1.2 or later, the chain and the key read from PEM files and checked to belong together.
Result<std::shared_ptr<TlsContext>> makeTlsContext(const std::string& certFile,
                                                   const std::string& keyFile);

class TlsHolder {
 public:
  // Makes a context from the files; on success it is used for every new connection, on failure
  // the one in use stays.
  Status load(const std::string& certFile, const std::string& keyFile);
  std::shared_ptr<TlsContext> current() const;
  explicit operator bool() const { return current() != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<TlsContext> current_;
};

}  // namespace zaqora::http
