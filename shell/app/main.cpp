// zaqpop, the desktop program: one window serving the compiled-in front end.
#include <cstdio>
#include <exception>

#include "app/product.h"
#include "core/step_log.h"
#include "platform/factory.h"

int main() {
  zaqpop::log_process_end();
  std::unique_ptr<zaqpop::Platform> platform;
  try {
    platform = zaqpop::make_platform();
  } catch (const std::exception& error) {
    // No platform exists yet to show a message, so the reason goes to standard error. data() can
    // serve as a C string here because the constant views a whole string literal.
    std::fprintf(stderr, "%s: %s\n", zaqpop::kStartFailure.data(), error.what());
    return 1;
  }
  zaqpop::AppParts parts;
  try {
    parts = zaqpop::product_parts();
  } catch (const std::exception& error) {
    // From here on the platform exists and can show the failure.
    zaqpop::report_start_failure(*platform, error.what());
    return 1;
  } catch (...) {
    zaqpop::report_start_failure(*platform, "an unknown error");
    return 1;
  }
  int status = zaqpop::run_app(*platform, std::move(parts));
  zaqpop::log_step("exit: status " + std::to_string(status));
  return status;
}
