/*
 * Forwards file operations to `jet::Env::posix()` while keeping a model of what a power loss would
 * leave of each file. Operations that change a file or a folder first pass through `step`, which
 * counts them and can throw at a chosen one; after success they update the model. Two maps from
 * name to `Node` hold that model: `names_` is the present state, `synced_names_` the state as of
 * the last folder sync. `lose_unsynced` then rewrites the real files to match the synced side and
 * makes it the present state.
 */
#include "faulty_env.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "jet/error.h"

namespace jet_test {

// Stands for one file whatever its name: open handles and both name maps share it by pointer. A
// rename keeps the node and a replacement brings a different one, which is how `lose_unsynced`
// tells the two apart.
struct FaultyEnv::Node {
  std::vector<uint8_t> synced;  // the contents as of the file's last sync
  // Where the file was written since its last sync, in order (offset, size).
  std::vector<std::pair<uint64_t, size_t>> unsynced_writes;
  // The attributes this env changed, as the file's last sync left them
  // (nullopt: absent), and as they are now.
  std::map<std::string, std::optional<std::string>> synced_attributes, attributes;
};

namespace {

std::vector<uint8_t> contents_of(jet::PageFile& file) {
  std::vector<uint8_t> bytes(file.size());
  if (!bytes.empty()) file.read(0, bytes);
  return bytes;
}

std::vector<uint8_t> contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string folder_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Goes by the name's end alone. `lose_unsynced` cuts a journal back to its synced bytes even when
// it keeps unsynced writes of the database.
bool is_journal(const std::string& path) {
  auto ends = [&](const std::string& tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends("-journal") || ends("-journal.tmp");
}

// The synced contents of the file at `path` with the first, third, ... of
// its unsynced writes laid over them, each with the bytes the file holds
// there now (a later write to the same place shows through).
std::vector<uint8_t> every_other_write(const std::string& path, const FaultyEnv::Node& node) {
  std::vector<uint8_t> now = contents_of(path), kept = node.synced;
  // With writes at 0, 4096 and 8192, the first and third are kept and the second keeps its synced
  // bytes.
  for (size_t i = 0; i < node.unsynced_writes.size(); i += 2) {
    auto [offset, size] = node.unsynced_writes[i];
    if (offset >= now.size()) continue;
    // The file may have been truncated after the write: with 10000 bytes left, a 4096-byte write
    // at 8192 yields only 1808.
    size = static_cast<size_t>(std::min<uint64_t>(size, now.size() - offset));
    // A kept write past the synced end leaves a gap of zeros where a skipped write would have
    // been.
    if (kept.size() < offset + size) kept.resize(offset + size);
    std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(offset), size, kept.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return kept;
}

// Calls `step` before the real operation, so an injected failure leaves the file as it was, except
// for a torn write. It holds a plain reference to the env, which must therefore outlive it.
class FaultyFile final : public jet::PageFile {
 public:
  FaultyFile(std::unique_ptr<jet::PageFile> file, FaultyEnv& env, std::shared_ptr<FaultyEnv::Node> node)
      : file_(std::move(file)), env_(env), node_(std::move(node)) {}
  const std::string& name() const override { return file_->name(); }
  uint64_t size() const override { return file_->size(); }
  bool writable() const override { return file_->writable(); }
  void read(uint64_t offset, std::span<uint8_t> out) override {
    env_.on_read(name(), offset, out.size());
    file_->read(offset, out);
  }
  void write(uint64_t offset, std::span<const uint8_t> data) override {
    try {
      env_.step("write", name());
    } catch (...) {
      if (env_.tearing_now()) {
        // A torn write puts its first `kept` bytes in the file and still fails for the caller. The
        // shorter size is recorded, so only bytes that arrived can later survive a loss. `kept`
        // must not exceed `data.size()`.
        size_t kept = env_.torn_size(data.size());
        file_->write(offset, data.first(kept));
        node_->unsynced_writes.emplace_back(offset, kept);
      }
      throw;
    }
    file_->write(offset, data);
    node_->unsynced_writes.emplace_back(offset, data.size());
  }
  bool punch_hole(uint64_t offset, uint64_t length) override {
    env_.step("punch", name());
    return file_->punch_hole(offset, length);
  }
  bool truncate(uint64_t size) override {
    env_.step("truncate", name());
    return file_->truncate(size);
  }
  void sync() override {
    env_.step("sync", name());
    // The real sync goes first: if it throws, the node still describes the previous sync.
    file_->sync();
    node_->synced = contents_of(*file_);
    node_->synced_attributes = node_->attributes;
    node_->unsynced_writes.clear();
  }
  bool lock_exclusive() override {
    env_.step("lock", name());
    return file_->lock_exclusive();
  }
  void unlock() override { file_->unlock(); }
  bool lock_shared() override {
    env_.step("lock shared", name());
    return file_->lock_shared();
  }
  bool try_lock_shared() override {
    env_.step("lock shared", name());
    return file_->try_lock_shared();
  }
  void unlock_shared() override { file_->unlock_shared(); }
  bool read_unlocked() const override { return file_->read_unlocked(); }
  uint64_t version() const override { return file_->version(); }
  std::optional<std::pair<uint64_t, uint64_t>> identity() const override { return file_->identity(); }

 private:
  std::unique_ptr<jet::PageFile> file_;
  FaultyEnv& env_;
  std::shared_ptr<FaultyEnv::Node> node_;
};

}  // namespace

FaultyEnv::~FaultyEnv() = default;

void FaultyEnv::step(const std::string& operation, const std::string& path) {
  // The hook runs before anything is counted, and it also sees locks, which never get a step
  // number or an injected failure.
  if (hook_) hook_(operation, path);
  if (operation == "lock" || operation == "lock shared") return;
  ++steps_;
  // The count is raised first, so a `fail_at_` two above the current count lets one step through
  // and fails the next. In `kCrash` mode every counted step after that fails as well; otherwise
  // only that one does.
  if (steps_ == fail_at_ || (failed_ && mode_ == Mode::kCrash)) {
    failed_ = true;
    if (disk_full_) throw jet::Error(jet::err::kDiskFull, "The disk is full: cannot write " + path + ".");
    throw jet::Error(jet::err::kIo, "injected failure at step " + std::to_string(steps_) + " (" + operation + ")");
  }
}

// Gives different spellings of one path the same map key. The path need not exist yet; if it
// cannot be resolved, it is used as given.
std::string FaultyEnv::key_of(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, ignored);
  return real.empty() ? path : real.string();
}

std::shared_ptr<FaultyEnv::Node> FaultyEnv::node_of(const std::string& name) {
  std::string path = key_of(name);
  auto it = names_.find(path);
  if (it != names_.end()) return it->second;
  // A file this env has not seen yet was there before the test: durable.
  if (!jet::Env::posix().exists(path)) return nullptr;
  // The contents on first sight are taken as synced, so this must run before the env changes the
  // file.
  auto node = std::make_shared<Node>();
  node->synced = contents_of(path);
  names_[path] = node;
  // An entry already there stays: it is the file a loss must bring back under this name.
  if (!synced_names_.count(path)) synced_names_[path] = node;
  return node;
}

std::unique_ptr<jet::PageFile> FaultyEnv::wrap(std::unique_ptr<jet::PageFile> file, std::shared_ptr<Node> node) {
  return std::make_unique<FaultyFile>(std::move(file), *this, std::move(node));
}

std::unique_ptr<jet::PageFile> FaultyEnv::open(const std::string& path, jet::OpenMode mode) {
  auto file = jet::Env::posix().open(path, mode);
  return wrap(std::move(file), node_of(path));
}

std::unique_ptr<jet::PageFile> FaultyEnv::open_journal(const std::string& path) {
  auto file = jet::Env::posix().open_journal(path);
  if (!file) return nullptr;
  return wrap(std::move(file), node_of(path));
}

std::unique_ptr<jet::PageFile> FaultyEnv::create(const std::string& path) {
  step("create", path);
  auto file = jet::Env::posix().create(path);
  // The node starts with empty synced contents and is entered in `names_` only. Unless
  // `synced_names_` already has the name, a loss before the folder sync deletes the file, even if
  // the file itself was synced.
  auto node = std::make_shared<Node>();
  names_[key_of(path)] = node;
  return wrap(std::move(file), node);
}

void FaultyEnv::remove(const std::string& path) {
  step("remove", path);
  // Called for its side effect: it records the contents while the file still exists, so that a
  // loss before the folder sync can restore it.
  node_of(path);
  std::string key = key_of(path);
  jet::Env::posix().remove(path);
  names_.erase(key);
}

void FaultyEnv::rename(const std::string& from, const std::string& to) {
  step("rename", from);
  auto node = node_of(from);
  // Records the file about to be replaced. If "a.tmp" is renamed over "a" and the folder is not
  // synced, a loss brings back the old "a".
  node_of(to);
  std::string from_key = key_of(from), to_key = key_of(to);
  jet::Env::posix().rename(from, to);
  names_.erase(from_key);
  if (node) names_[to_key] = node;
}

void FaultyEnv::sync_directory_of(const std::string& path) {
  step("sync folder", path);
  jet::Env::posix().sync_directory_of(path);
  std::string folder = folder_of(path);
  // Both maps are needed: a new name is only in `names_`, a removed one only in `synced_names_`.
  std::set<std::string> all;
  for (const auto& [name, node] : names_) all.insert(name);
  for (const auto& [name, node] : synced_names_) all.insert(name);
  for (const std::string& name : all) {
    if (folder_of(name) != folder) continue;
    auto now = names_.find(name);
    if (now == names_.end()) {
      synced_names_.erase(name);
    } else {
      // Makes the name durable, not the bytes: a file never synced itself can come back empty.
      synced_names_[name] = now->second;
    }
  }
}

FaultyEnv::Attribute FaultyEnv::get_attribute(const std::string& path, const std::string& name, std::string& value) {
  if (!attributes_) return Attribute::kUnsupported;
  return jet::Env::posix().get_attribute(path, name, value);
}

bool FaultyEnv::set_attribute(const std::string& path, const std::string& name, const std::string& value) {
  step("set attribute", path);
  if (!attributes_) return false;
  auto node = node_of(path);
  std::string before;
  bool had = jet::Env::posix().get_attribute(path, name, before) == Attribute::kFound;
  if (!jet::Env::posix().set_attribute(path, name, value)) return false;
  // Only the env's first change of an attribute notes the earlier value. Setting an absent one to
  // "1" and then "2" leaves it noted as absent, so a loss removes it.
  if (node && !node->attributes.count(name)) node->synced_attributes[name] = had ? std::optional(before) : std::nullopt;
  if (node) node->attributes[name] = value;
  return true;
}

void FaultyEnv::remove_attribute(const std::string& path, const std::string& name) {
  step("remove attribute", path);
  if (!attributes_) return;
  auto node = node_of(path);
  std::string before;
  bool had = jet::Env::posix().get_attribute(path, name, before) == Attribute::kFound;
  jet::Env::posix().remove_attribute(path, name);
  if (node && !node->attributes.count(name)) node->synced_attributes[name] = had ? std::optional(before) : std::nullopt;
  // The empty entry means "removed by this env", which differs from having no entry, "never
  // changed".
  if (node) node->attributes[name] = std::nullopt;
}

void FaultyEnv::lose_unsynced(Loss loss) {
  std::set<std::string> all;
  for (const auto& [name, node] : names_) all.insert(name);
  for (const auto& [name, node] : synced_names_) all.insert(name);
  for (const std::string& name : all) {
    auto synced = synced_names_.find(name);
    if (synced == synced_names_.end()) {
      std::filesystem::remove(name);
      continue;
    }
    auto now = names_.find(name);
    // False when the name was removed or now leads to another file. The bytes on disk are then not
    // this node's, so the file is rebuilt from `synced` alone.
    bool same_file = now != names_.end() && now->second == synced->second;
    Node& node = *synced->second;
    bool database = same_file && !is_journal(name);
    if (!(loss == Loss::kKeepDatabaseWrites && database)) {
      std::vector<uint8_t> kept = node.synced;
      // Must come before the stream below opens, since it reads the current bytes that the stream
      // truncates.
      if (loss == Loss::kKeepAttributesAndEveryOtherWrite && database) kept = every_other_write(name, node);
      // Rewritten in place: the file keeps the attributes this env did not change.
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
    }
    node.unsynced_writes.clear();
    if (loss == Loss::kKeepAttributesAndEveryOtherWrite && same_file) {
      node.synced_attributes = node.attributes;
      continue;
    }
    // Otherwise attributes not synced are lost whatever the loss keeps of the bytes.
    for (const auto& [attribute, value] : node.synced_attributes) {
      if (value) jet::Env::posix().set_attribute(name, attribute, *value);
      else jet::Env::posix().remove_attribute(name, attribute);
    }
    node.attributes = node.synced_attributes;
  }
  // The step count and the failed state are not reset here, so after a `kCrash` failure counted
  // steps go on failing until those are changed elsewhere.
  names_ = synced_names_;
}

}  // namespace jet_test
