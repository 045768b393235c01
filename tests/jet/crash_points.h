// Interrupting an emptying at a chosen step of its I/O, for the journal's
// tests: the steps an emptying takes (found on a copy), and a run that dies
// at one of them the way a killed process does (nothing after it happens).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faulty_env.h"
#include "jet/transaction.h"

namespace jet_test {

struct Step {
  int number;             // as FaultyEnv counts steps, from 1
  std::string operation;  // "write", "sync", "set attribute", ...
  std::string path;
};

// The steps of emptying `table` of `file`, taken on a copy of it beside it.
std::vector<Step> steps_of_emptying(const std::filesystem::path& file, const char* table,
                                    size_t batch_pages = jet::Transaction::kBatchPages);

// The `nth` (from 0) step doing `operation` on a path ending in `tail`; 0 when there is none.
int nth_step(const std::vector<Step>& steps, const std::string& operation, const std::string& tail, int nth = 0);

// Empties `table` through the name `path` and dies at step `step`; `prepare`
// may set up the env further (tearing, attributes). True when it died there.
// Step 0: it does not die, and the emptying completes.
bool die_while_emptying(const std::filesystem::path& path, const char* table, int step,
                        size_t batch_pages = jet::Transaction::kBatchPages,
                        const std::function<void(FaultyEnv&)>& prepare = {});

}  // namespace jet_test
