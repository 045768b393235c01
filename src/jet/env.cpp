#include "jet/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "jet/error.h"

namespace jet {
namespace {

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixEnv final : public Env {
 public:
  std::unique_ptr<PageFile> open(const std::string& path, OpenMode mode) override { return open_posix_file(path, mode); }
  std::unique_ptr<PageFile> create(const std::string& path) override { return create_posix_file(path); }

  bool exists(const std::string& path) override {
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
    int code = errno;
    ::close(fd);
    if (rc != 0 && code != EINVAL)
      throw Error(err::kIo, "Cannot write the folder " + dir + ": " + std::strerror(code) + ".").set_file(dir);
  }
};

}  // namespace

Env& Env::posix() {
  static PosixEnv env;
  return env;
}

}  // namespace jet
