// Playing back the journal of an interrupted write: only while holding the
// lock, only if the journal is still there then, only into the file it was
// made for, and never through a symlink or into a FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "corpus.h"
#include "dump.h"
#include "faulty_env.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/error.h"
#include "jet/journal.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "jk-relations.mdb";
constexpr const char* kTable = "Bölgeler";

fs::path copy_of(const ScratchDir& dir, const std::string& file, const std::string& as = "") {
  fs::path copy = dir.path() / (as.empty() ? file : as);
  writable_copy(corpus_dir() / file, copy);
  return copy;
}

// A copy as `cp -a` makes it: the bytes and the extended attributes.
void copy_with_attributes(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  std::string mark;
  if (jet::Env::posix().get_attribute(from.string(), "user.mdbbosalt.journal", mark) == jet::Env::Attribute::kFound)
    jet::Env::posix().set_attribute(to.string(), "user.mdbbosalt.journal", mark);
}

std::string dump_text(const fs::path& file) {
  std::ostringstream out;
  jettool::dump(file.string(), out);
  return out.str();
}

// Empties the table on `copy` and dies at its first write to the database
// (the journal is published, nothing written yet) or, with `pages_written`,
// after that many pages; the journal stays behind as a killed process leaves it.
void crash_while_emptying(const fs::path& copy, int pages_written) {
  int first_write = 0;
  {
    FaultyEnv count(0, FaultyEnv::Mode::kFailOnce);
    fs::path probe = copy.string() + ".probe";
    fs::copy_file(copy, probe, fs::copy_options::overwrite_existing);
    count.set_hook([&](const std::string& op, const std::string& path) {
      if (op == "write" && path == probe.string() && first_write == 0) first_write = count.steps() + 1;
    });
    auto db = jet::Database::open(probe.string(), jet::OpenMode::kReadWrite, count);
    jet::empty_table(*db, kTable);
    db.reset();
    fs::remove(probe);
  }
  ASSERT_GT(first_write, 0);
  FaultyEnv env(first_write + pages_written, FaultyEnv::Mode::kCrash);
  try {
    auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
    jet::empty_table(*db, kTable);
  } catch (const jet::Error&) {
  }
  ASSERT_TRUE(env.failed());
  ASSERT_TRUE(fs::exists(jet::journal_path(copy.string())));
}

// Waits for a flag with a deadline, so a wrong order fails instead of hanging.
class Signal {
 public:
  void set() {
    std::lock_guard lock(m_);
    set_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return set_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

// A reader that opens while the writer's journal is there, and waits for the
// lock while the writer commits, must not play that journal back once it
// gets the lock. (It asks for the shared lock: only a journal found under it
// is an interrupted write's.)
TEST(Recovery, ReaderDuringCommitDoesNotUndoIt) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  std::string before = dump_text(copy);

  Signal published, reader_waits, writer_done;
  FaultyEnv writer_env(0, FaultyEnv::Mode::kFailOnce), reader_env(0, FaultyEnv::Mode::kFailOnce);
  bool paused = false;
  writer_env.set_hook([&](const std::string& op, const std::string& path) {
    if (op != "write" || path != copy.string() || paused) return;
    paused = true;  // the journal is published; the database is about to be written
    published.set();
    reader_waits.wait();
  });
  bool waited = false;
  reader_env.set_hook([&](const std::string& op, const std::string&) {
    if ((op != "lock" && op != "lock shared") || waited) return;
    waited = true;
    reader_waits.set();
    writer_done.wait();
  });

  std::thread writer([&] {
    try {
      auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, writer_env);
      jet::empty_table(*db, kTable);
    } catch (const jet::Error& e) {
      ADD_FAILURE() << "the writer failed: " << e.description();
    }
    writer_done.set();
  });
  ASSERT_TRUE(published.wait());
  try {
    jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, reader_env);
  } catch (const jet::Error& e) {
    ADD_FAILURE() << "the reader failed: " << e.description();
  }
  reader_waits.set();
  writer.join();
  EXPECT_TRUE(waited) << "the reader never asked for the lock";
  std::string now = dump_text(copy);
  EXPECT_NE(now, before) << "the reader undid the finished emptying";
  EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
}

