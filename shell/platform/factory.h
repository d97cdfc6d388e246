// The one place the program gets its platform from. Each backend's folder implements these two
// functions and the build links exactly one backend (see CMakeLists.txt).
#pragma once

#include <memory>

#include "core/opener.h"
#include "platform/platform.h"

namespace zaqpop {

// The window system with its embedded web view.
std::unique_ptr<Platform> make_platform();

// The system's handler for outside addresses and for showing a file in its folder.
std::shared_ptr<Launcher> make_launcher();

}  // namespace zaqpop
