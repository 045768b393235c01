// Readers and writers of one file at the same time: a read operation sees one
// committed state, a writer waits for it to end, a second writer is refused at
// once, and files that are not regular files are refused without blocking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "corpus.h"
#include "error_number.h"
#include "faulty_env.h"
#include "jet/database.h"
#include "jet/empty_table.h"
#include "jet/env.h"
#include "jet/error.h"
#include "row_count.h"

namespace jet_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The lock system call, counting the requests another open's lock refused: a
// refusal at once takes one or two of them, a wait keeps asking every few
// milliseconds.
std::atomic<int> refused_locks{0}, lock_requests{0};

int counting_lock_call(int fd, int command, ::flock* lock) {
  if (command == F_OFD_SETLK) ++lock_requests;
  const int result = ::fcntl(fd, command, lock);
  if (result != 0 && command == F_OFD_SETLK && (errno == EAGAIN || errno == EACCES)) ++refused_locks;
  return result;
}

class CountingLocksEnv : public jet::Env {
 public:
  std::unique_ptr<jet::PageFile> open(const std::string& path, jet::OpenMode mode) override {
    return jet::open_posix_file(path, mode, counting_lock_call);
  }
  std::unique_ptr<jet::PageFile> create(const std::string& path) override { return posix().create(path); }
  bool exists(const std::string& path) override { return posix().exists(path); }
  void remove(const std::string& path) override { posix().remove(path); }
  void rename(const std::string& a, const std::string& b) override { posix().rename(a, b); }
  void sync_directory_of(const std::string& path) override { posix().sync_directory_of(path); }
};

// More refusals than this is a wait, not a refusal at once.
constexpr int kAtOnce = 3;

// An emptying that cascades into a child table, started while a reader is in
// the middle of one operation: the reader sees the parent and the child as
// they were before, the writer waits instead of failing, and the reader's next
// operation sees both emptied (its cached pages are not reused). The writer's
// steps are watched through the fault-injection hooks: it asks for the lock
// during the operation, and its first write to the file comes after the end.
TEST(SharedReads, WriterWaitsForTheReadOperationWhichSeesOneState) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "jk-relations.mdb");
  const std::string parent = "Siparişler", child = "Sipariş Ayrıntıları";
  auto reader = jet::Database::open(copy.string());
  const uint64_t parent_before = count_rows(*reader, parent), child_before = count_rows(*reader, child);
  ASSERT_GT(parent_before, 0u);

  FaultyEnv env(0, FaultyEnv::Mode::kFailOnce);
  std::promise<void> locking_promise;
  std::future<void> locking = locking_promise.get_future();
  std::promise<void> writing_promise;
  std::future<void> writing = writing_promise.get_future();
  std::atomic<bool> asked{false}, wrote{false};
  env.set_hook([&](const std::string& op, const std::string& path) {
    if (op == "lock" && !asked.exchange(true)) locking_promise.set_value();
    if (op == "write" && path == copy.string() && !wrote.exchange(true)) writing_promise.set_value();
  });
  std::future<int> writer;
  {
    jet::ReadScope scope(*reader);
    EXPECT_EQ(count_rows(*reader, parent), parent_before);
    writer = std::async(std::launch::async, [&] {
      return error_number([&] {
        auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, env);
        jet::empty_table(*db, parent);
      });
    });
    locking.wait();  // the writer is at its lock, which the scope keeps from it
    // Watched for a while (far shorter than a writer's wait for readers), the
    // writer writes nothing to the file, and is still waiting, not refused.
    EXPECT_EQ(writing.wait_for(300ms), std::future_status::timeout) << "the writer wrote during a read operation";
    ASSERT_EQ(writer.wait_for(0s), std::future_status::timeout) << "the writer did not wait: " << writer.get();
    EXPECT_EQ(count_rows(*reader, parent), parent_before);
    EXPECT_EQ(count_rows(*reader, child), child_before);
  }
  EXPECT_EQ(writer.get(), 0);
  EXPECT_TRUE(wrote);

  jet::ReadScope after(*reader);
  EXPECT_EQ(count_rows(*reader, parent), 0u);
  EXPECT_LT(count_rows(*reader, child), child_before);
}

// While a writer holds the file, another writer is refused at once (not after
// the wait meant for readers), and a read operation is refused once its short
// wait is over, rather than reading a half-written state.
TEST(SharedReads, WriterHoldingTheFileRefusesWritersAtOnceAndReadersAfterAMoment) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "testV2000.mdb");
  const std::vector<uint8_t> before = read_bytes(copy);
  auto reader = jet::Database::open(copy.string());
  auto holder = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite);
  ASSERT_TRUE(holder->lock_exclusive());

  CountingLocksEnv counting;
  refused_locks = 0;
  EXPECT_EQ(error_number([&] {
              auto db = jet::Database::open(copy.string(), jet::OpenMode::kReadWrite, counting);
              jet::empty_table(*db, "Table1");
            }),
            3045);
  EXPECT_GE(refused_locks, 1);
  EXPECT_LE(refused_locks, kAtOnce) << "the second writer waited as if for a reader";
  EXPECT_EQ(error_number([&] { jet::ReadScope scope(*reader); }), 3045);

  holder->unlock();
  EXPECT_EQ(error_number([&] {
              jet::ReadScope scope(*reader);
              jet::ReadScope nested(*reader);
              count_rows(*reader, "Table1");
            }),
            0);
  EXPECT_EQ(read_bytes(copy), before);
}