struct Replacement {
  const char* name;
  // Puts something else where the crashed file was; the journal stays.
  std::function<void(const fs::path& copy)> replace;
};

std::vector<uint8_t> with_changed_row_count(const fs::path& file) {
  std::vector<uint8_t> bytes = read_bytes(file);
  auto db = jet::Database::open(file.string());
  uint32_t page = db->table(kTable).tdef_page;
  size_t at = size_t{page} * db->cache().page_size() + db->cache().format().tdef_row_count;
  bytes.at(at) ^= 0x01;
  return bytes;
}

const Replacement kForeign[] = {
    // An older copy of the same file restored from a backup: same size, same
    // first page, but the journaled table definition holds another row count.
    {"OlderCopyOfTheFile", [](const fs::path& copy) { write_bytes(copy, with_changed_row_count(corpus_dir() / kFile)); }},
    {"AnotherDatabase", [](const fs::path& copy) { fs::copy_file(corpus_dir() / "jk-types.mdb", copy, fs::copy_options::overwrite_existing); }},
    // The journal names pages past the end of what is there now.
    {"ShorterFile", [](const fs::path& copy) { fs::resize_file(copy, 3 * 4096); }},
};

class ForeignJournal : public ::testing::TestWithParam<Replacement> {};

TEST_P(ForeignJournal, IsLeftAloneAndNamed) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy, 2));
  GetParam().replace(copy);
  std::string journal = jet::journal_path(copy.string());
  auto file_before = read_bytes(copy);
  auto journal_before = read_bytes(journal);
  try {
    jet::Database::open(copy.string());
    ADD_FAILURE() << "a journal was played into a file it was not made for, or ignored";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(copy), file_before);
  EXPECT_EQ(read_bytes(journal), journal_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignJournal, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal in the format of an earlier version (same magic but for its
// version byte, records hashed another way) is refused by name rather than
// read with the wrong hash; neither file changes.
TEST(Recovery, JournalOfAnEarlierFormatIsRefusedByName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy, 2));
  std::string journal = jet::journal_path(copy.string());
  auto bytes = read_bytes(journal);
  ASSERT_GT(bytes.size(), 8u);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "JETJRNL");
  bytes[7] = '2';
  write_bytes(journal, bytes);
  auto file_before = read_bytes(copy);
  try {
    jet::Database::open(copy.string());
    ADD_FAILURE() << "a journal of an earlier format was played back or ignored";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("another version"), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(copy), file_before);
  EXPECT_EQ(read_bytes(journal), bytes);
}

// A genuine crash is recovered wherever the file (with its attributes, where
// the pending-write mark is) and its journal go together, by a read-only open
// too, whether no page or some pages were written, and for a file whose size
// is not a whole number of pages.
TEST(Recovery, FileAndJournalCopiedTogetherAreRestored) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  for (auto [pages_written, tail] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{2, 100}}) {
    ScratchDir dir;
    fs::path copy = copy_of(dir, kFile);
    if (tail) fs::resize_file(copy, fs::file_size(copy) + tail);
    std::string before = dump_text(copy);
    ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy, pages_written));
    fs::create_directory(dir.path() / "elsewhere");
    fs::path moved = dir.path() / "elsewhere" / kFile;
    copy_with_attributes(copy, moved);
    fs::copy_file(jet::journal_path(copy.string()), jet::journal_path(moved.string()));
    EXPECT_EQ(dump_text(moved), before) << pages_written << " pages written";
    EXPECT_FALSE(fs::exists(jet::journal_path(moved.string())));
  }
}

