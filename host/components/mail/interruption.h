// Ctrl+C during one long step (the copy to "Sent"): while a watch lives, SIGINT and SIGTERM
// only raise a flag that the step polls, so that the step stops and the work around it
// (the journal, the PDF) still ends as it should.
#pragma once

#include <signal.h>

namespace vnt::mail {

/// Catches SIGINT and SIGTERM for its lifetime, then puts the previous handlers back.
/// A signal the process ignored stays ignored. One watch at a time.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  /// True once SIGINT or SIGTERM arrived since the watch began.
  bool interrupted() const;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  bool int_installed_ = false;
  bool term_installed_ = false;
};

}  // namespace vnt::mail
