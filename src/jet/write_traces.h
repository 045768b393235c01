// What a write of the database may have left behind it, found in one look
// at the file's real path: its journal beside the file, the file's
// pending-write mark, and a list of given-back pages still to wipe.
#pragma once

#include <optional>
#include <string>

#include "jet/env.h"
#include "jet/journal_mark.h"

namespace jet {

struct WriteTraces {
  bool journal = false;
  std::optional<PendingMark::State> mark;
  bool wipe_list = false;

  // A write that may still have to be played back or rolled back.
  bool write_pending() const { return journal || mark.has_value(); }
  // A write that died after it was complete left a whole file.
  bool left_whole() const { return mark == PendingMark::State::kWritten; }
  bool any() const { return write_pending() || wipe_list; }
};

// Throws 3049 naming the file when its mark is there but unreadable.
WriteTraces find_write_traces(Env& env, const std::string& database_path);

}  // namespace jet
