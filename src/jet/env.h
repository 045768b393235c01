// The file system as the engine sees it: opening database and journal files,
// and the few directory operations a crash-safe write needs. Tests replace it
// to fail the k-th write or sync without touching engine code.
#pragma once

#include <memory>
#include <string>

#include "jet/page_file.h"

namespace jet {

class Env {
 public:
  virtual ~Env() = default;

  virtual std::unique_ptr<PageFile> open(const std::string& path, OpenMode mode) = 0;
  // Creates a new file for writing; an error when anything (a symlink
  // included) already exists at `path`.
  virtual std::unique_ptr<PageFile> create(const std::string& path) = 0;
  // Opens a journal for reading without blocking and without following a
  // symlink; nullptr when there is none, an error naming it when it is not a
  // regular file (a FIFO must not hang an open).
  virtual std::unique_ptr<PageFile> open_journal(const std::string& path) { return open_posix_journal(path); }
  virtual bool exists(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Makes a rename or removal in the directory of `path` durable.
  virtual void sync_directory_of(const std::string& path) = 0;

  // The file's own path: absolute, every symlink resolved, so that all names
  // of one file lead to one journal. `path` itself where it cannot be resolved.
  virtual std::string real_path(const std::string& path) { return path; }

  // Extended attributes of the file at `path` (symlinks followed). They
  // belong to the file, not to a name: hard links and copies made with their
  // attributes carry them. Like the file's bytes, a change is durable only
  // once the file is synced. Where the file system has no such attributes,
  // get says kUnsupported and set returns false; other failures are errors.
  enum class Attribute { kFound, kAbsent, kUnsupported };
  virtual Attribute get_attribute(const std::string& path, const std::string& name, std::string& value);
  virtual bool set_attribute(const std::string& path, const std::string& name, const std::string& value);
  // Removing one that is not there is no error.
  virtual void remove_attribute(const std::string& path, const std::string& name);

  // The real file system.
  static Env& posix();
};

}  // namespace jet
