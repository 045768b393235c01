// Switches the C library's locale for one scope, as QApplication does for the
// whole program from the environment, and puts the previous one back after.
// Tests use it to run engine code under Turkish case rules ('I' does not lower
// to 'i'), whatever locale the suite itself was started in.
#pragma once

#include <string>

namespace test_support {

inline constexpr const char* kTurkishLocale = "tr_TR.UTF-8";

class ScopedCLocale {
 public:
  explicit ScopedCLocale(const char* name);
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;
  // False when the C library does not have that locale (not generated).
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

// Why a test that needs the Turkish locale is skipped: names the command that
// generates it.
std::string turkish_locale_missing();

}  // namespace test_support
