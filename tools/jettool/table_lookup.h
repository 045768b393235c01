// Finding the table a command names, with the errors a person expects when the
// name is no table or names an object jettool does not read.
#pragma once

#include <string_view>

#include "jet/database.h"

namespace jettool {

// The ordinary or system table called `name` (letter case ignored).
// No such object: error 3078; a query or linked table: error 3251.
const jet::CatalogObject& find_table(const jet::Database& db, std::string_view name);

}  // namespace jettool
