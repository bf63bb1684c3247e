/*
 * Opens the PDF/A-3 with qpdf, adds the XML as an embedded file stream with its file
 * specification, names that specification in the catalog's /AF array, then rewrites or creates the
 * catalog's XMP metadata through facturx_xmp before writing the whole document to `output`. Any
 * std::exception thrown on the way becomes a Failure status, so callers only ever see a Status.
 */
#include "host/components/efacture/facturx_pdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <exception>

#include "host/components/efacture/xmp.h"

namespace st = host::storage;

namespace vnt::efacture {
namespace {

std::string stream_text(QPDFObjectHandle stream) {
  // qpdf_dl_all decodes every filter, so the text is the plain XMP even when the stream is
  // compressed.
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace

st::Status embed_facturx(const std::string& pdfa, const std::string& xml, const std::string& output) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(pdfa.c_str());

    const std::string now = QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, xml);
    stream.setSubtype("text/xml").setModDate(now).setCreationDate(now);
    QPDFFileSpecObjectHelper attachment = QPDFFileSpecObjectHelper::createFileSpec(pdf, kFacturxFileName, stream);
    attachment.setDescription("Factur-X invoice");
    attachment.getObjectHandle().replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(kFacturxFileName, attachment);

    QPDFObjectHandle root = pdf.getRoot();
    // The new array holds only this attachment, so any /AF entries the source had are replaced.
    root.replaceKey("/AF", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{attachment.getObjectHandle()}));

    QPDFObjectHandle metadata = root.getKey("/Metadata");
    // Without a metadata stream facturx_xmp gets an empty text; if it fails, its error is returned
    // before anything is written.
    auto xmp = facturx_xmp(metadata.isStream() ? stream_text(metadata) : std::string());
    if (!xmp) return xmp.error();
    if (metadata.isStream()) {
      // Null filter and decode parameters drop the old stream's filter, so the stored bytes are
      // the new XMP text itself.
      metadata.replaceStreamData(*xmp, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } else {
      QPDFObjectHandle fresh = pdf.newStream(*xmp);
      fresh.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
      fresh.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
      root.replaceKey("/Metadata", fresh);
    }

    QPDFWriter writer(pdf, output.c_str());
    writer.write();
    return {};
  } catch (const std::exception& e) {
    // Reading, editing and writing errors all land here, with the library's message kept as the
    // detail.
    return st::Error{st::ErrorKind::Failure, "Le fichier Factur-X n'a pas pu être écrit.", e.what()};
  }
}

}  // namespace vnt::efacture