// A writer waiting for a reader keeps new readers from starting (they wait
// for its commit instead of queueing ahead of it), while the reader it waits
// for can still open nested scopes.
TEST(SharedReads, WaitingWriterKeepsNewReadersOutButNotNestedScopes) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "testV2000.mdb");
  CountingLocksEnv counting;
  auto first = jet::Database::open(copy.string(), jet::OpenMode::kReadOnly, counting);
  auto second = jet::Database::open(copy.string());
  auto writer = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite);
  std::chrono::steady_clock::time_point written, second_read;
  std::future<bool> writing;
  std::future<int> reading;
  {
    jet::ReadScope scope(*first);
    writing = std::async(std::launch::async, [&] {
      if (!writer->lock_exclusive()) return false;
      std::this_thread::sleep_for(200ms);
      written = std::chrono::steady_clock::now();
      writer->unlock();
      return true;
    });
    std::this_thread::sleep_for(300ms);  // the writer now holds its pending lock
    ASSERT_EQ(writing.wait_for(0ms), std::future_status::timeout) << "the writer did not wait for the reader";
    reading = std::async(std::launch::async, [&] {
      return error_number([&] {
        jet::ReadScope later(*second);
        second_read = std::chrono::steady_clock::now();
      });
    });
    EXPECT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "a new reader started ahead of the writer";
    lock_requests = 0;
    EXPECT_EQ(error_number([&] {
                jet::ReadScope nested(*first);
                count_rows(*first, "Table1");
              }),
              0);
    EXPECT_EQ(lock_requests, 0) << "the nested scope asked for the lock it holds";
  }
  EXPECT_TRUE(writing.get());
  EXPECT_EQ(reading.get(), 0);
  EXPECT_GE(second_read, written) << "the new reader read before the writer had finished";
}

// Two opens that both read and both want to write: the second is refused at
// once instead of both waiting for each other's shared lock, and the first
// gets the file as soon as the second lets its shared lock go.
TEST(SharedReads, SecondReaderWantingToWriteIsRefusedAtOnce) {
  if (!corpus_present()) GTEST_SKIP() << "corpus folder " << corpus_dir() << " is absent";
  ScratchDir dir;
  const fs::path copy = writable_copy(dir, "testV2000.mdb");
  auto a = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite);
  auto b = jet::open_posix_file(copy.string(), jet::OpenMode::kReadWrite, counting_lock_call);
  ASSERT_TRUE(a->lock_shared());
  ASSERT_TRUE(b->lock_shared());
  std::future<bool> first = std::async(std::launch::async, [&] { return a->lock_exclusive(); });
  std::this_thread::sleep_for(200ms);
  refused_locks = 0;
  EXPECT_FALSE(b->lock_exclusive());
  EXPECT_LE(refused_locks, kAtOnce) << "the second writer waited for the first";
  b->unlock_shared();
  EXPECT_TRUE(first.get());
  a->unlock();
  a->unlock_shared();
  EXPECT_TRUE(b->lock_exclusive());
  b->unlock();
}

struct SpecialFile {
  const char* name;
  const char* path;  // empty: a FIFO made in the scratch folder
};

class NotARegularFile : public ::testing::TestWithParam<SpecialFile> {};

// Opening runs in a child process under an alarm, so an open that blocks
// fails the test instead of hanging the suite.
TEST_P(NotARegularFile, IsRefusedWith3343WithoutBlocking) {
  ScratchDir dir;
  std::string path = GetParam().path;
  if (path.empty()) {
    path = (dir.path() / "pipe.mdb").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  if (::access(path.c_str(), F_OK) != 0) GTEST_SKIP() << path << " is absent";
  for (jet::OpenMode mode : {jet::OpenMode::kReadOnly, jet::OpenMode::kReadWrite}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      int number = error_number([&] { jet::Database::open(path, mode); });
      ::_exit(number == 3343 ? 0 : number == 0 ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << path << ": the open blocked until the alarm";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
        << path << (mode == jet::OpenMode::kReadOnly ? " read-only" : " read-write") << ": 1 opened, 2 other error";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NotARegularFile,
                         ::testing::Values(SpecialFile{"Fifo", ""}, SpecialFile{"DevNull", "/dev/null"},
                                           SpecialFile{"DevZero", "/dev/zero"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet_test
