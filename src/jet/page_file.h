// All file I/O of the engine goes through PageFile, so tests can replace the
// file (in memory, failing the k-th write or sync) without touching engine code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct flock;  // <fcntl.h>

namespace jet {

class PageFile {
 public:
  virtual ~PageFile() = default;
  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Name used in error descriptions (the path for real files).
  virtual const std::string& name() const = 0;
  // The size as of the open, this open's last write, or the last version()
  // check (which also notices another process's writes); no system call.
  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
  // Reads exactly out.size() bytes at offset; a short read or an I/O failure is error 3043.
  virtual void read(uint64_t offset, std::span<uint8_t> out) = 0;
  // Reads pages.size() consecutive pieces of `size` bytes from offset on,
  // each into its own buffer, as read() would read them one after another
  // (a file on disk does it with one system call).
  virtual void read_scattered(uint64_t offset, std::span<uint8_t* const> pages, size_t size) {
    for (uint8_t* page : pages) {
      read(offset, {page, size});
      offset += size;
    }
  }
  virtual void write(uint64_t offset, std::span<const uint8_t> data) = 0;
  // Writes pages.size() pieces of `size` bytes, each from its own buffer, as
  // consecutive bytes from offset on: one write() of them put together (a
  // file on disk does it with one system call, without the copy).
  virtual void write_gathered(uint64_t offset, std::span<const uint8_t* const> pages, size_t size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(pages.size() * size);
    for (const uint8_t* page : pages) bytes.insert(bytes.end(), page, page + size);
    write(offset, bytes);
  }
  virtual void sync() = 0;
  // Tells the system that the file's synced bytes will not be read soon, so
  // the memory caching them is given back at once (a journal, written once
  // and read only after a crash). A file kept only in memory ignores it.
  virtual void release_cached() {}
  // The same for [offset, offset + length) alone, whose bytes will not be
  // read again (pages about to be cut off or punched out). Safe to call
  // from several threads at once.
  virtual void release_cached(uint64_t /*offset*/, uint64_t /*length*/) {}
  // Starts writing the file's written bytes to the disk without waiting for
  // them, so that a later sync() has less left to do. Only advice: nothing
  // is durable before sync().
  virtual void start_writeback() {}
  // Gives the disk blocks of [offset, offset + length) back to the file
  // system, leaving the range reading as zeros and the size unchanged; false
  // when the file system cannot do that (the caller writes zeros instead).
  virtual bool punch_hole(uint64_t /*offset*/, uint64_t /*length*/) { return false; }
  // Cuts the file to `size` bytes, no more than it holds; false when this
  // kind of file cannot be shortened (the caller leaves the bytes there).
  virtual bool truncate(uint64_t /*size*/) { return false; }

  // Exclusive lock for the whole of a write. It first takes a pending lock
  // that keeps new readers from starting, then waits a few seconds for the
  // current readers' shared locks to go; false at once when another writer
  // holds or awaits the file, or when the readers stay. Taken while this open
  // holds the shared lock, it converts that lock, and unlock() turns it back
  // into the shared one. 3050 (thrown) when the file system refuses locks
  // for any other reason than another process (ENOLCK on some network mounts).
  virtual bool lock_exclusive() = 0;
  virtual void unlock() = 0;
  // Shared lock for one read operation, so it sees one committed state. A
  // read-only open waits a short time while a writer holds or awaits the
  // exclusive lock, an open for writing does not; false when the writer is
  // still there. A second call while it is held does nothing and one
  // unlock_shared() ends it (Database counts nested scopes). Where the file
  // system refuses locks, the read goes ahead without one and
  // read_unlocked() says so. A file that needs no locking keeps these defaults.
  virtual bool lock_shared() { return true; }
  // The same without any wait: false at once while a writer holds the file,
  // for a window that must keep answering and tries again later.
  virtual bool try_lock_shared() { return lock_shared(); }
  virtual void unlock_shared() {}
  // True once a shared lock was refused by the file system rather than by
  // another process, so a read went ahead unlocked.
  virtual bool read_unlocked() const { return false; }
  // Changes whenever the file is written by anyone (size and modification time).
  virtual uint64_t version() const = 0;
  // Which file this open reads (device and inode for a file on disk), so a
  // second open by the same path can tell it reached the same file and not
  // one renamed over it since; nullopt where there is no such identity.
  virtual std::optional<std::pair<uint64_t, uint64_t>> identity() const { return std::nullopt; }
};

enum class OpenMode { kReadOnly, kReadWrite };

// The call a file on disk makes for its locks: fcntl(fd, command, lock) with
// F_OFD_SETLK or F_OFD_GETLK, -1 and errno on failure. Tests pass another to
// act out a file system that refuses locks.
using LockCall = int (*)(int fd, int command, ::flock* lock);

// Opens a file on disk, never blocking: anything but a regular file (a FIFO,
// a device, a socket, a folder) is 3343 before a byte is read. Missing file
// 3024, no permission 3051, other failures 3043.
std::unique_ptr<PageFile> open_posix_file(const std::string& path, OpenMode mode, LockCall lock_call = nullptr);

// Creates a new file for writing (a journal): exclusively, never through a
// symlink; an existing file of that name is an error.
std::unique_ptr<PageFile> create_posix_file(const std::string& path);

// Opens an existing journal for reading: without blocking, without following
// a symlink; nullptr when it does not exist, 3043 naming it when it is not a
// regular file.
std::unique_ptr<PageFile> open_posix_journal(const std::string& path);

// A file held in memory (fuzzing, tests); writable.
std::unique_ptr<PageFile> memory_file(std::vector<uint8_t> bytes, std::string name = "memory");

}  // namespace jet
