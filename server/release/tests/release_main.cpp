// zaqora-release: the release commands on their own, for building this folder by itself.
#include <string_view>
#include <vector>

#include "release/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return zaqora::release::runReleaseCommand(args);
}
