// A printed PDF turned into PDF/A-3b by Ghostscript, run as a child process.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// What the conversion needs.
struct PdfaJob {
  std::string input;      // the printed PDF (read only)
  std::string output;     // the PDF/A-3b file written
  std::string work_dir;   // an existing private folder for the conversion's own files
  std::string title;      // the document title recorded in the PDF
  std::chrono::seconds timeout{60};  // the child is killed after this time
  std::string program = "gs";        // the Ghostscript command, found on PATH
};

/// Runs Ghostscript without a shell (arguments as a vector) with the sRGB output intent of
/// its own installation. Fails with a French message when Ghostscript or its PDF/A files are
/// missing, when it fails (its last output line in the detail), or when it runs out of time
/// (it is killed then). The input is never modified.
host::storage::Status convert_to_pdfa3(const PdfaJob& job);

/// The command line of that conversion: `program` with the PDF/A-3 options, reading the colour
/// profile `icc` and the definition file `definition`, converting `input` into `output`.
std::vector<std::string> pdfa_arguments(const std::string& program, const std::string& icc,
                                        const std::string& definition, const std::string& input,
                                        const std::string& output);

}  // namespace vnt::efacture
