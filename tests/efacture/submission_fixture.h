// A host over the demo data with the demo invoice's printed PDF, and ENVOYER_EFACTURE called
// as the send dialog calls it: shared by the submission and the directory tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/demo_pdf.h"
#include "fixture.h"
#include "host/components/demo_data.h"
#include "host/components/install.h"

namespace efacture_test {

/// A file's whole content ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SubmissionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::install_components(*host);
    host::seed_demo_data(*host, {});
    std::filesystem::create_directories(pdf_dir);
    ASSERT_TRUE(cli::write_demo_invoice_pdf(pdf_path(), host::demo::kInvoiceNumber));
    pdf_bytes = slurp(pdf_path());
  }

  std::string pdf_path() const { return pdf_dir + "/" + pdf_name; }

  /// The call as the send dialog makes it (eight parameters); the result is preset to -1 so
  /// that a result never written shows.
  struct Outcome {
    int code = -1;
    double result = -1;
    std::string message;
  };
  Outcome submit(const std::string& ident = host::demo::kInvoice, const std::string& recipient = "compta@sgbois.fr") {
    Chaine pident(ident), folder(pdf_dir), file(pdf_name), dest(recipient), message("");
    Double result(-1);
    Entier logo(1), option(0);
    EvtParamRef evt{&pident, &folder, &file, &dest, &result, &message, &logo, &option};
    Outcome o;
    o.code = host::call_procedure(*host, nullptr, "*", "VNTEFAC", "INTERFACE", "ENVOYER_EFACTURE", &evt);
    o.result = result.decimal();
    o.message = message.texte();
    return o;
  }

  std::string pdf_dir = dir.file("pdf");
  std::string pdf_name = "Facture F2026-0042.pdf";
  std::string pdf_bytes;  // the printed PDF as written, to show that it is kept
};

}  // namespace efacture_test
