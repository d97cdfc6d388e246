#include "store/store.h"

namespace zaqora {

Result<std::unique_ptr<Store>> openStore(const std::string& dataDir, const std::string& database) {
  if (!database.empty()) return openPostgresStore(database);
  return openSqliteStore(dataDir + "/zaqora.sqlite3");
}

}  // namespace zaqora
