// Writes seeds for the fuzz targets. Into JOURNALS, for fuzz_journal: genuine
// journals, each left by an emptying that crashed at one of its steps, with
// the database's pages as the crash left them; and inputs that do the
// crashing emptying themselves. Into DATABASES, for fuzz_open and
// fuzz_keyset: small built files with long-value chains, indexes and
// relationships, a few rows each so the fuzzer runs fast.
//   usage: make_fuzz_seeds JOURNALS DATABASES
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "journal_input.h"
#include "memory_env.h"

namespace {

const std::string kPath = "/fuzz/db.mdb";

void write_seed(const std::filesystem::path& path, const fuzz::JournalCase& c) {
  std::vector<uint8_t> bytes = fuzz::encode_case(c);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The pages of `now` that differ from `then`, as patches.
std::vector<fuzz::Patch> differences(const std::vector<uint8_t>& then, const std::vector<uint8_t>& now,
                                     uint32_t page_size) {
  std::vector<fuzz::Patch> out;
  for (size_t at = 0; at + page_size <= std::min(then.size(), now.size()); at += page_size)
    if (std::memcmp(then.data() + at, now.data() + at, page_size) != 0)
      out.push_back({static_cast<uint32_t>(at), {now.begin() + at, now.begin() + at + page_size}});
  return out;
}

// Empties table `table` of database `d`, crashing at `step` (0: never);
// returns the number of steps taken.
int crash_emptying(uint8_t d, size_t table, int step, fuzz::MemoryEnv& env) {
  env.put(kPath, fuzz::journal_databases()[d].bytes);
  auto db = jet::Database::open(kPath, jet::OpenMode::kReadWrite, env);
  auto tables = db->tables();
  if (table >= tables.size()) return 0;
  env.arm(step);
  try {
    jet::empty_table(*db, tables[table]->name, 2);
  } catch (const jet::Error&) {
  }
  int steps = env.steps();
  env.arm(0);
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_fuzz_seeds JOURNALS DATABASES\n", stderr);
    return 2;
  }
  std::filesystem::path folder = argv[1], databases_folder = argv[2];
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(databases_folder);
  for (uint64_t rows : {1, 3, 8})
    for (uint64_t seed : {1, 2})
      for (bool reference_maps : {false, true}) {
        fixture::Database db = fixture::sample_database(seed, rows);
        db.reference_maps = reference_maps;
        fixture::build(db, databases_folder / ("sample-r" + std::to_string(rows) + "-s" + std::to_string(seed) +
                                               (reference_maps ? "-maps" : "") + ".mdb"));
      }
  const auto& databases = fuzz::journal_databases();
  int written = 0;
  for (uint8_t d = 0; d < databases.size(); ++d) {
    uint32_t page_size = databases[d].bytes[0x14] == 0 ? 0x800 : 0x1000;  // byte 0x14: 0 for Jet 3
    for (size_t table = 0; table < 2; ++table) {
      fuzz::MemoryEnv clean;
      int steps = crash_emptying(d, table, 0, clean);
      for (int step = 1; step <= steps && step < 64; ++step) {
        fuzz::MemoryEnv env;
        crash_emptying(d, table, step, env);
        const std::vector<uint8_t>* journal = env.get(jet::journal_path(kPath));
        std::string stem = "d" + std::to_string(d) + "-t" + std::to_string(table) + "-s" + std::to_string(step);
        if (journal && !journal->empty()) {
          fuzz::JournalCase c;
          c.database = static_cast<uint8_t>(d | (env.attribute(kPath, "user.mdbbosalt.journal") ? fuzz::kMarked : 0));
          c.journal = *journal;
          c.patches = differences(databases[d].bytes, *env.get(kPath), page_size);
          write_seed(folder / (stem + "-journal"), c);
          // The same journal with its playback crashing at one of its steps.
          c.flags = fuzz::kCrashPlayback;
          c.crash_step = static_cast<uint8_t>(1 + step % 6);
          write_seed(folder / (stem + "-playback"), c);
          written += 2;
        }
        // The same crash acted out by the target, which then checks the recovery.
        fuzz::JournalCase run;
        run.flags = fuzz::kEmptyAfter;
        run.database = d;
        run.crash_step = static_cast<uint8_t>(step | table << 6);
        write_seed(folder / (stem + "-run"), run);
        ++written;
      }
    }
  }
  std::printf("%d journal seeds in %s, 12 databases in %s\n", written, folder.c_str(), databases_folder.c_str());
  return 0;
}
