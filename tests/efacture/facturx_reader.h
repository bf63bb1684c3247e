// Reading a Factur-X file back for the tests: the embedded XML through the PDF's /AF array,
// the XMP packet and the output intent (libqpdf), values of the XML by XPath (libxml2).
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>
#include <vector>

namespace efacture_test {

/// What a Factur-X file holds, as a reader finds it.
struct FacturxFile {
  bool opened = false;
  std::string af_relationship;  // /AFRelationship of the first /AF entry
  std::string af_name;          // its /UF
  std::string subtype;          // /Subtype of its embedded stream ("/text#2fxml" as qpdf unparses it)
  std::string xml;              // its content
  std::string xmp;              // the catalog's /Metadata stream
  bool xmp_filtered = false;    // the metadata stream is compressed (PDF/A forbids hiding it)
  std::string output_intent;    // /S of the first output intent
  bool output_profile = false;  // that intent carries an ICC profile stream
};

/// Reads the file back as a reader would. Throws qpdf's exception when it is no PDF.
/// Built apart, in C++17: libqpdf's headers do not compile as C++20 under clang.
FacturxFile read_facturx(const std::string& path);

/// An XML document queried by XPath with the rsm:, ram:, udt: prefixes bound.
class XmlQuery {
 public:
  explicit XmlQuery(const std::string& xml)
      : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "factur-x.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
             &xmlFreeDoc) {
    if (!doc_) return;
    ctx_.reset(xmlXPathNewContext(doc_.get()));
    const char* ns[][2] = {
        {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
        {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
        {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
        {"x", "adobe:ns:meta/"},
        {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
        {"fx", "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"},
        {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"}};
    for (const auto& [prefix, uri] : ns)
      xmlXPathRegisterNs(ctx_.get(), reinterpret_cast<const xmlChar*>(prefix), reinterpret_cast<const xmlChar*>(uri));
  }
  bool parsed() const { return doc_ != nullptr; }
  /// The text of every node the expression selects.
  std::vector<std::string> all(const std::string& xpath) const {
    std::vector<std::string> out;
    if (!ctx_) return out;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> r(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx_.get()), &xmlXPathFreeObject);
    if (!r || !r->nodesetval) return out;
    for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
    return out;
  }
  /// The first node's text, "" when none.
  std::string one(const std::string& xpath) const {
    auto v = all(xpath);
    return v.empty() ? std::string() : v.front();
  }

 private:
  struct CtxFree {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
  };
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
  std::unique_ptr<xmlXPathContext, CtxFree> ctx_;
};

}  // namespace efacture_test
