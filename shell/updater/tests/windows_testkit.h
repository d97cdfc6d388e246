// What the Windows build's tests under Wine share: the values the Linux side hands over through
// the environment, and the test authority made a trusted root of the Wine prefix, as a
// publisher's own would be through Windows' certificate settings.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zaqpop::updater::windows_testkit {

inline std::string environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Adds the DER certificate in `path` to the machine's trusted roots; the system's error code
// when it cannot.
inline DWORD trust_root(const std::string& path) {
  std::string der = file_text(path);
  if (der.empty()) return ERROR_FILE_NOT_FOUND;
  HCERTSTORE roots =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!roots) return GetLastError();
  BOOL added = CertAddEncodedCertificateToStore(
      roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  DWORD error = added ? ERROR_SUCCESS : GetLastError();
  CertCloseStore(roots, 0);
  return error;
}

}  // namespace zaqpop::updater::windows_testkit
