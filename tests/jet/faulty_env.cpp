#include "faulty_env.h"

#include "jet/error.h"

namespace jet_test {
namespace {

class FaultyFile final : public jet::PageFile {
 public:
  FaultyFile(std::unique_ptr<jet::PageFile> file, FaultyEnv& env) : file_(std::move(file)), env_(env) {}
  const std::string& name() const override { return file_->name(); }
  uint64_t size() const override { return file_->size(); }
  bool writable() const override { return file_->writable(); }
  void read(uint64_t offset, std::span<uint8_t> out) override { file_->read(offset, out); }
  void write(uint64_t offset, std::span<const uint8_t> data) override {
    env_.step();
    file_->write(offset, data);
  }
  void sync() override {
    env_.step();
    file_->sync();
  }
  bool lock_exclusive() override { return file_->lock_exclusive(); }
  void unlock() override { file_->unlock(); }
  bool lock_shared() override { return file_->lock_shared(); }
  void unlock_shared() override { file_->unlock_shared(); }
  uint64_t version() const override { return file_->version(); }

 private:
  std::unique_ptr<jet::PageFile> file_;
  FaultyEnv& env_;
};

}  // namespace

void FaultyEnv::step() {
  ++steps_;
  if (steps_ == fail_at_ || (failed_ && mode_ == Mode::kCrash)) {
    failed_ = true;
    throw jet::Error(jet::err::kIo, "injected failure at step " + std::to_string(steps_));
  }
}

std::unique_ptr<jet::PageFile> FaultyEnv::wrap(std::unique_ptr<jet::PageFile> file) {
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

std::unique_ptr<jet::PageFile> FaultyEnv::open(const std::string& path, jet::OpenMode mode) {
  return wrap(jet::Env::posix().open(path, mode));
}

std::unique_ptr<jet::PageFile> FaultyEnv::create(const std::string& path) {
  step();
  return wrap(jet::Env::posix().create(path));
}

void FaultyEnv::remove(const std::string& path) {
  step();
  jet::Env::posix().remove(path);
}

void FaultyEnv::rename(const std::string& from, const std::string& to) {
  step();
  jet::Env::posix().rename(from, to);
}

void FaultyEnv::sync_directory_of(const std::string& path) {
  step();
  jet::Env::posix().sync_directory_of(path);
}

}  // namespace jet_test
