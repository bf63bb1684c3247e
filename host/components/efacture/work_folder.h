// The private folder where an invoice is converted: it holds copies of the invoice, so it
// never outlives the submission, not even when the process is interrupted.
#pragma once

#include <filesystem>

namespace vnt::efacture {

/// A folder "vntemail-efacture-XXXXXX" under the temporary folder (TMPDIR), 0700, removed with
/// everything in it when destroyed, or when SIGINT or SIGTERM ends the process meanwhile (the
/// signal then ends it as it would have). path() is empty when the folder could not be made.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  /// The folder; empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int slot_ = -1;  // its place in the list the signal handler empties; -1 when not listed
};

}  // namespace vnt::efacture