// A journal made to name a page far past the end must not grow the file to
// gigabytes or terabytes.
TEST(Recovery, JournalNamingAPagePastTheEndIsRefused) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  for (uint32_t number : {0xFFFFFFFFu, 0x00FFFFFFu}) {
    ScratchDir dir;
    fs::path copy = copy_of(dir, kFile);
    auto bytes = read_bytes(copy);
    const uint32_t page_size = 4096;
    {
      jet::JournalWriter journal(jet::Env::posix(), copy.string(), page_size, bytes.size(),
                                 {bytes.data(), page_size});
      std::vector<uint8_t> page(page_size);
      journal.add(number, page, page);
      journal.sync();
    }
    EXPECT_THROW(jet::Database::open(copy.string()), jet::Error) << number;
    EXPECT_EQ(fs::file_size(copy), bytes.size()) << number;
    EXPECT_EQ(read_bytes(copy), bytes) << number;
  }
}

// A journal made out for pages of another size than the file's (2048-byte
// pages beside a Jet 4 file), whose checksums, identity and sector hashes
// all hold, would be played into the file at the wrong places.
TEST(Recovery, JournalForAnotherPageSizeIsRefused) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  const auto bytes = read_bytes(copy);
  const uint32_t half = 2048;
  {
    jet::JournalWriter journal(jet::Env::posix(), copy.string(), half, bytes.size(), {bytes.data(), half});
    // "Page 1" of 2048 bytes is the second half of the header page: its
    // original said to be zeros, its new content what the file holds.
    std::vector<uint8_t> zeros(half);
    journal.add(1, zeros, {bytes.data() + half, half});
    journal.sync();
  }
  try {
    jet::Database::open(copy.string());
    ADD_FAILURE() << "the journal was accepted";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.description();
    EXPECT_NE(e.description().find("pages of 2048 bytes"), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(copy), bytes);
  EXPECT_TRUE(fs::exists(jet::journal_path(copy.string())));
}

// The temporary journal is never written through a symlink someone left at its name.
TEST(Recovery, SymlinkAtTheTemporaryJournalIsNotFollowed) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  fs::path victim = dir.path() / "victim.txt";
  write_bytes(victim, {'k', 'e', 'e', 'p'});
  auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
  fs::create_symlink(victim, jet::journal_path(copy.string()) + ".tmp");
  try {
    jet::empty_table(*db, kTable);
  } catch (const jet::Error&) {
    // Refusing is fine too; writing through the link is not.
  }
  db.reset();
  EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// Only the lock holder may remove a leftover temporary journal: while another
// process holds the lock it may be that process's live write.
TEST(Recovery, TemporaryJournalOfALockHolderIsLeftAlone) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  fs::path temporary = jet::journal_path(copy.string()) + ".tmp";
  auto holder = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite);
  ASSERT_TRUE(holder->lock_exclusive());
  write_bytes(temporary, {'l', 'i', 'v', 'e'});
  try {
    jet::Database::open(copy.string());
  } catch (const jet::Error&) {
  }
  EXPECT_TRUE(fs::exists(temporary));
  holder->unlock();
}

