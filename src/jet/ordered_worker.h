// One background thread that runs jobs in the order they are handed in, for
// a write that overlaps preparing its next batch with writing the last one.
// The thread starts with the first job and ends with the worker, so a write
// starts one thread however many batches it has.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace jet {

class OrderedWorker {
 public:
  OrderedWorker() = default;
  // Runs the jobs still queued, then ends the thread; never throws.
  ~OrderedWorker();
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;

  // Queues `job` behind every job handed in before it; the future gives its
  // outcome. Once a job has failed, the later ones are not run and give that
  // failure. Throws (starting the thread) with nothing queued.
  std::shared_future<void> run(std::function<void()> job);

 private:
  struct Job {
    std::function<void()> work;
    std::promise<void> done;
  };
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::exception_ptr failure_;  // touched by the thread alone
  std::thread thread_;
};

}  // namespace jet
