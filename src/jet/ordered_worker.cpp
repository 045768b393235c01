/*
 * Runs queued jobs one by one on a single thread, handing each outcome, or the first failure, to
 * the job's future.
 */
#include "jet/ordered_worker.h"

namespace jet {

OrderedWorker::~OrderedWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

std::shared_future<void> OrderedWorker::run(std::function<void()> job) {
  if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  Job queued{std::move(job), {}};
  std::shared_future<void> done = queued.done.get_future().share();
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(queued));
  }
  wake_.notify_one();
  return done;
}

void OrderedWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // An empty queue here means `stopping_` is set, so the thread ends only once the queue is
      // drained.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (failure_) {
      // The promise is settled even though the job is skipped; otherwise its waiters would get a
      // broken-promise error instead.
      job.done.set_exception(failure_);
      continue;
    }
    try {
      job.work();
      job.done.set_value();
    } catch (...) {
      failure_ = std::current_exception();
      job.done.set_exception(failure_);
    }
  }
}

}  // namespace jet
