#include "host/components/efacture/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace vnt::efacture {
namespace {

// The folders alive now, for the signal handler. A handler reaches nothing but static storage,
// hence this one process-wide list of fixed-size paths: a slot is claimed, its path written,
// then it is listed; the handler reads listed slots only.
constexpr int kSlots = 8;
enum SlotState { kFree, kClaimed, kListed };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
Slot slots[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction previous_actions[2];  // what each signal did before ours, restored before it is raised again
std::once_flag handlers_installed;

// Removes what `dir` holds (depth-limited), with async-signal-safe calls only.
void empty_folder(int dir, int depth) {
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 16; ++pass) {
    bool removed = false;
    (void)lseek(dir, 0, SEEK_SET);
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct Entry {
          unsigned long long inode;
          long long offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(dir, name, 0) == 0) {
          removed = true;
        } else if (depth > 0 && (errno == EISDIR || errno == EPERM)) {
          const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            empty_folder(sub, depth - 1);
            close(sub);
          }
          if (unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
    }
    if (!removed) return;
  }
}

void remove_listed_folders() {
  for (Slot& slot : slots) {
    if (slot.state.load() != kListed) continue;
    const int dir = open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
      empty_folder(dir, 4);
      close(dir);
    }
    (void)rmdir(slot.path);
  }
}

void on_signal(int signal) {
  const int saved = errno;
  remove_listed_folders();
  const int index = signal == SIGINT ? 0 : 1;
  const struct sigaction& before = previous_actions[index];
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && (before.sa_flags & SA_SIGINFO) == 0) {
    // The program's own handler still runs, as before.
    before.sa_handler(signal);
    errno = saved;
    return;
  }
  // Ended by the signal, as without us: the parent sees the same status.
  sigaction(signal, &before, nullptr);
  raise(signal);
  errno = saved;
}

void install_handlers() {
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    previous_actions[i] = current;
    // An ignored signal stays ignored; a handler taking siginfo is left alone.
    if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction ours {};
    ours.sa_handler = on_signal;
    sigemptyset(&ours.sa_mask);
    for (int s : kSignals) sigaddset(&ours.sa_mask, s);
    ours.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &ours, nullptr);
  }
}

// Blocks SIGINT and SIGTERM while alive, so that a folder is never made and left unlisted.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : kSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

WorkFolder::WorkFolder() {
  std::call_once(handlers_installed, install_handlers);
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "vntemail-efacture-XXXXXX").string();
  if (ec || pattern.size() >= PATH_MAX) return;
  SignalsHeld held;
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(slots[i].path, pattern.c_str(), pattern.size() + 1);
    slots[i].state.store(kListed);
    slot_ = i;
    break;
  }
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  SignalsHeld held;
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (slot_ >= 0) slots[slot_].state.store(kFree);
}

}  // namespace vnt::efacture
