// The anonymous daily hello: a game id, a platform and whether the device is new.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sync.h"

namespace zaqora {

struct Hello {
  std::string game;
  std::string platform;  // windows, android or web
  bool isNew = false;
};

Result<Hello> parseHello(std::string_view body, const GameSet& games);

}  // namespace zaqora
