// One all-or-nothing write to a database. It holds the file's exclusive lock
// from start to end, keeps every changed page in memory until commit, then
// journals the originals, writes and syncs the pages, and removes the journal.
// A failure at any point leaves the file as it was, at once or, after a crash,
// at the next open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/journal.h"

namespace jet {

class Transaction {
 public:
  // Takes the exclusive lock: 3045 when another process has the file locked,
  // 3027 when the database was opened read-only.
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The page as this transaction sees it (its own changes included).
  Page read(uint32_t number);
  // A writable copy of the decoded page, made on first use.
  std::span<uint8_t> change(uint32_t number);
  bool changed(uint32_t number) const { return pages_.count(number) != 0; }
  const Format& format() const { return db_.cache().format(); }
  Database& database() { return db_; }

  // Makes every change durable; on failure restores the original pages and
  // rethrows. The transaction is finished either way.
  void commit();

 private:
  void write_pages(const std::vector<JournalPage>& originals, bool original);

  Database& db_;
  std::map<uint32_t, std::shared_ptr<uint8_t[]>> pages_;  // decoded new contents
  bool finished_ = false;
};

}  // namespace jet
