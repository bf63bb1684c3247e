// Fault injection at the host's boundary, for tests: the Nth call that writes a file,
// writes a table, hands a message to a mail server or files its copy in "Sent" fails as if
// the disk were full or the server unreachable. Owned by the host; unset, each hook costs one comparison.
//
// Usage (a test walking every failure point of one operation):
//   for (long n = 1;; ++n) {
//     host.faults().fail_call(n);
//     run_the_operation();
//     if (!host.faults().fired()) break;  // call n was never reached: the walk is complete
//   }
#pragma once

namespace host {

/// Where a fault can be injected.
enum class FaultSite {
  FileWrite,   ///< a file written atomically (template export, spool files)
  TableWrite,  ///< an insert, update or delete of a stored table
  MailSend,    ///< a message handed to the SMTP server or the local mail program
  MailCopy,    ///< a sent message filed in the IMAP "Sent" folder
};

/// Which boundary call fails. Header-only so that the storage library can hold one.
class FaultPlan {
 public:
  /// Makes the `n`th boundary call from now fail (1 = the next one), whatever its site;
  /// 0 clears the plan. Resets the count and fired().
  void fail_call(long n) { fail_calls(n, n == 0 ? 0 : 1); }
  /// Makes `count` boundary calls in a row fail, from the `first`th one from now (a disk that
  /// stays full); count 0 clears the plan. Resets the count and fired().
  void fail_calls(long first, long count) {
    fail_at_ = count > 0 ? first : 0;
    fail_until_ = count > 0 ? first + count - 1 : 0;
    calls_ = 0;
    fired_ = false;
  }
  /// Counts one call at `site`; true when that call is the one to fail. Never fails unset.
  bool should_fail(FaultSite site) {
    if (fail_at_ == 0) return false;
    ++calls_;
    if (calls_ < fail_at_ || calls_ > fail_until_) return false;
    fired_ = true;
    fired_site_ = site;
    return true;
  }
  /// True when the planned call was reached and failed.
  bool fired() const { return fired_; }
  /// The site of the last call that failed (meaningful when fired()).
  FaultSite fired_site() const { return fired_site_; }
  /// Boundary calls counted since fail_call().
  long calls() const { return calls_; }

 private:
  long fail_at_ = 0;                         // 1-based first call to fail, 0 = none
  long fail_until_ = 0;                      // last call to fail
  long calls_ = 0;                           // calls counted since fail_call()
  bool fired_ = false;                       // the planned call was reached
  FaultSite fired_site_ = FaultSite::FileWrite;  // where it was
};

}  // namespace host
