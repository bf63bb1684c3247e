// `vntemail init --demo`, training part: the training records and the PDFs of their documents.
#pragma once

#include <string>

namespace host {
class Host;
}

namespace cli {

/// Writes the training demonstration records and one PDF per training document into
/// `data_dir`/demo, and (unless `quiet`) prints each document's kind, key and PDF path with the
/// command that sends it. 0 on success; 1, with a French error on standard error, when a PDF
/// cannot be written. A table that cannot be written is a host failure (Exception*).
int add_training_demo(host::Host& host, const std::string& data_dir, bool quiet);

/// Path of the demonstration PDF named `file_name`.
std::string training_demo_pdf_path(const std::string& data_dir, const std::string& file_name);

}  // namespace cli
