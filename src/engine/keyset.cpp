#include "engine/keyset.h"

#include "jet/database.h"

namespace engine {

Keyset::Keyset(std::unique_ptr<jet::Database> db, const jet::CatalogObject& table)
    : db_(std::move(db)), table_name_(table.name), def_(std::make_unique<jet::TableDef>(db_->table_def(table))) {
  scan_ = std::make_unique<jet::RowCursor>(db_->rows(*def_));
  reader_ = std::make_unique<jet::RowCursor>(db_->rows(*def_));
}

Keyset::~Keyset() = default;

size_t Keyset::fetch(size_t count) {
  jet::ReadScope scope(*db_);
  size_t added = 0;
  while (!complete_ && added < count) {
    if (!scan_->next()) {
      stop_fetching();  // nothing more to walk
      break;
    }
    keys_.push_back(scan_->id());
    ++added;
  }
  return added;
}

void Keyset::stop_fetching() {
  complete_ = true;
  scan_.reset();
}

bool Keyset::seek(size_t index) {
  if (index == current_) return current_live_;
  jet::ReadScope scope(*db_);
  current_ = index;
  current_live_ = index < keys_.size() && reader_->seek(keys_[index]);
  return current_live_;
}

void Keyset::reread() {
  db_->cache().revalidate();
  current_ = static_cast<size_t>(-1);
  current_live_ = false;
}

jet::Value Keyset::value(size_t column) {
  if (!current_live_ || column >= def_->columns.size()) return {};
  return reader_->value(column);
}

}  // namespace engine
