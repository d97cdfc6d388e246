// The program's self-test for a real Windows PC: with ZAQPOP_SELF_TEST=<file> in the environment
// the program opens its window, loads the index document from its table, makes one round trip
// through the bridge, writes one line per step to the file, then "self-test passed" or
// "self-test failed: <step>", and ends with 0 or 1. A start-up failure is written there instead of
// being shown in a message box.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace zaqpop::windows {

class SelfTest {
 public:
  // Reads ZAQPOP_SELF_TEST; inactive when it is not set.
  SelfTest();
  ~SelfTest();
  SelfTest(const SelfTest&) = delete;
  SelfTest& operator=(const SelfTest&) = delete;

  bool active() const { return file_ != nullptr; }
  // One line; written at once, so a crash keeps what came before.
  void step(const std::string& line);
  // The last line, then the process ends with 0 or 1.
  [[noreturn]] void pass();
  [[noreturn]] void fail(const std::string& step);

 private:
  std::FILE* file_ = nullptr;
};

// The script the self-test runs in the page: one call through the bridge, whose answer (a
// refusal of an unknown command is an answer too) it posts back as {"selfTest": "<outcome>"}.
std::string self_test_bridge_script();

}  // namespace zaqpop::windows
