// The rollback journal beside a database (`<file>-journal`): the original bytes
// of every page a write is about to change. It is written under a temporary
// name, synced and renamed into place before the database is touched, so a
// journal that exists is always complete; playing it back restores the file
// exactly as it was before the interrupted write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/env.h"

namespace jet {

struct JournalPage {
  uint32_t number = 0;
  std::vector<uint8_t> original;  // as stored on disk (still encoded, if the file is)
};

std::string journal_path(const std::string& database_path);

// Writes, syncs and publishes the journal. Errors leave no journal behind.
void write_journal(Env& env, const std::string& database_path, uint32_t page_size, uint64_t file_size,
                   const std::vector<JournalPage>& pages);

// Makes the journal durable-gone once the database is complete.
void remove_journal(Env& env, const std::string& database_path);

// If a journal lies beside the database, writes its pages back, syncs and
// removes it; true when it did. A damaged journal, or a database that cannot
// be written to restore it, is an error naming the journal.
bool play_back_journal(Env& env, const std::string& database_path);

}  // namespace jet
