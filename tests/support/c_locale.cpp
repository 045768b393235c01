/*
 * Switches every category of the process-wide C locale and restores the earlier one at scope end,
 * so nested scopes must end in reverse order.
 */
#include "c_locale.h"

#include <clocale>

namespace test_support {

ScopedCLocale::ScopedCLocale(const char* name) {
  const char* now = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the returned string.
  previous_ = now ? now : "C";
  active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedCLocale::~ScopedCLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

std::string turkish_locale_missing() {
  return std::string("the C library has no ") + kTurkishLocale +
         " locale (generate it with: localedef -i tr_TR -f UTF-8 tr_TR.UTF-8, or run scripts/install-deps)";
}

}  // namespace test_support
