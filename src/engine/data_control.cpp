#include "engine/data_control.h"

#include "jet/database.h"
#include "jet/error.h"
#include "jet/names.h"

namespace engine {
namespace {

std::unique_ptr<Keyset> open_table(const std::string& path, const std::string& name) {
  if (path.empty()) throw jet::Error(jet::err::kFileNotFound, "No database file has been chosen.");
  auto db = jet::Database::open(path, jet::OpenMode::kReadOnly);
  const jet::CatalogObject& table = db->table(name);  // the catalog read at the open
  // Counting the first pages here makes a table that cannot be read there
  // fail the refresh, where the caller reports it, rather than while drawing;
  // the view counts the rest (Keyset::count_more).
  return std::make_unique<Keyset>(std::move(db), table);
}

}  // namespace

DataControl::DataControl() = default;
DataControl::~DataControl() = default;

void DataControl::Refresh() {
  std::unique_ptr<Keyset> fresh;
  if (!RecordSource.empty())
    fresh = jet::reporting_memory("reading the table " + jet::shown_name(RecordSource) + " of " + DatabaseName,
                                  [&] { return open_table(DatabaseName, RecordSource); });
  if (before_) before_();
  recordset_ = std::move(fresh);
  if (after_) after_();
}

void DataControl::Close() {
  if (before_) before_();
  recordset_.reset();
  if (after_) after_();
}

}  // namespace engine
