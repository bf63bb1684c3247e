/*
 * Seeds the training records, then writes one demonstration PDF per training document under the
 * data folder's demo directory and, unless quiet, prints how to send each.
 */
#include "cli/init_training.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "cli/demo_pdf.h"
#include "host/components/training_demo.h"

namespace cli {

std::string training_demo_pdf_path(const std::string& data_dir, const std::string& file_name) {
  return data_dir + "/demo/" + file_name;
}

int add_training_demo(host::Host& host, const std::string& data_dir, bool quiet) {
  host::seed_training_demo(host);
  const auto& documents = host::training_demo_documents();
  for (const auto& d : documents) {
    std::string pdf = training_demo_pdf_path(data_dir, d.pdf);
    // The throwing overload is used, so a folder that cannot be made ends the call with an
    // exception rather than a status.
    std::filesystem::create_directories(std::filesystem::path(pdf).parent_path());
    if (!write_demo_document_pdf(pdf, d.title, "Session SEC2026A - Securite des machines a bois, Nantes")) {
      std::fprintf(stderr, "Erreur : impossible d'écrire le PDF de démonstration %s\n", pdf.c_str());
      return 1;
    }
  }
  // All PDFs are written before anything is printed, so a failure at a later document leaves
  // earlier files on disk and prints no list.
  if (quiet) return 0;
  fmt::print("Formation : session {}, documents de démonstration :\n", host::demo::kCourse);
  for (const auto& d : documents) {
    std::string pdf = training_demo_pdf_path(data_dir, d.pdf);
    std::string trainer = d.trainer.empty() ? "" : " --animateur " + d.trainer;
    fmt::print("  {} {} : {}\n", d.kind, d.key, pdf);
    fmt::print("    vntemail --data '{}' send {} {} '{}'{}\n", data_dir, d.kind, d.key, pdf, trainer);
  }
  return 0;
}

}  // namespace cli
