// A level record written exactly as the front end's JSON.stringify writes it, field for field and
// byte for byte, so the two rule sets can be compared as text.
#pragma once

#include <string>

#include "rules/types.h"

namespace zaqora::rules {

std::string level_json(const LevelRecord& level);

}  // namespace zaqora::rules
