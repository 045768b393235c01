/*
 * Words two common errors: damaged throws its own, while out_of_memory returns one for the caller
 * to throw.
 */
#include "jet/error.h"

namespace jet {

void damaged(uint32_t page, const std::string& what) {
  throw Error(err::kDamaged, "The database file is damaged: page " + std::to_string(page) + ": " + what + ".")
      .set_page(page);
}

Error out_of_memory(const std::string& doing) {
  return Error(err::kOutOfMemory, "There is not enough memory for " + doing + ".");
}

}  // namespace jet
