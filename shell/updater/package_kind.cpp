/*
 * Tells a ZIP archive, even an empty one, by its first four bytes.
 */
#include "updater/package.h"

namespace zaqpop::updater {

bool is_zip_archive(std::string_view package) {
  return package.starts_with(std::string_view("PK\x03\x04", 4)) ||
         package.starts_with(std::string_view("PK\x05\x06", 4));
}

}  // namespace zaqpop::updater
