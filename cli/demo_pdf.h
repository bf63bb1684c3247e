// The demonstration invoice as a small, valid PDF file.
#pragma once

#include <string>

namespace cli {

/// Writes a one-page PDF showing the invoice `number` to `path` (replaced when present).
/// False when the file cannot be written.
bool write_demo_invoice_pdf(const std::string& path, const std::string& number);

/// Writes a one-page PDF with a `title` and one `line` (plain ASCII, no parenthesis) for a
/// training document of the demonstration. False when the file cannot be written.
bool write_demo_document_pdf(const std::string& path, const std::string& title, const std::string& line);

/// Writes a one-page PDF whose page content is `page` (text in the standard Helvetica font, "/F1",
/// so no font is embedded). False when the file cannot be written.
bool write_demo_page_pdf(const std::string& path, const std::string& page);

}  // namespace cli
