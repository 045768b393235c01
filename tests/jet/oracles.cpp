/*
 * Runs outside programs and turns what they print into row counts. run_command forks a child and
 * collects its output and exit status. The three counting functions call it, throw with the
 * child's stderr text on a nonzero status, and otherwise parse stdout: one counts lines, the other
 * two read a JSON object keyed by table name.
 */
#include "oracles.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace jet_test {
namespace {

std::string drain(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv) {
  // stderr goes to a file so a chatty child cannot block on a full pipe.
  char err_name[] = "/tmp/oracle-stderr-XXXXXX";
  int err_fd = ::mkstemp(err_name);
  int out_pipe[2];
  if (err_fd < 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("cannot start " + argv.at(0));
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_fd, 2);
    ::close(out_pipe[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  CommandResult r;
  // Reading comes before waitpid, since a child that fills the pipe blocks until someone reads.
  // The end is seen only because the parent has closed its own copy of the write end.
  r.out = drain(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1 and a program execvp could not start gives 127, so callers
  // need only test for nonzero.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::lseek(err_fd, 0, SEEK_SET);
  // The child's writes moved the offset it shares with err_fd, hence the rewind.
  r.err = drain(err_fd);
  ::unlink(err_name);
  return r;
}

size_t mdbtools_row_count(const std::filesystem::path& file, const std::string& table) {
  CommandResult r = run_command({"mdb-json", file.string(), table});
  if (r.status != 0) throw std::runtime_error("mdb-json failed on " + table + " (is mdbtools installed?): " + r.err);
  size_t lines = 0;
  // Blank lines are not counted, but a last line without a newline is: "{}\n\n{}" has line ends at
  // 2, 3 and 6 and counts 2.
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    if (end > at) ++lines;
    at = end + 1;
  }
  return lines;
}

std::map<std::string, size_t> mdb_reader_row_counts(const std::filesystem::path& file) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/row_counts.mjs", file.string()});
  if (r.status != 0)
    throw std::runtime_error("mdb-reader failed (run scripts/test, which installs it into the build folder): " + r.err);
  std::map<std::string, size_t> counts;
  nlohmann::json parsed = nlohmann::json::parse(r.out);
  for (auto it = parsed.begin(); it != parsed.end(); ++it) counts[it.key()] = it.value().get<size_t>();
  return counts;
}

std::map<std::string, std::optional<size_t>> mdb_reader_table_counts(const std::filesystem::path& file) {
  CommandResult r = run_command({"node", MDB_ORACLE_DIR "/table_counts.mjs", file.string()});
  if (r.status != 0)
    throw std::runtime_error("mdb-reader failed (run scripts/test, which installs it into the build folder): " + r.err);
  std::map<std::string, std::optional<size_t>> counts;
  nlohmann::json parsed = nlohmann::json::parse(r.out);
  // A value that is not a number keeps its key with no count, which sets that table apart from one
  // not listed.
  for (auto it = parsed.begin(); it != parsed.end(); ++it)
    counts[it.key()] = it.value().is_number() ? std::optional<size_t>(it.value().get<size_t>()) : std::nullopt;
  return counts;
}

}  // namespace jet_test