// A FIFO named like the journal is refused at once, naming it; the open does not hang.
TEST(Recovery, FifoJournalIsRefusedWithoutHanging) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  std::string journal = jet::journal_path(copy.string());
  ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      jet::Database::open(copy.string());
      ::_exit(2);
    } catch (const jet::Error& e) {
      ::_exit(e.description().find(journal) != std::string::npos ? 0 : 3);
    }
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the open hung on a FIFO journal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// When only the end of the commit fails, the change is complete: what the
// error says about the next open must be what the next open does. With the
// file marked complete first, a journal left behind is removed, not played
// back; without attributes (no mark), it undoes the change.
TEST(Recovery, FailedJournalRemovalSaysWhatTheNextOpenDoes) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  std::string before = dump_text(copy);
  struct Case {
    bool attributes;
    const char* operation;  // the last one of its kind fails
    const char* says;
    bool undone;
  };
  const Case cases[] = {
      {true, "sync folder", "journal may come back", false},
      {true, "remove", "the change stays", false},
      {true, "set attribute", "will undo the change", true},
      {false, "sync folder", "journal may come back", false},
      {false, "remove", "will undo the change", true},
  };
  std::string after;
  for (const Case& c : cases) {
    int step = 0;
    {
      copy = copy_of(dir, kFile);
      FaultyEnv count(0, FaultyEnv::Mode::kFailOnce);
      count.set_attributes_supported(c.attributes);
      // The wipe of freed pages follows the commit, and removes its list:
      // a "remove" is the journal's.
      count.set_hook([&](const std::string& op, const std::string& path) {
        if (op == c.operation && (op != "remove" || path.ends_with("-journal"))) step = count.steps() + 1;
      });
      auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, count);
      jet::empty_table(*db, kTable);
      after = dump_text(copy);
    }
    ASSERT_GT(step, 0) << c.operation;
    copy = copy_of(dir, kFile);
    FaultyEnv env(step, FaultyEnv::Mode::kFailOnce);
    env.set_attributes_supported(c.attributes);
    std::string text;
    try {
      auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
      jet::empty_table(*db, kTable);
    } catch (const jet::Error& e) {
      text = e.description();
    }
    EXPECT_NE(text.find(c.says), std::string::npos) << c.operation << ": " << text;
    FaultyEnv next(0, FaultyEnv::Mode::kFailOnce);
    next.set_attributes_supported(c.attributes);
    jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, next);
    EXPECT_EQ(dump_text(copy), c.undone ? before : after) << c.operation << ": " << text;
    EXPECT_FALSE(fs::exists(jet::journal_path(copy.string())));
  }
}

