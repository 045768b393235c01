// An Env over the real file system that fails the k-th write or sync of any
// file (database or journal), either once or, to act out a crash, from then on.
#pragma once

#include <memory>
#include <string>

#include "jet/env.h"

namespace jet_test {

class FaultyEnv : public jet::Env {
 public:
  enum class Mode { kFailOnce, kCrash };
  FaultyEnv(int fail_at, Mode mode) : fail_at_(fail_at), mode_(mode) {}

  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override;
  std::unique_ptr<jet::PageFile> create(const std::string& path) override;
  bool exists(const std::string& path) override { return jet::Env::posix().exists(path); }
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory_of(const std::string& path) override;

  // Counts one operation; throws error 3043 when it is the one to fail.
  void step();
  int steps() const { return steps_; }
  bool failed() const { return failed_; }

 private:
  std::unique_ptr<jet::PageFile> wrap(std::unique_ptr<jet::PageFile> file);

  int fail_at_;
  Mode mode_;
  int steps_ = 0;
  bool failed_ = false;
};

}  // namespace jet_test
