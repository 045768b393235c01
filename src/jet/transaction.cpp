#include "jet/transaction.h"

#include <cstring>

#include "jet/error.h"
#include "jet/header.h"
#include "jet/journal.h"

namespace jet {

Transaction::Transaction(Database& db) : db_(db) {
  if (!db.file().writable())
    throw Error(err::kReadOnly, "The database " + db.file_name() + " is read-only; nothing was changed.");
  if (!db.file().lock_exclusive())
    throw Error(err::kLocked, "The file " + db.file_name() + " is in use by another process; nothing was changed.");
  // Pages read before the lock may have changed since.
  db_.cache().clear();
}

Transaction::~Transaction() {
  db_.file().unlock();
  db_.cache().clear();
}

Page Transaction::read(uint32_t number) {
  auto it = pages_.find(number);
  if (it != pages_.end()) return Page(it->second, db_.cache().page_size(), number);
  return db_.cache().page(number);
}

std::span<uint8_t> Transaction::change(uint32_t number) {
  uint32_t size = db_.cache().page_size();
  auto it = pages_.find(number);
  if (it == pages_.end()) {
    Page page = db_.cache().page(number);
    std::shared_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), page.data(), size);
    it = pages_.emplace(number, std::move(copy)).first;
  }
  return {it->second.get(), size};
}

void Transaction::write_pages(const std::vector<JournalPage>& originals, bool original) {
  PageFile& file = db_.file();
  uint32_t size = db_.cache().page_size();
  uint32_t key = db_.header().encoding_key;
  for (const JournalPage& p : originals) {
    if (original) {
      file.write(uint64_t{p.number} * size, p.original);
      continue;
    }
    const uint8_t* page = pages_.at(p.number).get();
    std::vector<uint8_t> bytes(page, page + size);
    if (key != 0 && p.number != 0) toggle_page_encoding(bytes, p.number, key);
    file.write(uint64_t{p.number} * size, bytes);
  }
  file.sync();
}

void Transaction::commit() {
  finished_ = true;
  PageFile& file = db_.file();
  uint32_t size = db_.cache().page_size();
  std::vector<JournalPage> originals;
  for (auto& [number, bytes] : pages_) {
    JournalPage p{number, std::vector<uint8_t>(size)};
    file.read(uint64_t{number} * size, p.original);
    if (db_.header().encoding_key == 0 && std::memcmp(p.original.data(), bytes.get(), size) == 0) continue;
    originals.push_back(std::move(p));
  }
  if (originals.empty()) return;

  Env* env = db_.env();
  if (env) write_journal(*env, db_.file_name(), size, file.size(), originals);
  try {
    write_pages(originals, false);
  } catch (...) {
    try {
      write_pages(originals, true);
      if (env) remove_journal(*env, db_.file_name());
    } catch (...) {
      // The journal stays: the next open restores the file from it.
    }
    throw;
  }
  if (env) {
    try {
      remove_journal(*env, db_.file_name());
    } catch (const Error& e) {
      throw Error(e.number(), "The table was emptied, but its journal could not be removed, so the next open will undo "
                              "the change: " + e.description());
    }
  }
}

}  // namespace jet
