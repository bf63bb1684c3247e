/*
 * Opens a PDF with libqpdf and copies into a FacturxFile what a Factur-X check needs: the first
 * /AF attachment's relationship, name, subtype and decoded content, the catalog's XMP metadata and
 * the first output intent. Keys that are missing or of the wrong type leave the field at its
 * default.
 */
#include "facturx_reader.h"

#include <qpdf/QPDF.hh>

namespace efacture_test {
namespace {

std::string stream_text(QPDFObjectHandle stream) {
  // qpdf_dl_all decodes every filter, so the text is the uncompressed content and not the stored
  // bytes.
  auto data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace

FacturxFile read_facturx(const std::string& path) {
  FacturxFile f;
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  // Throws on a file that is not a PDF before opened is set, so any FacturxFile this returns has
  // opened true.
  pdf.processFile(path.c_str());
  f.opened = true;
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle af = root.getKey("/AF");
  if (af.isArray() && af.getArrayNItems() > 0) {
    QPDFObjectHandle attachment = af.getArrayItem(0);
    if (attachment.getKey("/AFRelationship").isName()) f.af_relationship = attachment.getKey("/AFRelationship").getName();
    if (attachment.getKey("/UF").isString()) f.af_name = attachment.getKey("/UF").getUTF8Value();
    QPDFObjectHandle stream = attachment.getKey("/EF").getKey("/F");
    if (stream.isStream()) {
      if (stream.getDict().getKey("/Subtype").isName()) f.subtype = stream.getDict().getKey("/Subtype").getName();
      f.xml = stream_text(stream);
    }
  }
  QPDFObjectHandle metadata = root.getKey("/Metadata");
  if (metadata.isStream()) {
    // Recorded before decoding, because stream_text undoes the filter and the decoded text alone
    // cannot show whether the stream was compressed.
    f.xmp_filtered = metadata.getDict().hasKey("/Filter");
    f.xmp = stream_text(metadata);
  }
  QPDFObjectHandle intents = root.getKey("/OutputIntents");
  if (intents.isArray() && intents.getArrayNItems() > 0) {
    QPDFObjectHandle intent = intents.getArrayItem(0);
    if (intent.getKey("/S").isName()) f.output_intent = intent.getKey("/S").getName();
    f.output_profile = intent.getKey("/DestOutputProfile").isStream();
  }
  return f;
}

}  // namespace efacture_test
