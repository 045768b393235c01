#include "jet/page_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "jet/error.h"

namespace jet {
namespace {

Error io_error(const std::string& name, const char* action, int code) {
  if (code == ENOSPC || code == EDQUOT)
    return Error(err::kDiskFull, "The disk is full: cannot write " + name + ".").set_file(name);
  // Not a full disk: freeing space would not help, raising the limit would.
  if (code == EFBIG)
    return Error(err::kIo, "Cannot write " + name +
                               ": it would grow past the largest file size allowed (the process's file size limit, "
                               "ulimit -f, or the file system's).")
        .set_file(name);
  return Error(err::kIo, std::string("Cannot ") + action + " " + name + ": " + std::strerror(code) + ".").set_file(name);
}

// How long a reader waits for a writer's commit, and a writer for readers to
// finish their operation, before giving up with "in use" (3045).
constexpr std::chrono::milliseconds kReaderWait{3000};
constexpr std::chrono::milliseconds kWriterWait{5000};
constexpr std::chrono::milliseconds kRetryEvery{5};

// Where the locks lie. Readers share the data range. A writer first holds
// the pending byte, beyond it, which keeps new readers from starting while it
// waits for the current ones, then the data range exclusively; a reader
// holds the pending byte shared only for the moment it starts. Both lie far
// past any real data (a lock may lie past the end of a file).
struct LockRange {
  off_t start, length;
};
constexpr LockRange kPending{off_t{1} << 62, 1};
constexpr LockRange kData{0, off_t{1} << 62};

int system_lock_call(int fd, int command, ::flock* lock) { return ::fcntl(fd, command, lock); }

// Another process holds a conflicting lock (the only failure worth waiting out).
bool contention(int code) { return code == EAGAIN || code == EACCES || code == EINTR; }

Error cannot_lock(const std::string& name, int code) {
  return Error(err::kCannotLock, "Cannot lock " + name + ": the file system does not support locks (" +
                                     std::strerror(code) +
                                     "), so the file cannot be written safely while others may read it. Nothing "
                                     "was changed.")
      .set_file(name);
}

// Runs `transfer` (a preadv or pwritev at an offset) over pieces of `size`
// bytes, one per buffer of `pages`, from `offset` on, at most 64 a call, going
// on where a short transfer stopped, inside a piece or past it. `transfer`
// returns the bytes moved and throws on failure. The offset after them.
template <typename Buffer, typename Transfer>
uint64_t transfer_pieces(uint64_t offset, std::span<Buffer* const> pages, size_t size, Transfer transfer) {
  constexpr size_t kMaxPieces = 64;
  iovec pieces[kMaxPieces];
  while (!pages.empty()) {
    size_t count = std::min(pages.size(), kMaxPieces);
    for (size_t i = 0; i < count; ++i) pieces[i] = {const_cast<uint8_t*>(pages[i]), size};
    for (size_t first = 0; first < count;) {
      size_t left = transfer(pieces + first, static_cast<int>(count - first), offset);
      offset += left;
      while (left > 0 && first < count) {
        size_t take = std::min(left, pieces[first].iov_len);
        pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + take;
        pieces[first].iov_len -= take;
        left -= take;
        if (pieces[first].iov_len == 0) ++first;
      }
    }
    pages = pages.subspan(count);
  }
  return offset;
}

class PosixFile final : public PageFile {
 public:
  PosixFile(int fd, std::string name, bool writable, uint64_t size = 0, LockCall lock_call = nullptr)
      : fd_(fd),
        name_(std::move(name)),
        writable_(writable),
        size_(size),
        lock_call_(lock_call ? lock_call : system_lock_call) {}
  ~PosixFile() override { ::close(fd_); }

  const std::string& name() const override { return name_; }
  bool writable() const override { return writable_; }
  uint64_t size() const override { return size_.load(std::memory_order_relaxed); }

  void read(uint64_t offset, std::span<uint8_t> out) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw io_error(name_, "read", errno);
      if (n == 0) throw Error(err::kIo, "Cannot read " + name_ + ": the file ended early.").set_file(name_);
      done += static_cast<size_t>(n);
    }
  }

