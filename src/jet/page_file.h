// All file I/O of the engine goes through PageFile, so tests can replace the
// file (in memory, failing the k-th write or sync) without touching engine code.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet {

class PageFile {
 public:
  virtual ~PageFile() = default;
  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Name used in error descriptions (the path for real files).
  virtual const std::string& name() const = 0;
  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
  // Reads exactly out.size() bytes at offset; a short read or an I/O failure is error 3043.
  virtual void read(uint64_t offset, std::span<uint8_t> out) = 0;
  virtual void write(uint64_t offset, std::span<const uint8_t> data) = 0;
  virtual void sync() = 0;

  // Exclusive lock for the whole of a write; false when another open of the
  // file holds any lock on it (it does not wait). Reads made while it is held
  // take no shared lock of their own.
  virtual bool lock_exclusive() = 0;
  virtual void unlock() = 0;
  // Changes whenever the file is written by anyone (size and modification time).
  virtual uint64_t version() const = 0;
};

enum class OpenMode { kReadOnly, kReadWrite };

// Opens a file on disk. Missing file 3024, no permission 3051, other failures 3043.
std::unique_ptr<PageFile> open_posix_file(const std::string& path, OpenMode mode);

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
