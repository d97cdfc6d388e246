/*
 * Builds a TLS server context from a certificate file and a key file, and holds the one in use
 * behind a mutex. makeTlsContext reports a bad file or a mismatched pair as an error, so load only
 * publishes a context that passed its checks. Callers of current get a shared reference, which
 * keeps that context alive even after a later load swaps it.
 */
#include "http/tls.h"

#include <openssl/ssl.h>

namespace zaqora::http {

namespace ssl = boost::asio::ssl;

namespace {

// Forward secrecy and authenticated encryption only; TLS 1.3 suites are all of that kind.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

}  // namespace

Result<std::shared_ptr<TlsContext>> makeTlsContext(const std::string& certFile,
                                                   const std::string& keyFile) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                   ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                   ssl::context::single_dh_use);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  // Applies to TLS 1.2 and below; OpenSSL configures the TLS 1.3 suites through a separate call.
  SSL_CTX_set_cipher_list(ctx->native_handle(), kTls12Ciphers);
  SSL_CTX_set_options(ctx->native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
  boost::system::error_code ec;
  ctx->use_certificate_chain_file(certFile, ec);
  if (ec) return Error{"cannot use the certificate " + certFile + ": " + ec.message()};
  ctx->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) return Error{"cannot use the private key " + keyFile + ": " + ec.message()};
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    return Error{"the private key " + keyFile + " does not belong to the certificate " + certFile};
  }
  return ctx;
}

Status TlsHolder::load(const std::string& certFile, const std::string& keyFile) {
  auto made = makeTlsContext(certFile, keyFile);
  if (!made) return Error{made.error()};
  // The files are read before the lock is taken, so current waits only for the pointer swap.
  std::lock_guard lock(mutex_);
  current_ = std::move(made.value());
  return okStatus();
}

// Returns null until a load has succeeded.
std::shared_ptr<TlsContext> TlsHolder::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace zaqora::http
