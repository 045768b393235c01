// The pending-write mark: an extended attribute on the database file itself
// (`user.mdbbosalt.journal`), so that every name of the file (a symlink, a
// hard link, a copy made with its attributes) knows that a write is pending,
// which journal holds its originals and which salt that journal must carry.
// It says "writing" from before the first page of the file is written until
// the write is complete and synced, then "written" until the journal is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jet/env.h"

namespace jet {

struct PendingMark {
  enum class State { kWriting, kWritten };
  State state = State::kWriting;
  uint64_t salt = 0;
  std::string journal;  // absolute path
};

struct MarkLookup {
  bool supported = true;  // false: the file system keeps no such attributes
  std::optional<PendingMark> mark;
};

// Throws 3049 naming the file when the attribute is there but unreadable.
MarkLookup read_mark(Env& env, const std::string& database);
// False when the file system keeps no attributes. Durable once the file is synced.
bool write_mark(Env& env, const std::string& database, const PendingMark& mark);
void clear_mark(Env& env, const std::string& database);

}  // namespace jet
