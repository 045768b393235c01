// Property maps: the named properties of an object and of each of its
// columns, kept in the catalog's LvProp value ("MR2" followed by chunks: one
// chunk of property names, then one block of properties per object or
// column). The engine reads only what it needs of them, such as the result
// type of a calculated column.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

struct Property {
  std::string name;   // UTF-8
  uint8_t type = 0;   // the value's column type code
  std::string value;  // the stored bytes
};

struct PropertyBlock {
  std::string name;  // the column's name; empty for the object itself
  std::vector<Property> properties;
};

// The blocks of a property map. A map in a form other than "MR2" gives no
// blocks; a chunk or record whose lengths do not fit is error 3049 naming
// `page`, the catalog page the value came from.
std::vector<PropertyBlock> read_properties(std::span<const uint8_t> stored, uint32_t page);

// The stored bytes of the property `property` of the block `block` (letter
// case ignored in both names), if there is one.
std::optional<std::string> find_property(const std::vector<PropertyBlock>& blocks, std::string_view block,
                                         std::string_view property);

}  // namespace jet
