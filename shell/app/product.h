// The parts of the shipped program: the compiled-in table and icons, the configured origins,
// the plug-ins this build carries and the system's address opener.
#pragma once

#include "app/app.h"

namespace zaqpop {

AppParts product_parts();

}  // namespace zaqpop
