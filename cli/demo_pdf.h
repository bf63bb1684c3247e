// The demonstration invoice as a small, valid PDF file.
#pragma once

#include <string>

namespace cli {

/// Writes a one-page PDF showing the invoice `number` to `path` (replaced when present).
/// False when the file cannot be written.
bool write_demo_invoice_pdf(const std::string& path, const std::string& number);

}  // namespace cli
