// The Factur-X file built from a printed PDF: PDF/A-3 by Ghostscript, the XML embedded and
// declared by libqpdf. The XML itself is judged in rules_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/demo_pdf.h"
#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/efacture/cii_xml.h"
#include "host/components/efacture/facturx_pdf.h"
#include "host/components/efacture/pdfa.h"
#include "sample_invoice.h"

namespace ef = vnt::efacture;
using namespace efacture_test;

namespace {

TEST(FacturxFile, PdfaConversionEmbedsTheXmlWithItsDeclarationsAndKeepsTheInput) {
  TempDir dir;
  const std::string printed = dir.file("facture.pdf");
  ASSERT_TRUE(cli::write_demo_invoice_pdf(printed, "F2026-0042"));
  // Time and size of the printed file, compared after both steps to show that neither step writes
  // to its input.
  const auto before = std::filesystem::last_write_time(printed);
  const auto size = std::filesystem::file_size(printed);

  ef::PdfaJob job;
  job.input = printed;
  job.output = dir.file("pdfa.pdf");
  job.work_dir = dir.path();
  // Parentheses and a backslash, which a PDF string literal has to escape, are placed in the
  // document title.
  job.title = "Facture (F2026-0042) \\ essai";
  ASSERT_TRUE(ef::convert_to_pdfa3(job).ok());
  const std::string xml = ef::build_cii_xml(sample_invoice());
  // Embedding reads the PDF/A file and writes a third file, fx.pdf, which is the one read back
  // below.
  ASSERT_TRUE(ef::embed_facturx(job.output, xml, dir.file("fx.pdf")).ok());
  EXPECT_EQ(std::filesystem::last_write_time(printed), before);
  EXPECT_EQ(std::filesystem::file_size(printed), size);

  FacturxFile f = read_facturx(dir.file("fx.pdf"));
  EXPECT_EQ(f.af_relationship, "/Alternative");
  EXPECT_EQ(f.af_name, "factur-x.xml");
  EXPECT_EQ(f.subtype, "/text/xml");
  EXPECT_EQ(f.xml, xml);
  EXPECT_EQ(f.output_intent, "/GTS_PDFA1");
  EXPECT_TRUE(f.output_profile);
  EXPECT_FALSE(f.xmp_filtered);
  // The XMP packet has text before the x:xmpmeta element, and only the element onward is parsed.
  // Without that tag, find gives npos and substr throws, which fails the test.
  XmlQuery xmp(f.xmp.substr(f.xmp.find("<x:xmpmeta")));
  ASSERT_TRUE(xmp.parsed());
  EXPECT_EQ(xmp.all("//pdfaid:part").size(), 1u);
  EXPECT_EQ(xmp.one("//pdfaid:part"), "3");
  EXPECT_EQ(xmp.one("//fx:ConformanceLevel"), "EN 16931");
}

TEST(FacturxFile, ConversionFailuresAreReportedInFrench) {
  TempDir dir;
  {
    std::FILE* f = std::fopen(dir.file("faux.pdf").c_str(), "wb");
    std::fputs("ceci n'est pas un PDF", f);
    std::fclose(f);
  }
  struct Case {
    std::string input, program, message;
  };
  // A non-PDF input and a missing input both give the Ghostscript failure message. A program path
  // that does not exist gives the install hint instead.
  const Case cases[] = {
      {dir.file("faux.pdf"), "gs", "La conversion de la facture en PDF/A-3 a échoué (Ghostscript)."},
      {dir.file("absent.pdf"), "gs", "La conversion de la facture en PDF/A-3 a échoué (Ghostscript)."},
      {dir.file("faux.pdf"), "/nonexistent/gs", "Ghostscript est introuvable : installez le paquet ghostscript."},
  };
  for (const Case& c : cases) {
    ef::PdfaJob job;
    job.input = c.input;
    job.output = dir.file("out.pdf");
    job.work_dir = dir.path();
    job.program = c.program;
    auto s = ef::convert_to_pdfa3(job);
    ASSERT_FALSE(s.ok()) << c.input;
    EXPECT_EQ(s.error().message, c.message) << c.input;
  }
  // Embedding into a file that is not a PDF fails with a message of its own.
  auto bad = ef::embed_facturx(dir.file("faux.pdf"), "<x/>", dir.file("o.pdf"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Le fichier Factur-X n'a pas pu être écrit.");
}

}  // namespace
