/*
 * Reports progress on standard error. On a terminal, update redraws one line in place at most
 * every 100 ms. Otherwise it prints a line each time the done/total ratio enters a new tenth, and
 * only when the total is known. finish clears the drawn line and prints the count and elapsed
 * seconds. It stays silent if nothing was ever reported or counted.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

ProgressLine::ProgressLine(std::string what)
    : what_(std::move(what)), terminal_(isatty(fileno(stderr)) != 0), started_(std::chrono::steady_clock::now()) {}

void ProgressLine::update(long done, long total) {
  done_ = done;
  total_ = total;
  auto now = std::chrono::steady_clock::now();
  if (terminal_) {
    // Redrawing ten times a second is plenty and keeps a fast walk fast.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    drawn_ = true;
    if (total > 0)
      std::fprintf(stderr, "\r%ld/%ld %s (%ld %%)", done, total, what_.c_str(), done * 100 / total);
    else
      std::fprintf(stderr, "\r%ld %s", done, what_.c_str());
    std::fflush(stderr);
    return;
  }
  if (total <= 0) return;
  // For 37 of 120 this gives tenth 3. Because last_tenth_ starts at -1, the first call always
  // prints, even with done 0.
  long tenth = done * 10 / total;
  if (tenth == last_tenth_) return;
  last_tenth_ = tenth;
  std::fprintf(stderr, "%ld/%ld %s\n", done, total, what_.c_str());
}

void ProgressLine::finish() {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // "\r\033[K" returns to the start of the line and erases the redrawn text before the summary
  // line.
  if (terminal_ && drawn_) std::fputs("\r\033[K", stderr);
  if (drawn_ || last_tenth_ >= 0 || done_ > 0)
    std::fprintf(stderr, "%ld %s en %.1f s\n", done_, what_.c_str(), seconds);
}

}  // namespace cli
