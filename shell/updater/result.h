// The updater answers its steps with the shared value-or-failure type.
#pragma once

#include "result/result.h"

namespace zaqpop::updater {

using zaq::Done;
using zaq::Failure;
using zaq::Result;
using zaq::Status;
using zaq::success;

}  // namespace zaqpop::updater
