/*
 * Carries out the engine's file operations with POSIX and Linux calls, through one stateless
 * object that Env::posix hands out. A failed call becomes an Error carrying the path and usually
 * the system's own text, save where the caller can go on: a file already gone, a path that does
 * not resolve, a file system without extended attributes. A rename or removal needs
 * sync_directory_of after it to last through a crash.
 */
#include "jet/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jet/error.h"

namespace jet {
namespace {

// "a.mdb" gives ".", "/a.mdb" gives "/", and "/d/a.mdb" gives "/d".
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool unsupported(int code) { return code == ENOTSUP || code == EOPNOTSUPP; }

class PosixEnv final : public Env {
 public:
  std::unique_ptr<PageFile> open(const std::string& path, OpenMode mode) override { return open_posix_file(path, mode); }
  std::unique_ptr<PageFile> create(const std::string& path) override { return create_posix_file(path); }

  bool exists(const std::string& path) override {
    // lstat does not follow a symlink, so a dangling one still exists here. Any failure, a denied
    // search of the folder included, reads as absent.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  void remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw Error(err::kIo, "Cannot remove " + path + ": " + std::strerror(errno) + ".").set_file(path);
  }

  void rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw Error(err::kIo, "Cannot rename " + from + ": " + std::strerror(errno) + ".").set_file(from);
  }

  void sync_directory_of(const std::string& path) override {
    std::string dir = directory_of(path);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Error(err::kIo, "Cannot open the folder " + dir + ": " + std::strerror(errno) + ".").set_file(dir);
    int rc = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    int code = errno;
    ::close(fd);
    // EINVAL means the file system cannot sync a directory, and is let pass.
    if (rc != 0 && code != EINVAL)
      throw Error(err::kIo, "Cannot write the folder " + dir + ": " + std::strerror(code) + ".").set_file(dir);
  }

  std::string real_path(const std::string& path) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out(resolved);
    // realpath, given no buffer, allocates one with malloc, which the caller must free.
    std::free(resolved);
    return out;
  }

  Attribute get_attribute(const std::string& path, const std::string& name, std::string& value) override {
    std::string buffer(256, '\0');
    for (;;) {
      ssize_t n = ::getxattr(path.c_str(), name.c_str(), buffer.data(), buffer.size());
      if (n >= 0) {
        value.assign(buffer.data(), static_cast<size_t>(n));
        return Attribute::kFound;
      }
      if (errno == ENODATA) return Attribute::kAbsent;
      if (unsupported(errno)) return Attribute::kUnsupported;
      // ERANGE means the value outgrew the buffer, which goes 256, 1024, 4096, 16384, 65536 bytes;
      // a value too long for the last is an error.
      if (errno != ERANGE || buffer.size() >= 65536)
        throw Error(err::kIo, "Cannot read the attributes of " + path + ": " + std::strerror(errno) + ".");
      buffer.resize(buffer.size() * 4);
    }
  }

  bool set_attribute(const std::string& path, const std::string& name, const std::string& value) override {
    // Flags of 0 create the attribute or replace the one there.
    if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return true;
    int code = errno;
    if (unsupported(code)) return false;
    // A spent quota counts as a full disk.
    if (code == ENOSPC || code == EDQUOT)
      throw Error(err::kDiskFull, "The disk is full: cannot mark " + path + " as being written.");
    throw Error(err::kIo, "Cannot mark " + path + " as being written: " + std::strerror(code) + ".");
  }

  void remove_attribute(const std::string& path, const std::string& name) override {
    if (::removexattr(path.c_str(), name.c_str()) == 0 || errno == ENODATA || unsupported(errno)) return;
    throw Error(err::kIo, "Cannot clear the pending-write mark of " + path + ": " + std::strerror(errno) + ".");
  }
};

}  // namespace

// The defaults agree with each other: an Env that overrides none of them acts like a file system
// without attributes.
Env::Attribute Env::get_attribute(const std::string&, const std::string&, std::string&) { return Attribute::kUnsupported; }
bool Env::set_attribute(const std::string&, const std::string&, const std::string&) { return false; }
void Env::remove_attribute(const std::string&, const std::string&) {}

Env& Env::posix() {
  // Built on the first call, and only once even when threads race to it.
  static PosixEnv env;
  return env;
}

}  // namespace jet
