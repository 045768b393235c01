// An Env over the real file system that fails the k-th write or sync of any
// file (database or journal), either once or, to act out a crash, from then
// on; and that remembers, per file and per directory entry, what was synced,
// so that after a crash it can throw away everything that was not (as a power
// loss does): file contents written since their last sync, and files created,
// renamed or removed since the last sync of their folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/env.h"
#include "jet/error.h"

namespace jet_test {

class FaultyEnv : public jet::Env {
 public:
  enum class Mode { kFailOnce, kCrash };
  // What a power loss keeps of the unsynced state. kLoseAll: nothing.
  // kKeepDatabaseWrites: what was written to the database file itself (the
  // system may have flushed those pages on its own), and loses the rest.
  // kKeepAttributesAndEveryOtherWrite: the file's attributes as they are now
  // (a file system commits them with its metadata, not with the file's
  // bytes) and, of the database's writes since its last sync, the first, the
  // third and so on (the device wrote them in an order of its own); the
  // journal's unsynced bytes are lost.
  enum class Loss { kLoseAll, kKeepDatabaseWrites, kKeepAttributesAndEveryOtherWrite };
  // `fail_at` 0: nothing fails.
  FaultyEnv(int fail_at, Mode mode) : fail_at_(fail_at), mode_(mode) {}
  ~FaultyEnv() override;

  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override;
  std::unique_ptr<jet::PageFile> create(const std::string& path) override;
  std::unique_ptr<jet::PageFile> open_journal(const std::string& path) override;
  bool exists(const std::string& path) override { return jet::Env::posix().exists(path); }
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory_of(const std::string& path) override;
  std::string real_path(const std::string& path) override { return jet::Env::posix().real_path(path); }
  // Attributes live on the real file; like its bytes, a change survives a
  // power loss only once the file was synced.
  Attribute get_attribute(const std::string& path, const std::string& name, std::string& value) override;
  bool set_attribute(const std::string& path, const std::string& name, const std::string& value) override;
  void remove_attribute(const std::string& path, const std::string& name) override;
  // Acts out a file system that keeps no extended attributes.
  void set_attributes_supported(bool supported) { attributes_ = supported; }

  // Called before each operation: "write", "sync", "punch", "truncate",
  // "create", "remove", "rename", "sync folder", "set attribute", "remove
  // attribute" (these count as steps), "lock" and "lock shared" (which do not).
  using Hook = std::function<void(const std::string& operation, const std::string& path)>;
  void set_hook(Hook hook) { hook_ = std::move(hook); }
  // Called before each read of any file through this env (reads are no steps).
  using ReadHook = std::function<void(const std::string& path, uint64_t offset, size_t size)>;
  void set_read_hook(ReadHook hook) { read_hook_ = std::move(hook); }
  void on_read(const std::string& path, uint64_t offset, size_t size) {
    if (read_hook_) read_hook_(path, offset, size);
  }

  // The failure injected is a full disk (3026 naming the file, as the real
  // file system's), not an I/O error.
  void set_disk_full(bool full) { disk_full_ = full; }
  // Counts one operation; throws error 3043 when it is the one to fail.
  void step(const std::string& operation, const std::string& path);
  int steps() const { return steps_; }
  // A crash during a write leaves part of it written: by default its first
  // half in whole 512-byte sectors, as a power loss tears a page between
  // sectors; `keep` says how many bytes of a write of that size stay
  // instead (a device may tear a write at any byte).
  void set_tearing(bool tear, std::function<size_t(size_t size)> keep = {}) {
    tear_ = tear;
    keep_ = std::move(keep);
  }
  size_t torn_size(size_t size) const { return keep_ ? std::min(keep_(size), size) : size / 2 / 512 * 512; }
  bool tearing_now() const { return tear_ && steps_ == fail_at_; }
  bool failed() const { return failed_; }

  // Acts out a power loss: rewrites every file this env has seen to its
  // synced state and its folder entries to their synced state. Call it once
  // every file opened through the env is closed.
  void lose_unsynced(Loss loss);

  struct Node;

 private:
  std::shared_ptr<Node> node_of(const std::string& path);
  // The name a file is kept under: its real path, so that a symlink and its
  // target are one file.
  static std::string key_of(const std::string& path);
  std::unique_ptr<jet::PageFile> wrap(std::unique_ptr<jet::PageFile> file, std::shared_ptr<Node> node);

  int fail_at_;
  Mode mode_;
  int steps_ = 0;
  bool failed_ = false;
  bool tear_ = false;
  std::function<size_t(size_t)> keep_;
  bool attributes_ = true;
  bool disk_full_ = false;
  Hook hook_;
  ReadHook read_hook_;
  // Each name as it is now, and as the last sync of its folder left it.
  std::map<std::string, std::shared_ptr<Node>> names_, synced_names_;
};

// The real file system, except that nothing can be opened for writing (a
// read-only file or folder, as a reader without write permission sees it).
class NoWritingEnv : public FaultyEnv {
 public:
  NoWritingEnv() : FaultyEnv(0, Mode::kFailOnce) {}
  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    if (mode == jet::OpenMode::kReadWrite) throw jet::Error(3051, "No permission to open " + path + " for writing.");
    return FaultyEnv::open(path, mode);
  }
};

}  // namespace jet_test
