#include "jet/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/error.h"

namespace jet {
namespace {

Error io_error(const std::string& name, const char* action, int code) {
  if (code == ENOSPC || code == EDQUOT) return Error(err::kDiskFull, "The disk is full: cannot write " + name + ".");
  return Error(err::kIo, std::string("Cannot ") + action + " " + name + ": " + std::strerror(code) + ".");
}

class PosixFile final : public PageFile {
 public:
  PosixFile(int fd, std::string name, bool writable) : fd_(fd), name_(std::move(name)), writable_(writable) {}
  ~PosixFile() override { ::close(fd_); }

  const std::string& name() const override { return name_; }
  bool writable() const override { return writable_; }

  uint64_t size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw io_error(name_, "read", errno);
    return static_cast<uint64_t>(st.st_size);
  }

  void read(uint64_t offset, std::span<uint8_t> out) override {
    ReadLock lock(*this);
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw io_error(name_, "read", errno);
      if (n == 0) throw Error(err::kIo, "Cannot read " + name_ + ": the file ended early.");
      done += static_cast<size_t>(n);
    }
  }

  void write(uint64_t offset, std::span<const uint8_t> data) override {
    if (!writable_) throw Error(err::kReadOnly, "The file " + name_ + " is read-only.");
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw io_error(name_, "write", n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
    }
  }

  void sync() override {
    if (::fsync(fd_) != 0) throw io_error(name_, "write", errno);
  }

  bool lock_exclusive() override {
    if (exclusive_) return true;
    exclusive_ = set_lock(F_WRLCK);
    return exclusive_;
  }

  void unlock() override {
    if (!exclusive_) return;
    set_lock(F_UNLCK);
    exclusive_ = false;
  }

  uint64_t version() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size) * 1000003u ^ static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u ^
           static_cast<uint64_t>(st.st_mtim.tv_nsec);
  }

 private:
  // Open-file-description locks: they belong to this open of the file, so no
  // descriptor closed elsewhere in the process can drop them, and two opens
  // conflict even within one process.
  bool set_lock(short type) const {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }

  // A reader holds a shared lock only for the moment of one read; a writer
  // holding its exclusive lock reads under that. While another process
  // writes, a read-only open waits a moment for it; an open for writing is
  // another writer and is refused at once.
  class ReadLock {
   public:
    explicit ReadLock(const PosixFile& f) : f_(f) {
      if (f_.exclusive_) return;
      int attempts = f_.writable_ ? 0 : 300;
      for (int attempt = 0; !f_.set_lock(F_RDLCK); ++attempt) {
        if (errno != EAGAIN && errno != EACCES) return;  // locks unsupported here: read unlocked
        if (attempt == attempts)
          throw Error(err::kLocked, "The file " + f_.name_ + " is in use by another process that is writing to it.");
        ::usleep(10000);
      }
      held_ = true;
    }
    ~ReadLock() {
      if (held_) f_.set_lock(F_UNLCK);
    }

   private:
    const PosixFile& f_;
    bool held_ = false;
  };

  int fd_;
  std::string name_;
  bool writable_;
  bool exclusive_ = false;
};

class MemoryFile final : public PageFile {
 public:
  MemoryFile(std::vector<uint8_t> bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}

  const std::string& name() const override { return name_; }
  bool writable() const override { return true; }
  uint64_t size() const override { return bytes_.size(); }

  void read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
      throw Error(err::kIo, "Cannot read " + name_ + ": the file ended early.");
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
  }

  void write(uint64_t offset, std::span<const uint8_t> data) override {
    if (offset + data.size() > bytes_.size()) bytes_.resize(offset + data.size());
    std::memcpy(bytes_.data() + offset, data.data(), data.size());
  }

  void sync() override {}
  bool lock_exclusive() override { return true; }
  void unlock() override {}
  uint64_t version() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::string name_;
};

}  // namespace

std::unique_ptr<PageFile> open_posix_file(const std::string& path, OpenMode mode) {
  if (path.empty()) throw Error(err::kFileNotFound, "No database file has been chosen.");
  bool writable = mode == OpenMode::kReadWrite;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    if (code == ENOENT || code == ENOTDIR) throw Error(err::kFileNotFound, "The file " + path + " does not exist.");
    if (code == EACCES || code == EPERM) throw Error(err::kNoPermission, "No permission to open " + path + ".");
    if (code == EROFS) throw Error(err::kReadOnly, "The file " + path + " is on a read-only file system.");
    throw io_error(path, "open", code);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(err::kNotADatabase, path + " is not a Jet 3 or Jet 4 database file.");
  }
  return std::make_unique<PosixFile>(fd, path, writable);
}

std::unique_ptr<PageFile> create_posix_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS)
      throw Error(err::kReadOnly, "Cannot create " + path + ": the folder is read-only.");
    if (code == EEXIST) throw Error(err::kIo, "Cannot create " + path + ": something of that name is in the way.");
    throw io_error(path, "create", code);
  }
  return std::make_unique<PosixFile>(fd, path, true);
}

std::unique_ptr<PageFile> open_posix_journal(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    if (code == ENOENT) return nullptr;
    if (code == ELOOP)
      throw Error(err::kIo, "The journal " + path + " is a symbolic link, not a journal; it was left alone.");
    throw io_error(path, "open", code);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(err::kIo, "The journal " + path + " is not a regular file; it was left alone.");
  }
  return std::make_unique<PosixFile>(fd, path, false);
}

std::unique_ptr<PageFile> memory_file(std::vector<uint8_t> bytes, std::string name) {
  return std::make_unique<MemoryFile>(std::move(bytes), std::move(name));
}

}  // namespace jet
