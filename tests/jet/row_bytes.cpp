/*
 * Turns a row id or a column into file offsets inside an in-memory copy of a database file, so
 * that bytes can be patched there. Replacing in a row first finds its bounds through the page's
 * slot table. Offsets that do not fit and ambiguous matches throw rather than let the wrong bytes
 * change.
 */
#include "row_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace jet_test {

namespace {

uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// Slot 0x4F80, for instance, gives offset 0x0F80, 3968 within the page.
constexpr uint16_t kOffsetMask = 0x1FFF;  // the flags live in the top bits of a slot

}  // namespace

RowBytes row_bytes(const std::vector<uint8_t>& file, const jet::Format& format, jet::RowId id) {
  const size_t page = size_t{id.page} * format.page_size;
  const size_t slot = page + format.data_row_table + 2u * id.row;
  RowBytes row;
  row.begin = page + (u16_at(file, slot) & kOffsetMask);
  // Rows fill the page from its end downwards, so a row ends where the one before it begins, and
  // row 0 at the page end.
  row.end = id.row == 0 ? page + format.page_size : page + (u16_at(file, slot - 2) & kOffsetMask);
  if (row.begin > row.end || row.end > file.size()) throw std::runtime_error("a row outside its page");
  return row;
}

bool replace_in_row(std::vector<uint8_t>& file, const jet::Format& format, jet::RowId id, std::string_view from,
                    std::string_view to) {
  if (from.size() != to.size()) throw std::logic_error("a patch must keep the length");
  const RowBytes row = row_bytes(file, format, id);
  const std::string stored(file.begin() + static_cast<ptrdiff_t>(row.begin),
                           file.begin() + static_cast<ptrdiff_t>(row.end));
  const size_t at = stored.find(from);
  if (at == std::string::npos) return false;
  // Searching from at + 1 also catches an overlapping second match, such as "aa" in "aaa".
  if (stored.find(from, at + 1) != std::string::npos) throw std::runtime_error("the row holds the bytes twice");
  std::copy(to.begin(), to.end(), file.begin() + static_cast<ptrdiff_t>(row.begin + at));
  return true;
}

size_t column_descriptor_at(const std::vector<uint8_t>& file, const jet::Format& f, const jet::TableDef& def,
                            const jet::Column& column) {
  const size_t page = size_t{def.page} * f.page_size;
  uint32_t real_indexes = 0;
  std::memcpy(&real_indexes, &file.at(page + f.tdef_real_index_count), 4);
  const size_t first = page + f.tdef_header_end + size_t{real_indexes} * f.real_index_count_block;
  for (size_t k = 0; k < def.columns.size(); ++k) {
    const size_t at = first + k * f.column_descriptor;
    if (at + f.column_descriptor > page + f.page_size) break;
    // Matched by the stored column number, since k is only the descriptor's position and may
    // differ from it.
    if ((file.at(at + 5) | file.at(at + 6) << 8) == column.number) return at;
  }
  throw std::runtime_error("no descriptor of " + column.name + " on the table's first definition page");
}

}  // namespace jet_test
