/*
 * Rehearses the emptying of a table to number its file operations, then repeats it with a crash at
 * a chosen one. A number from steps_of_emptying, usually picked by nth_step, fits
 * die_while_emptying only for the same file content, table and batch size.
 */
#include "crash_points.h"

#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"

namespace jet_test {

std::vector<Step> steps_of_emptying(const std::filesystem::path& file, const char* table, size_t batch_pages) {
  std::filesystem::path probe = file.string() + ".probe";
  std::filesystem::copy_file(file, probe, std::filesystem::copy_options::overwrite_existing);
  std::vector<Step> steps;
  {
    FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
    env.set_hook([&](const std::string& op, const std::string& path) {
      // Locks are left out of the list without shifting the other numbers, which come from the
      // environment's counter and not from the list's length.
      if (op == "lock" || op == "lock shared") return;
      std::string name = path;
      // Only the probe part of the path is replaced, so a suffix survives: "a.mdb.probe-x" is
      // listed as "a.mdb-x".
      size_t at = name.find(probe.string());
      if (at != std::string::npos) name.replace(at, probe.string().size(), file.string());
      steps.push_back({env.steps() + 1, op, name});
    });
    // Declared after `env`, so it is destroyed first, while the environment it works through still
    // exists.
    auto db = jet::Database::open(probe.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, table, batch_pages);
  }
  std::filesystem::remove(probe);
  return steps;
}

// `nth` counts from 0 and drops only on a full match, so 1 gives the second. The result 0 means no
// match, but die_while_emptying takes 0 as a run without a crash: check it first.
int nth_step(const std::vector<Step>& steps, const std::string& operation, const std::string& tail, int nth) {
  for (const Step& s : steps) {
    bool ends = s.path.size() >= tail.size() && s.path.compare(s.path.size() - tail.size(), tail.size(), tail) == 0;
    if (s.operation == operation && ends && nth-- == 0) return s.number;
  }
  return 0;
}

bool die_while_emptying(const std::filesystem::path& path, const char* table, int step, size_t batch_pages,
                        const std::function<void(FaultyEnv&)>& prepare) {
  FaultyEnv env(step, step ? FaultyEnv::Mode::kCrash : FaultyEnv::Mode::kFailOnce);
  // Runs before the open, so its settings also apply to the steps of opening.
  if (prepare) prepare(env);
  try {
    auto db = jet::Database::open(path.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, table, batch_pages);
  } catch (const jet::Error&) {
  }
  // False means the planned step was never reached.
  return step == 0 || env.failed();
}

}  // namespace jet_test
