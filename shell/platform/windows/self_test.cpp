/*
 * Writes the self-test's progress to the file that ZAQPOP_SELF_TEST names and ends the process
 * with the verdict. Without an open file step() does nothing, yet pass() and fail() still end the
 * process. The page script reports its outcome as a web message.
 */
#include "platform/windows/self_test.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "core/bridge_script.h"

namespace zaqpop::windows {

SelfTest::SelfTest() {
  const wchar_t* target = _wgetenv(L"ZAQPOP_SELF_TEST");
  if (!target || !*target) return;
  // Empties an existing file. If the open fails, file_ stays null and the test is inactive.
  file_ = _wfopen(target, L"wb");
}

SelfTest::~SelfTest() {
  if (file_) std::fclose(file_);
}

void SelfTest::step(const std::string& line) {
  if (!file_) return;
  std::fprintf(file_, "%s\n", line.c_str());
  std::fflush(file_);
}

void SelfTest::pass() {
  step("self-test passed");
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // ExitProcess does not unwind the stack, so ~SelfTest would not run; hence the fclose above.
  ExitProcess(0);
}

void SelfTest::fail(const std::string& failed_step) {
  step("self-test failed: " + failed_step);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  ExitProcess(1);
}

std::string self_test_bridge_script() {
  return std::string("(() => {\n"
                     "  const post = (outcome) => window.chrome.webview.postMessage({ selfTest: outcome });\n"
                     "  const bridge = window.") +
         std::string(kBridgeObjectName) +
         ";\n"
         "  if (!bridge) { post('no bridge object in the page'); return; }\n"
         "  bridge.invoke('zaqpop-self-test', {}).then(\n"
         "    () => post('answered'),\n"
         "    (error) => post(typeof error === 'string' && error.length > 0 ? 'answered' : 'no answer'));\n"
         "})();";
}

}  // namespace zaqpop::windows
