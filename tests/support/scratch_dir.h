// A fresh folder under the system's temporary folder for a test's copies of
// corpus files; it is removed, with everything in it, with the object.
#pragma once

#include <filesystem>

namespace test_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
