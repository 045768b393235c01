#include "damaged_copies.h"

#include <stdexcept>
#include <vector>

#include "jet/database.h"

namespace jet_test {

RowPlace first_row_place(const std::filesystem::path& file) {
  std::unique_ptr<jet::Database> db = jet::Database::open(file.string());
  const jet::Format& format = jet::Format::of(db->version());
  for (const jet::CatalogObject* table : db->tables()) {
    jet::TableDef def = db->table_def(*table);
    jet::RowCursor cursor = db->rows(def);
    if (!cursor.next()) continue;
    RowPlace place;
    place.page_size = format.page_size;
    place.slot_count_offset = format.data_row_count;
    place.slot_offset = format.data_row_table + 2u * cursor.id().row;
    place.page = cursor.id().page;
    place.row = cursor.id().row;
    place.tdef_page = table->tdef_page;
    return place;
  }
  throw std::runtime_error(file.string() + " has no table with rows");
}

void put_u16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes.at(at) = static_cast<uint8_t>(v);
  bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

uint16_t get_u16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

}  // namespace jet_test
