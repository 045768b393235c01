/*
 * Orders names by handing their UTF-8 bytes to an ICU collator that each NameOrder opens once and
 * keeps behind impl_, so that sort_names can use one collator for all the comparisons of a sort.
 */
#include "engine/name_order.h"

#include <algorithm>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include "jet/error.h"

namespace engine {

struct NameOrder::Impl {
  std::unique_ptr<icu::Collator> collator;
};

NameOrder::NameOrder() : impl_(new Impl) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !impl_->collator) {
    // The destructor does not run for an object whose constructor throws, so impl_ has to be freed
    // here.
    delete impl_;
    throw jet::Error(jet::err::kIo, "The collation for sorting names is not available.");
  }
  // Secondary strength: accents count, letter case does not.
  impl_->collator->setStrength(icu::Collator::SECONDARY);
}

NameOrder::~NameOrder() { delete impl_; }

bool NameOrder::less(const std::string& a, const std::string& b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                          status);
  // A comparison that ICU reports as failed counts as not less.
  return U_SUCCESS(status) && r == UCOL_LESS;
}

void sort_names(std::vector<std::string>& names) {
  const NameOrder order;
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return order.less(a, b); });
}

}  // namespace engine
