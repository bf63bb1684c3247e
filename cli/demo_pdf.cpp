/*
 * Builds each demonstration page as a PDF text stream and writes it through write_demo_page_pdf,
 * which wraps any page content in the same five-object, one-page document followed by its
 * cross-reference table. The fill-in functions place their values unescaped inside PDF literal
 * strings, which is why the header asks for text without parentheses.
 */
#include "cli/demo_pdf.h"

#include <fmt/format.h>

#include <fstream>
#include <vector>

namespace cli {

bool write_demo_invoice_pdf(const std::string& path, const std::string& number) {
  // The number is the only value substituted; the rest of the page, including the amounts and the
  // positions in points from the bottom-left corner, is fixed text.
  return write_demo_page_pdf(path, fmt::format(
      "BT /F1 20 Tf 72 760 Td (Menuiserie Durand SARL) Tj ET\n"
      "BT /F1 14 Tf 72 720 Td (Facture {}) Tj ET\n"
      "BT /F1 11 Tf 72 690 Td (Client : Societe Generale des Bois, 3 rue des Chenes, 44000 Nantes) Tj ET\n"
      "BT /F1 11 Tf 72 660 Td (Escalier chene massif, pose comprise         1 275,50 EUR HT) Tj ET\n"
      "BT /F1 11 Tf 72 640 Td (TVA 20 %                                        255,10 EUR) Tj ET\n"
      "BT /F1 12 Tf 72 610 Td (Total TTC                                     1 530,60 EUR) Tj ET\n"
      "BT /F1 9 Tf 72 560 Td (Document de demonstration VNTEMAIL) Tj ET\n",
      number));
}

bool write_demo_document_pdf(const std::string& path, const std::string& title, const std::string& line) {
  return write_demo_page_pdf(path, fmt::format("BT /F1 20 Tf 72 760 Td (Durand Formation) Tj ET\n"
                                               "BT /F1 14 Tf 72 720 Td ({}) Tj ET\n"
                                               "BT /F1 11 Tf 72 690 Td ({}) Tj ET\n"
                                               "BT /F1 9 Tf 72 560 Td (Document de demonstration VNTEMAIL) Tj ET\n",
                                               title, line));
}

bool write_demo_page_pdf(const std::string& path, const std::string& page) {
  // Object i of this list is written as object number i + 1, which the fixed references rely on:
  // catalog 1, page tree 2, page 3, content stream 4, font 5. The stream's Length is the byte size
  // of page.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", page.size(), page),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Byte offset at which object i + 1 begins, taken before its header is appended; the xref
    // table lists these.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  std::size_t xref = out.size();
  // Each xref entry is exactly 20 bytes, and the count includes the free entry 0, so five objects
  // give "0 6".
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  // A failed open or write leaves failbit set, and close adds it when the flush fails, so the bool
  // cast below reports any of them.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace cli
