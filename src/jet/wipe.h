// Wiping the pages a write gave back. Their old bytes (deleted rows, memo
// data, index entries) are not journaled: the write's commit only marks them
// free, and they are zeroed after it, with holes punched where the file
// system can, and a run of them at the end of the file cut off.
//
// So that an interrupted wipe is finished, the pages to wipe are listed in
// `<file>-wipe`, made durable before the commit point. The next open finishes
// a list whose write committed (the journal is gone and the pages it checks
// hold what the commit left there); a list whose write was rolled back, or
// whose file has changed since, is removed without a byte wiped. Only pages
// the committed free-page map shows free are ever wiped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/env.h"

namespace jet {

// The list of the file whose real path is `real_path`.
std::string wipe_list_path(const std::string& real_path);

struct WipeList {
  uint32_t page_size = 0;
  // Pages the commit wrote, with a hash of their stored bytes as committed.
  std::vector<std::pair<uint32_t, uint64_t>> checks;
  std::vector<uint32_t> pages;  // ascending, each once
};

// Writes the list beside the database and makes it durable (its folder
// synced). A list left over from before is replaced.
void write_wipe_list(Env& env, const std::string& database_path, const WipeList& list);

// Zeroes the pages (ascending) of `file`, cuts off those that end it, and
// syncs the file.
void wipe_pages(PageFile& file, uint32_t page_size, const std::vector<uint32_t>& pages);

// Removes the list once its pages are wiped and synced (without syncing the
// folder: a list that survives a crash is only finished again).
void remove_wipe_list(Env& env, const std::string& database_path);

// At open, after any journal was played back (`rolled_back`): finishes or
// drops a list an interrupted write left, under the file's exclusive lock.
// A file that cannot be opened for writing, is locked by a writer, or fails
// a write while it is wiped, keeps its list for a later open; a list that is damaged (never made durable, so
// its write did not commit) is removed without a page wiped.
void finish_interrupted_wipe(Env& env, const std::string& database_path, bool rolled_back);

}  // namespace jet
