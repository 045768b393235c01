// jettool: a command-line companion over the jet engine, for scripts, tests and
// side-by-side comparison with other readers of the format.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "dump.h"
#include "jet/error.h"

namespace {

constexpr const char* kUsage = R"(usage:
  jettool tables FILE                 the ordinary tables, one name a line
  jettool columns FILE TABLE          the table's columns: name, type, size,
                                      precision, scale, autonumber, nullable
  jettool rows FILE TABLE [--limit N] [--no-header]
                                      the table's rows in storage order
  jettool dump FILE                   the whole database as JSON (UTF-8)
  jettool empty FILE TABLE            deletes every row of the table (and, under
                                      relationships that cascade deletes, the
                                      rows that reference them); all or nothing

tables, columns and rows write tab-separated text, one record a line, with a
first line of column names (rows: unless --no-header). Inside a field a
backslash is written \\, a tab \t, a line feed \n, a carriage return \r, and a
NULL value is \N. Values: integers and decimals exactly, singles and doubles
with the fewest digits that read back the same (NaN, Infinity or -Infinity when
not finite), currency with four decimals, dates as YYYY-MM-DD HH:MM:SS, yes/no
as true/false, GUIDs in braces, binary and OLE as lowercase hex.

Options may come anywhere after the command; "--" ends them, so that a FILE or
TABLE named like an option ("--help") can be given after it.

Errors go to standard error as "error NUMBER: DESCRIPTION"; the exit status is
1 after an error and 2 after a usage mistake.
)";

struct Arguments {
  std::vector<std::string> positional;
  jettool::RowsOptions rows;
};

std::optional<uint64_t> parse_count(const std::string& text) {
  uint64_t n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

// Splits the command line; false on an unknown option or a bad count.
bool parse(int argc, char** argv, Arguments& args) {
  args.rows.threads = jettool::default_row_threads();
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options) {
      args.positional.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--limit" && i + 1 < argc) {
      args.rows.limit = parse_count(argv[++i]);
      if (!args.rows.limit) return false;
    } else if (a == "--no-header") {
      args.rows.header = false;
    } else if (a.starts_with("--")) {
      return false;
    } else {
      args.positional.push_back(a);
    }
  }
  return true;
}

// Runs the command; false when it is no command with that many arguments.
// Memory running out inside the engine is reported as error 3035 saying what
// the command was doing.
bool run(const Arguments& args) {
  const auto& p = args.positional;
  if (p.size() == 2 && p[0] == "tables") {
    jet::reporting_memory("listing the tables of " + p[1], [&] { jettool::list_tables(p[1], std::cout); });
  } else if (p.size() == 3 && p[0] == "columns") {
    jet::reporting_memory("listing the columns of " + p[2] + " in " + p[1],
                          [&] { jettool::list_columns(p[1], p[2], std::cout); });
  } else if (p.size() == 3 && p[0] == "rows") {
    jet::reporting_memory("reading the rows of " + p[2] + " in " + p[1],
                          [&] { jettool::list_rows(p[1], p[2], args.rows, std::cout); });
  } else if (p.size() == 2 && p[0] == "dump") {
    jet::reporting_memory("dumping " + p[1], [&] { jettool::dump(p[1], std::cout); });
  } else if (p.size() == 3 && p[0] == "empty") {
    jettool::empty(p[1], p[2]);  // names what it was doing itself, and that nothing was changed
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG, which
  // the engine reports and rolls back, instead of the signal ending the
  // process in the middle of the write.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  Arguments args;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  try {
    if (!parse(argc, argv, args) || !run(args)) {
      std::cerr << kUsage;
      return 2;
    }
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "jettool: cannot write to standard output\n";
      return 1;
    }
  } catch (const jet::Error& e) {
    std::cout.flush();
    std::cerr << "error " << e.number() << ": " << e.description() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "error " << jet::err::kOutOfMemory << ": There is not enough memory for this command.\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "jettool: unexpected failure: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