  void read_scattered(uint64_t offset, std::span<uint8_t* const> pages, size_t size) override {
    transfer_pieces(offset, pages, size, [&](const iovec* pieces, int count, uint64_t at) {
      for (;;) {
        ssize_t n = ::preadv(fd_, pieces, count, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw io_error(name_, "read", errno);
        if (n == 0) throw Error(err::kIo, "Cannot read " + name_ + ": the file ended early.").set_file(name_);
        return static_cast<size_t>(n);
      }
    });
  }

  void write(uint64_t offset, std::span<const uint8_t> data) override {
    if (!writable_) throw Error(err::kReadOnly, "The file " + name_ + " is read-only.").set_file(name_);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw io_error(name_, "write", n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
    }
    uint64_t end = offset + data.size();
    if (end > size_.load(std::memory_order_relaxed)) size_.store(end, std::memory_order_relaxed);
  }

  void write_gathered(uint64_t offset, std::span<const uint8_t* const> pages, size_t size) override {
    if (!writable_) throw Error(err::kReadOnly, "The file " + name_ + " is read-only.").set_file(name_);
    uint64_t end = transfer_pieces(offset, pages, size, [&](const iovec* pieces, int count, uint64_t at) {
      for (;;) {
        ssize_t n = ::pwritev(fd_, pieces, count, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw io_error(name_, "write", n < 0 ? errno : EIO);
        return static_cast<size_t>(n);
      }
    });
    if (end > size_.load(std::memory_order_relaxed)) size_.store(end, std::memory_order_relaxed);
  }

  void sync() override {
    if (::fsync(fd_) != 0) throw io_error(name_, "write", errno);
  }

  bool punch_hole(uint64_t offset, uint64_t length) override {
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0)
      return true;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    throw io_error(name_, "clear part of", errno);
  }

  bool truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw io_error(name_, "shorten", errno);
    size_.store(size, std::memory_order_relaxed);
    return true;
  }

  void release_cached() override {
    // Only advice: a failure changes nothing the program relies on.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  }

  void release_cached(uint64_t offset, uint64_t length) override {
    (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  }

  void start_writeback() override {
    // Only advice, like the one above.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  bool lock_exclusive() override {
    if (exclusive_) return true;
    auto deadline = std::chrono::steady_clock::now() + kWriterWait;
    // A reader holds the pending byte only for the moment it starts.
    if (!take(kPending, deadline, kRetryEvery / 5)) return false;
    // New readers now wait; the current ones finish one operation soon.
    bool taken = false;
    try {
      taken = take(kData, deadline, kRetryEvery);
    } catch (...) {
      set_lock(kPending, F_UNLCK);
      throw;
    }
    if (!taken) {
      set_lock(kPending, F_UNLCK);
      return false;
    }
    exclusive_ = true;
    refresh_size();
    return true;
  }

  void unlock() override {
    if (!exclusive_) return;
    exclusive_ = false;
    set_lock(kData, shared_ ? F_RDLCK : F_UNLCK);  // back to the reader's lock, which cannot conflict
    set_lock(kPending, F_UNLCK);
  }

  bool lock_shared() override {
    // An open for writing is another writer: it is refused at once, as in lock_exclusive().
    return lock_shared_within(writable_ ? std::chrono::milliseconds(0) : kReaderWait);
  }

  bool try_lock_shared() override { return lock_shared_within(std::chrono::milliseconds(0)); }

  bool lock_shared_within(std::chrono::milliseconds wait) {
    if (shared_) return true;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (!exclusive_ && !try_shared()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kRetryEvery);
    }
    shared_ = true;
    return true;
  }

  void unlock_shared() override {
    if (!shared_) return;
    shared_ = false;
    if (!exclusive_) set_lock(kData, F_UNLCK);
  }

  bool read_unlocked() const override { return read_unlocked_; }

  std::optional<std::pair<uint64_t, uint64_t>> identity() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return std::pair{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }

  uint64_t version() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    size_.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
    return static_cast<uint64_t>(st.st_size) * 1000003u ^ static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u ^
           static_cast<uint64_t>(st.st_mtim.tv_nsec) ^ static_cast<uint64_t>(st.st_ctim.tv_nsec) << 1;
  }

