#include <filesystem>

#include "store/store.h"

namespace zaqora {

Result<std::unique_ptr<Store>> openStore(const std::string& dataDir, const std::string& database) {
  if (!database.empty()) return openPostgresStore(database);
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) return Error{"cannot make the data folder " + dataDir + ": " + ec.message()};
  return openSqliteStore(dataDir + "/zaqora.sqlite3");
}

}  // namespace zaqora
