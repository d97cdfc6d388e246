// A signed release served by the real zaqora-service over TLS, for tests that cannot start the
// service themselves: the Windows build's tests, which run under Wine. Publishes PACKAGE as
// VERSION for PLATFORM with `release publish`, optionally changes one byte of the stored copy
// after signing, prints one line of JSON and serves until its standard input closes:
//   {"endpoint": "https://localhost:<port>/updates/zaqpop/windows.json",
//    "public_key": "<base64 of the public-key file>", "ca": "<the test authority, PEM file>"}
//
//   zaq-release-fixture SERVICE PACKAGE VERSION PLATFORM [--tamper]
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/release_service.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6 || (argc == 6 && std::string(argv[5]) != "--tamper")) {
    std::cerr << "usage: zaq-release-fixture SERVICE PACKAGE VERSION PLATFORM [--tamper]\n";
    return 2;
  }
  const std::string platform = argv[4];
  try {
    zaq::testing::ReleaseService service(argv[1], "localhost");
    service.publish(argv[3], platform, argv[2]);
    if (argc == 6) service.tamper_with_package(platform);
    nlohmann::json ready = {{"endpoint", service.endpoint()},
                            {"public_key", service.public_key()},
                            {"ca", service.certificates().ca.string()}};
    std::cout << ready.dump() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
  } catch (const std::exception& error) {
    std::cerr << "zaq-release-fixture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
