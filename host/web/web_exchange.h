// The hand-off between the host's single thread, which runs the programs, and the web
// server's threads, which answer the page. The host thread publishes what the page must show
// (already rendered, since only that thread may read the programs' variables) and waits for
// the page's next input; the server threads read the published view and post inputs and jobs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/runtime/dialogs.h"

namespace host::web {

/// What the page shows over its own content: the open screen and the modal box, if any.
struct View {
  long version = 0;       // grows at each publish
  std::string screen;     // HTML of the open screen ("" when none)
  std::string modal;      // HTML of the modal box over it ("" when none)
  std::string waiting;    // text of the wait state in progress ("" when none)
};

/// One input from the page.
struct Input {
  enum Kind { Action, Answer } kind = Action;
  ScreenAction action;  // Action: what the user did on the screen
  std::string answer;   // Answer: the modal's value (a choice's value, a line index, a path, a text)
  bool cancelled = false;  // Answer: the modal was dismissed
  bool upload = false;     // Answer: a file sent for the file dialog (name and bytes below)
  std::string file_name;     // upload: the file's name as the browser sent it (untrusted)
  std::string file_content;  // upload: its bytes
};

class Exchange {
 public:
  /// `abandon_after`: how long the host waits without any request from the page (its polling
  /// stops when the tab is closed) before it takes the page for gone.
  explicit Exchange(std::chrono::milliseconds abandon_after);

  // ---- host thread ----
  /// Publishes a new screen / modal / wait text (each nullopt keeps its current value).
  void publish(std::optional<std::string> screen, std::optional<std::string> modal,
               std::optional<std::string> waiting = std::nullopt);
  /// The next input from the page, running the jobs posted meanwhile. nullopt when the page has
  /// been silent for `abandon_after` (the tab is gone: the caller abandons) or on shutdown.
  /// Once the page is taken for gone, returns nullopt at once until the page asks again.
  std::optional<Input> wait_input();
  /// Runs posted jobs until shutdown (the idle loop of `vntemail ui`).
  void serve_jobs();
  /// True while a screen is open (set by the web dialogs around a screen's life).
  void set_screen_open(bool open);
  /// Drops the inputs queued so far (they were meant for a window that is gone).
  void discard_inputs();

  // ---- server threads ----
  /// The view after `after_version`: returns as soon as there is a newer one, or after `wait`
  /// with the current one. Every call counts as a sign of life of the page.
  View view(long after_version, std::chrono::milliseconds wait);
  /// A sign of life of the page without reading the view.
  void heard_from_page();
  /// Queues an input for the host thread; false when nothing waits for one: an action needs an
  /// open screen with no modal over it, an answer needs a modal. Publishing a box drops the
  /// inputs still queued (a double click must not answer the next box).
  bool post(Input input);
  /// Runs `job` on the host thread (between two inputs, or in the idle loop) and waits up to
  /// `limit` for it to finish; false when the host stayed busy (the job is then dropped unrun)
  /// or on shutdown.
  bool run_on_host(std::function<void()> job, std::chrono::milliseconds limit);
  /// Queues `job` (which opens a screen: a send dialog, the template list) to run on the host
  /// thread without waiting for it; false when a screen is already open or one is queued.
  /// When the job returns, the screen is taken off the page and the queued inputs dropped.
  bool start_on_host(std::function<void()> job);
  /// True while a screen is open: a second screen is refused.
  bool screen_open() const;
  /// `after` runs on the host thread each time a job of start_on_host has ended (its screen
  /// closed); set before serving. Its failure is reported on stderr, never thrown.
  void after_screen_job(std::function<void()> after);
  /// Ends every wait (host and server); later calls return at once.
  void shutdown();
  bool is_shut_down() const;

 private:
  struct Job {
    std::function<void()> run;
    bool done = false;
    bool dropped = false;
  };
  void run_jobs(std::unique_lock<std::mutex>& lock);
  /// The page was heard from now (the mutex held): it is not gone.
  void heard_locked();

  std::chrono::milliseconds abandon_after_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  View view_;
  std::deque<Input> inputs_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::function<void()> after_screen_job_;
  std::chrono::steady_clock::time_point last_heard_;
  int viewers_ = 0;           // long polls in progress: the page is there while one waits
  bool page_gone_ = false;
  bool screen_job_ = false;   // a job of start_on_host is queued or running
  bool screen_open_ = false;
  bool shut_down_ = false;
};

}  // namespace host::web
