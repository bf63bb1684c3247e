#include "host/components/mail/interruption.h"

#include <csignal>

namespace vnt::mail {
namespace {

// A signal handler can reach nothing else: the one flag it sets, read by the watch.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

bool install(int signal_number, struct sigaction& previous) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return false;
  struct sigaction watch {};
  watch.sa_handler = on_interrupt;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and the step looks at the flag
  return ::sigaction(signal_number, &watch, &previous) == 0;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted = 0;
  int_installed_ = install(SIGINT, previous_int_);
  term_installed_ = install(SIGTERM, previous_term_);
}

InterruptWatch::~InterruptWatch() {
  if (int_installed_) ::sigaction(SIGINT, &previous_int_, nullptr);
  if (term_installed_) ::sigaction(SIGTERM, &previous_term_, nullptr);
}

bool InterruptWatch::interrupted() const { return g_interrupted != 0; }

}  // namespace vnt::mail
