/*
 * Resolves the database path once and looks for all three traces by that real path, so opening
 * through a link finds them too.
 */
#include "jet/write_traces.h"

#include "jet/journal.h"
#include "jet/wipe.h"

namespace jet {

WriteTraces find_write_traces(Env& env, const std::string& database_path) {
  const std::string real = env.real_path(database_path);
  WriteTraces traces;
  traces.journal = env.exists(journal_path(real));
  if (std::optional<PendingMark> mark = read_mark(env, real).mark) traces.mark = mark->state;
  traces.wipe_list = env.exists(wipe_list_path(real));
  return traces;
}

}  // namespace jet
