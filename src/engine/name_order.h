// The order in which names are listed to a person: ICU's root collation with
// letter case ignored, so accented letters sit beside their base letters and
// no locale rule (such as the Turkish dotless i) moves a name.
#pragma once

#include <string>
#include <vector>

namespace engine {

// Sorts UTF-8 names in place; names that compare equal keep their order.
void sort_names(std::vector<std::string>& names);

// A comparator usable with std::stable_sort over anything with a name.
class NameOrder {
 public:
  NameOrder();
  ~NameOrder();
  NameOrder(const NameOrder&) = delete;
  NameOrder& operator=(const NameOrder&) = delete;

  bool less(const std::string& a, const std::string& b) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace engine
