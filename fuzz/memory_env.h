// A file system held in memory for the fuzz targets: a database and its
// journal live in buffers, so each input gets a fresh folder without touching
// the disk. It can act out a crash: from the armed step on, every write, sync,
// create, remove, rename, folder sync and attribute change fails and changes
// nothing, and what was written before stays (as if the system had flushed
// it all). Files carry extended attributes unless told otherwise.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "jet/env.h"
#include "jet/error.h"
#include "jet/page_file.h"

namespace fuzz {

class MemoryEnv final : public jet::Env {
 public:
  struct Node {
    std::vector<uint8_t> bytes;
    uint64_t version = 0;
    std::map<std::string, std::string> attributes;  // they belong to the file, not to its name
  };

  // No file grows past this; a write that would is a full disk.
  static constexpr uint64_t kMaxFile = uint64_t{1} << 26;

  void put(const std::string& path, std::vector<uint8_t> bytes) {
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    files_[path] = std::move(node);
  }
  // The contents of `path`, or nullptr when there is no such file.
  const std::vector<uint8_t>* get(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second->bytes;
  }
  // Opens of `path` for writing are refused, as for a file without write permission.
  void set_read_only(const std::string& path) { read_only_.insert(path); }
  // Fails step `step` (1-based, counted from now) and every later one; 0 disarms.
  void arm(int step) {
    fail_at_ = step;
    steps_ = 0;
    crashed_ = false;
  }
  bool crashed() const { return crashed_; }
  // Acts out a file system that keeps no extended attributes.
  void set_attributes_supported(bool supported) { attributes_supported_ = supported; }
  // The attribute `name` of `path`, or nullptr.
  const std::string* attribute(const std::string& path, const std::string& name) const {
    auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    auto a = it->second->attributes.find(name);
    return a == it->second->attributes.end() ? nullptr : &a->second;
  }
  int steps() const { return steps_; }

  void step(const char* operation, const std::string& path) {
    ++steps_;
    if (fail_at_ != 0 && steps_ >= fail_at_) {
      crashed_ = true;
      throw jet::Error(jet::err::kIo, std::string("the system stopped at ") + operation + " of " + path);
    }
  }

  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    auto it = files_.find(path);
    if (it == files_.end()) throw jet::Error(jet::err::kFileNotFound, "There is no file " + path + ".");
    bool writable = mode == jet::OpenMode::kReadWrite;
    if (writable && read_only_.count(path)) throw jet::Error(jet::err::kNoPermission, "No permission to write " + path + ".");
    return std::make_unique<File>(*this, it->second, path, writable);
  }
  std::unique_ptr<jet::PageFile> create(const std::string& path) override {
    step("create", path);
    if (files_.count(path)) throw jet::Error(jet::err::kIo, "Cannot create " + path + ": it exists.");
    auto node = std::make_shared<Node>();
    files_[path] = node;
    return std::make_unique<File>(*this, node, path, true);
  }
  std::unique_ptr<jet::PageFile> open_journal(const std::string& path) override {
    auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    return std::make_unique<File>(*this, it->second, path, false);
  }
  bool exists(const std::string& path) override { return files_.count(path) != 0; }
  void remove(const std::string& path) override {
    step("remove", path);
    files_.erase(path);
  }
  void rename(const std::string& from, const std::string& to) override {
    step("rename", from);
    auto it = files_.find(from);
    if (it == files_.end()) throw jet::Error(jet::err::kIo, "Cannot rename " + from + ": there is no such file.");
    auto node = it->second;
    files_.erase(it);
    files_[to] = std::move(node);
  }
  void sync_directory_of(const std::string& path) override { step("sync folder", path); }

  Attribute get_attribute(const std::string& path, const std::string& name, std::string& value) override {
    if (!attributes_supported_) return Attribute::kUnsupported;
    const std::string* found = attribute(path, name);
    if (!found) return Attribute::kAbsent;
    value = *found;
    return Attribute::kFound;
  }
  bool set_attribute(const std::string& path, const std::string& name, const std::string& value) override {
    step("set attribute", path);
    if (!attributes_supported_) return false;
    auto it = files_.find(path);
    if (it == files_.end()) throw jet::Error(jet::err::kIo, "Cannot mark " + path + ": there is no such file.");
    it->second->attributes[name] = value;
    return true;
  }
  void remove_attribute(const std::string& path, const std::string& name) override {
    step("remove attribute", path);
    auto it = files_.find(path);
    if (it != files_.end()) it->second->attributes.erase(name);
  }

 private:
  class File final : public jet::PageFile {
   public:
    File(MemoryEnv& env, std::shared_ptr<Node> node, std::string name, bool writable)
        : env_(env), node_(std::move(node)), name_(std::move(name)), writable_(writable) {}
    const std::string& name() const override { return name_; }
    uint64_t size() const override { return node_->bytes.size(); }
    bool writable() const override { return writable_; }
    void read(uint64_t offset, std::span<uint8_t> out) override {
      const auto& bytes = node_->bytes;
      if (offset > bytes.size() || out.size() > bytes.size() - offset)
        throw jet::Error(jet::err::kIo, "Short read of " + name_ + ".");
      if (!out.empty()) std::memcpy(out.data(), bytes.data() + offset, out.size());
    }
    void write(uint64_t offset, std::span<const uint8_t> data) override {
      if (!writable_) throw jet::Error(jet::err::kReadOnly, name_ + " is open read-only.");
      env_.step("write", name_);
      if (offset > kMaxFile || data.size() > kMaxFile - offset)
        throw jet::Error(jet::err::kDiskFull, "The disk is full writing " + name_ + ".");
      auto& bytes = node_->bytes;
      if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
      if (!data.empty()) std::memcpy(bytes.data() + offset, data.data(), data.size());
      ++node_->version;
    }
    void sync() override { env_.step("sync", name_); }
    bool lock_exclusive() override { return true; }
    void unlock() override {}
    uint64_t version() const override { return node_->version; }

   private:
    MemoryEnv& env_;
    std::shared_ptr<Node> node_;
    std::string name_;
    bool writable_;
  };

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> read_only_;
  int fail_at_ = 0, steps_ = 0;
  bool crashed_ = false;
  bool attributes_supported_ = true;
};

}  // namespace fuzz
