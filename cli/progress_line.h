// A progress line for long runs, on standard error: redrawn in place on a terminal,
// a line every tenth of the work otherwise (logs stay short).
#pragma once

#include <chrono>
#include <string>

namespace cli {

class ProgressLine {
 public:
  /// `what` names the items: "fiches".
  explicit ProgressLine(std::string what);
  /// Reports `done` items out of `total` (total 0 = unknown); cheap when called per item.
  void update(long done, long total);
  /// Ends the line (prints the final count once).
  void finish();

 private:
  std::string what_;
  bool terminal_;
  long done_ = 0, total_ = 0;
  long last_tenth_ = -1;
  std::chrono::steady_clock::time_point started_, last_draw_;
  bool drawn_ = false;
};

}  // namespace cli