// A journal that appears between the open and the write belongs to another
// write that was interrupted: the write refuses and leaves it in place.
TEST(Recovery, WriteRefusesWhileAJournalLiesBeside) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite);
  auto bytes = read_bytes(copy);
  std::string journal = jet::journal_path(copy.string());
  write_bytes(journal, {'o', 't', 'h', 'e', 'r'});
  try {
    jet::empty_table(*db, kTable);
    ADD_FAILURE() << "wrote while another write's journal lay beside the file";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3045) << e.description();
  }
  db.reset();
  EXPECT_EQ(read_bytes(copy), bytes);
  EXPECT_EQ(read_bytes(journal), (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
}

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {

// The journal's own rule, on a plain file of four pages: page 2 was journaled
// with the version a first batch wrote, then again with a newer version a
// later batch wrote. Whatever a crash can leave (one of those, or one written
// over another and torn at any byte) is restored; anything else is refused
// and nothing changes.
struct PageState {
  const char* name;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& old, const std::vector<uint8_t>& first,
                                     const std::vector<uint8_t>& newer)>
      make;
  bool restored;
};

std::vector<uint8_t> sectors_from(std::initializer_list<const std::vector<uint8_t>*> per_sector) {
  std::vector<uint8_t> out;
  size_t s = 0;
  for (const std::vector<uint8_t>* from : per_sector) {
    out.insert(out.end(), from->begin() + s * 512, from->begin() + (s + 1) * 512);
    ++s;
  }
  return out;
}

// The first `at` bytes of `prefix`, the rest of `rest`.
std::vector<uint8_t> torn_at(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& rest, size_t at) {
  std::vector<uint8_t> out(rest);
  std::copy(prefix.begin(), prefix.begin() + static_cast<long>(at), out.begin());
  return out;
}

const PageState kPageStates[] = {
    {"Old", [](auto& old, auto&, auto&) { return old; }, true},
    {"FirstVersion", [](auto&, auto& first, auto&) { return first; }, true},
    {"NewerVersion", [](auto&, auto&, auto& newer) { return newer; }, true},
    {"NewerTornOverOld",
     [](auto& old, auto&, auto& newer) { return sectors_from({&newer, &newer, &newer, &old, &old, &old, &old, &old}); },
     true},
    {"NewerTornOverFirst",
     [](auto&, auto& first, auto& newer) {
       return sectors_from({&newer, &newer, &first, &first, &first, &first, &first, &first});
     },
     true},
    // A device may tear a write at any byte, not only between sectors.
    {"NewerTornOverOldAtAnOddByte", [](auto& old, auto&, auto& newer) { return torn_at(newer, old, 1234); }, true},
    {"FirstTornOverOldAtAnOddByte", [](auto& old, auto& first, auto&) { return torn_at(first, old, 11); }, true},
    {"NewerTornOverFirstAtAnOddByte", [](auto&, auto& first, auto& newer) { return torn_at(newer, first, 3333); }, true},
    {"NewerTornOverSomethingElse",
     [](auto&, auto&, auto& newer) { return torn_at(newer, std::vector<uint8_t>(4096, 0x5A), 1234); }, false},
    {"OneByteOff",
     [](auto& old, auto&, auto&) {
       auto page = old;
       page[1000] ^= 0x40;
       return page;
     },
     false},
    {"SomethingElse", [](auto&, auto&, auto&) { return std::vector<uint8_t>(4096, 0x5A); }, false},
};

class JournalPageStates : public ::testing::TestWithParam<PageState> {};

TEST_P(JournalPageStates, RestoredOnlyFromWhatTheWriteLeft) {
  ScratchDir dir;
  fs::path file = dir.path() / "plain.bin";
  constexpr uint32_t kPage = 4096;
  std::vector<uint8_t> bytes(4 * kPage);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 977);
  write_bytes(file, bytes);
  std::vector<uint8_t> old(bytes.begin() + 2 * kPage, bytes.begin() + 3 * kPage), first = old, newer = old;
  first[10] ^= 0xFF;
  first[4000] ^= 0xFF;
  for (size_t i = 0; i < newer.size(); i += 7) newer[i] ^= 0x33;
  {
    jet::JournalWriter journal(jet::Env::posix(), file.string(), kPage, bytes.size(), {bytes.data(), kPage});
    journal.add(2, old, first);
    journal.sync();
    journal.add_update(2, newer);
    journal.sync();
  }
  std::vector<uint8_t> there = GetParam().make(old, first, newer);
  std::copy(there.begin(), there.end(), bytes.begin() + 2 * kPage);
  write_bytes(file, bytes);
  std::string journal = jet::journal_path(file.string());
  auto journal_bytes = read_bytes(journal);

  if (GetParam().restored) {
    EXPECT_TRUE(jet::play_back_journal(jet::Env::posix(), file.string()));
    std::vector<uint8_t> now = read_bytes(file);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), now.begin() + 2 * kPage)) << "page 2 is not its original";
    EXPECT_FALSE(fs::exists(journal));
  } else {
    EXPECT_THROW(jet::play_back_journal(jet::Env::posix(), file.string()), jet::Error);
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(read_bytes(journal), journal_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalPageStates, ::testing::ValuesIn(kPageStates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet_test

namespace jet_test {
namespace {


// A read-only open that finds a journal to play back needs to write the file;
// when it cannot, it says so and names the journal instead of reading a file
// that is half written.
TEST(Recovery, JournalBesideAnUnwritableFileIsAClearError) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  fs::path copy = copy_of(dir, kFile);
  ASSERT_NO_FATAL_FAILURE(crash_while_emptying(copy, 2));
  auto bytes = read_bytes(copy);
  std::string journal = jet::journal_path(copy.string());
  NoWritingEnv env;
  try {
    jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, env);
    ADD_FAILURE() << "opened a half-written file without playing its journal back";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3051) << e.description();
    EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
  }
  EXPECT_EQ(read_bytes(copy), bytes);
  EXPECT_TRUE(fs::exists(journal));
}

}  // namespace
}  // namespace jet_test
