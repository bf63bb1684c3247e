// The hand-off between the host thread and the server threads: one mutex, one condition
// variable; every change of state wakes every waiter, who checks what it waits for.
#include "host/web/web_exchange.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace host::web {

using Clock = std::chrono::steady_clock;

Exchange::Exchange(std::chrono::milliseconds abandon_after)
    : abandon_after_(abandon_after), last_heard_(Clock::now()) {}

void Exchange::publish(std::optional<std::string> screen, std::optional<std::string> modal,
                       std::optional<std::string> waiting) {
  std::lock_guard lock(mutex_);
  if (screen) view_.screen = std::move(*screen);
  if (modal) {
    // What was clicked before a box showed was not an answer to it.
    if (!modal->empty()) inputs_.clear();
    view_.modal = std::move(*modal);
  }
  if (waiting) view_.waiting = std::move(*waiting);
  ++view_.version;
  changed_.notify_all();
}

void Exchange::run_jobs(std::unique_lock<std::mutex>& lock) {
  while (!jobs_.empty() && !shut_down_) {
    std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    if (job->dropped) continue;
    lock.unlock();
    try {
      job->run();
    } catch (const std::exception& e) {
      // A job is host code drawing a page: its failure must not end the host thread.
      std::fprintf(stderr, "vntemail ui : une tâche a échoué : %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "vntemail ui : une tâche a échoué\n");
    }
    lock.lock();
    job->done = true;
    changed_.notify_all();
  }
}

std::optional<Input> Exchange::wait_input() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (shut_down_) return std::nullopt;
    run_jobs(lock);
    if (shut_down_) return std::nullopt;
    if (!inputs_.empty()) {
      Input input = std::move(inputs_.front());
      inputs_.pop_front();
      return input;
    }
    if (page_gone_) return std::nullopt;
    auto now = Clock::now();
    if (viewers_ == 0 && now - last_heard_ >= abandon_after_) {
      page_gone_ = true;
      return std::nullopt;
    }
    // A long poll in progress is a page still there; check again after a full period.
    auto until = viewers_ > 0 ? now + abandon_after_ : last_heard_ + abandon_after_;
    changed_.wait_until(lock, until);
  }
}

void Exchange::serve_jobs() {
  std::unique_lock lock(mutex_);
  while (!shut_down_) {
    run_jobs(lock);
    changed_.wait(lock, [&] { return shut_down_ || !jobs_.empty(); });
  }
}

void Exchange::set_screen_open(bool open) {
  std::lock_guard lock(mutex_);
  screen_open_ = open;
  changed_.notify_all();
}

void Exchange::discard_inputs() {
  std::lock_guard lock(mutex_);
  inputs_.clear();
}

View Exchange::view(long after_version, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ++viewers_;
  heard_locked();
  changed_.wait_for(lock, wait, [&] { return shut_down_ || view_.version != after_version; });
  --viewers_;
  heard_locked();
  return view_;
}

void Exchange::heard_locked() {
  last_heard_ = Clock::now();
  page_gone_ = false;
  changed_.notify_all();
}

void Exchange::heard_from_page() {
  std::lock_guard lock(mutex_);
  heard_locked();
}

bool Exchange::post(Input input) {
  std::lock_guard lock(mutex_);
  if (shut_down_) return false;
  bool waits = input.kind == Input::Answer ? !view_.modal.empty()
                                           : screen_open_ && !view_.screen.empty() && view_.modal.empty();
  if (!waits) return false;
  inputs_.push_back(std::move(input));
  heard_locked();
  return true;
}

bool Exchange::run_on_host(std::function<void()> job, std::chrono::milliseconds limit) {
  auto queued = std::make_shared<Job>();
  queued->run = std::move(job);
  std::unique_lock lock(mutex_);
  if (shut_down_) return false;
  jobs_.push_back(queued);
  changed_.notify_all();
  changed_.wait_for(lock, limit, [&] { return queued->done || shut_down_; });
  if (queued->done) return true;
  auto it = std::find(jobs_.begin(), jobs_.end(), queued);
  if (it != jobs_.end()) {
    // Not started: drop it, so that it never runs after its caller has given up.
    jobs_.erase(it);
    queued->dropped = true;
    return false;
  }
  // Started: it uses its caller's data, so wait for its end whatever the limit.
  changed_.wait(lock, [&] { return queued->done; });
  return true;
}

bool Exchange::start_on_host(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (shut_down_ || screen_open_ || screen_job_) return false;
  screen_job_ = true;
  auto queued = std::make_shared<Job>();
  queued->run = [this, job = std::move(job)] {
    // Runs last, once the screen is off the page, whether the job returned or threw.
    struct After {
      const std::function<void()>& run;
      ~After() {
        if (!run) return;
        try {
          run();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "vntemail ui : la fin de fenêtre a échoué : %s\n", e.what());
        }
      }
    } after{after_screen_job_};
    struct Close {
      Exchange& exchange;
      ~Close() {
        // The job's screen has ended: off the page, and the clicks meant for it dropped.
        std::lock_guard lock(exchange.mutex_);
        exchange.view_.screen.clear();
        exchange.view_.modal.clear();
        exchange.view_.waiting.clear();
        ++exchange.view_.version;
        exchange.inputs_.clear();
        exchange.screen_open_ = false;
        exchange.screen_job_ = false;
        exchange.changed_.notify_all();
      }
    } close{*this};
    job();
  };
  jobs_.push_back(std::move(queued));
  changed_.notify_all();
  return true;
}

bool Exchange::screen_open() const {
  std::lock_guard lock(mutex_);
  return screen_open_ || screen_job_;
}

void Exchange::after_screen_job(std::function<void()> after) {
  std::lock_guard lock(mutex_);
  after_screen_job_ = std::move(after);
}

void Exchange::shutdown() {
  std::lock_guard lock(mutex_);
  shut_down_ = true;
  changed_.notify_all();
}

bool Exchange::is_shut_down() const {
  std::lock_guard lock(mutex_);
  return shut_down_;
}

}  // namespace host::web