 private:
  // Open-file-description locks: they belong to this open of the file, so no
  // descriptor closed elsewhere in the process can drop them, and two opens
  // conflict even within one process. 0 or the errno.
  int set_lock(LockRange range, short type) const {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = range.start;
    fl.l_len = range.length;
    return lock_call_(fd_, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
  }

  // The type of a lock another open holds on `range` that conflicts with
  // `type`; none when it went meanwhile.
  std::optional<short> conflicting_lock(LockRange range, short type) const {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = range.start;
    fl.l_len = range.length;
    if (lock_call_(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return std::nullopt;
    return fl.l_type;
  }

  // Takes `range` exclusively, trying again every `retry` until `deadline`
  // while readers hold it; false at once when another writer does.
  bool take(LockRange range, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds retry) const {
    while (int code = set_lock(range, F_WRLCK)) {
      if (!contention(code)) throw cannot_lock(name_, code);
      std::optional<short> holder = conflicting_lock(range, F_WRLCK);
      if (holder == F_WRLCK || std::chrono::steady_clock::now() >= deadline) return false;
      if (holder) std::this_thread::sleep_for(retry);
    }
    return true;
  }

  // One attempt at the reader's lock: the pending byte shared for a moment
  // (refused while a writer waits or writes), then the data range. True when
  // held, or when the file system refuses locks (then the read goes ahead
  // unlocked, and says so).
  bool try_shared() {
    int code = set_lock(kPending, F_RDLCK);
    if (code == 0) {
      code = set_lock(kData, F_RDLCK);
      set_lock(kPending, F_UNLCK);
    }
    if (code == 0) return true;
    if (contention(code)) return false;
    read_unlocked_ = true;
    return true;
  }

  void refresh_size() const { (void)version(); }

  int fd_;
  std::string name_;
  bool writable_;
  // Atomic: a background writer's writes and the reader's size() meet here.
  mutable std::atomic<uint64_t> size_;
  LockCall lock_call_;
  bool exclusive_ = false;
  bool shared_ = false;
  bool read_unlocked_ = false;
};

class MemoryFile final : public PageFile {
 public:
  MemoryFile(std::vector<uint8_t> bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}

  const std::string& name() const override { return name_; }
  bool writable() const override { return true; }
  uint64_t size() const override { return bytes_.size(); }

  void read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
      throw Error(err::kIo, "Cannot read " + name_ + ": the file ended early.").set_file(name_);
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
  }

  void write(uint64_t offset, std::span<const uint8_t> data) override {
    if (offset + data.size() > bytes_.size()) bytes_.resize(offset + data.size());
    std::memcpy(bytes_.data() + offset, data.data(), data.size());
  }

  void sync() override {}
  bool punch_hole(uint64_t offset, uint64_t length) override {
    if (offset < bytes_.size()) std::fill_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), std::min<uint64_t>(length, bytes_.size() - offset), 0);
    return true;
  }
  bool truncate(uint64_t size) override {
    if (size < bytes_.size()) bytes_.resize(size);
    return true;
  }
  bool lock_exclusive() override { return true; }
  void unlock() override {}
  uint64_t version() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::string name_;
};

}  // namespace

std::unique_ptr<PageFile> open_posix_file(const std::string& path, OpenMode mode, LockCall lock_call) {
  if (path.empty()) throw Error(err::kFileNotFound, "No database file has been chosen.");
  auto not_a_file = [&] {
    return Error(err::kNotADatabase, path + " is not an Access database file (it is not a regular file).")
        .set_file(path);
  };
  // A device is refused before it is opened at all (opening some has effects);
  // the check after the open covers a file swapped in between.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw not_a_file();
  bool writable = mode == OpenMode::kReadWrite;
  // Without O_NONBLOCK, opening a FIFO waits for a writer to appear.
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int code = errno;
    if (code == ENOENT || code == ENOTDIR) throw Error(err::kFileNotFound, "The file " + path + " does not exist.").set_file(path);
    if (code == EACCES || code == EPERM) throw Error(err::kNoPermission, "No permission to open " + path + ".").set_file(path);
    if (code == EROFS) throw Error(err::kReadOnly, "The file " + path + " is on a read-only file system.").set_file(path);
    if (code == EISDIR || code == ENXIO) throw not_a_file();
    throw io_error(path, "open", code);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw not_a_file();
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd, path, writable, static_cast<uint64_t>(st.st_size), lock_call);
}

std::unique_ptr<PageFile> create_posix_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS)
      throw Error(err::kReadOnly, "Cannot create " + path + ": the folder is read-only.").set_file(path);
    if (code == EEXIST)
      throw Error(err::kIo, "Cannot create " + path + ": something of that name is in the way.").set_file(path);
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
      throw Error(err::kIo, "The journal " + path + " is a symbolic link, not a journal; it was left alone.")
          .set_file(path);
    throw io_error(path, "open", code);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(err::kIo, "The journal " + path + " is not a regular file; it was left alone.").set_file(path);
  }
  return std::make_unique<PosixFile>(fd, path, false, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<PageFile> memory_file(std::vector<uint8_t> bytes, std::string name) {
  return std::make_unique<MemoryFile>(std::move(bytes), std::move(name));
}

}  // namespace jet
