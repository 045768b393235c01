#include "engine/name_order.h"

#include <gtest/gtest.h>

namespace {

TEST(NameOrder, SortsAsAPersonExpects) {
  // Case is ignored (equal names keep their order), accented letters sort
  // beside their base letters, and no Turkish casing rule moves "I" or "İ".
  std::vector<std::string> names = {"Zaman", "cari",  "Çalışanlar", "Cari", "Ürünler", "Urun",
                                    "İller", "Iller", "ilçeler",    "abc",  "ABD"};
  engine::sort_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "ABD", "Çalışanlar", "cari", "Cari", "ilçeler", "Iller",
                                             "İller", "Urun", "Ürünler", "Zaman"}));
}

}  // namespace
