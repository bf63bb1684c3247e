/*
 * Writes and reads CDAR status messages with libxml2. build_cdar builds a tree under a root in the
 * rsm namespace. Each element is added through add, which passes text through xml_text and throws
 * std::bad_alloc when libxml returns null; the tree is then serialized as indented UTF-8.
 * read_cdar parses the text, checks the root's namespace and name, and fills a StatusMessage from
 * XPath string values. Dates travel as bare digit strings and are converted both ways. Every
 * libxml object is owned by a unique_ptr with its matching free function, so early returns and
 * exceptions release it.
 */
#include "host/components/efacture/cdar.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <new>

#include "host/components/efacture/cii_xml.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace vnt::efacture {
namespace {

// Namespace URIs shared by the writer and the reader; read_cdar compares the root's namespace
// against kRsm exactly.
constexpr const char* kRsm = "urn:un:unece:uncefact:data:standard:CrossDomainAcknowledgementAndResponse:100";
constexpr const char* kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
constexpr const char* kUdt = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
constexpr const char* kQdt = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Deleters for std::unique_ptr, so each libxml object is freed with its own function on every exit
// path, including a thrown std::bad_alloc.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

// Adds a child element in `ns`; with no text the element is empty. The cleaned text is held in a
// local so its buffer lives through the xmlNewTextChild call, which escapes it.
xmlNode* add(xmlNode* parent, xmlNs* ns, const char* name, const std::string* text = nullptr) {
  const std::string value = text ? xml_text(*text) : std::string();
  xmlNode* node = xmlNewTextChild(parent, ns, x(name), text ? x(value.c_str()) : nullptr);
  if (!node) throw std::bad_alloc();
  return node;
}

// Keeps only ASCII digits, e.g. "2024-03-15T12:30" gives "202403151230"; an input without digits
// gives "".
std::string digits_of(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

}  // namespace

std::string build_cdar(const StatusMessage& m) {
  std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(x("1.0")));
  if (!doc) throw std::bad_alloc();
  xmlNode* root = xmlNewNode(nullptr, x("CrossDomainAcknowledgementAndResponse"));
  if (!root) throw std::bad_alloc();
  xmlDocSetRootElement(doc.get(), root);
  xmlNs* rsm = xmlNewNs(root, x(kRsm), x("rsm"));
  xmlNs* ram = xmlNewNs(root, x(kRam), x("ram"));
  xmlNs* udt = xmlNewNs(root, x(kUdt), x("udt"));
  xmlNs* qdt = xmlNewNs(root, x(kQdt), x("qdt"));
  xmlSetNs(root, rsm);
  // The value is taken by reference, so temporaries such as string literals stay alive until add
  // returns.
  auto text = [&](xmlNode* parent, xmlNs* ns, const char* name, const std::string& value) { return add(parent, ns, name, &value); };
  // Writes a ram holder with a DateTimeString child in `ns`. With time, the digits are padded with
  // zeros and cut to 14: "2024-03-15T12:30" → "202403151230000000" → "20240315123000", format 204.
  // Without time they are cut to 8: "20240315", format 102. Fewer than 8 digits are written as
  // they are.
  auto moment = [&](xmlNode* parent, xmlNs* ns, const char* holder, const std::string& iso, bool with_time) {
    xmlNode* h = add(parent, ram, holder);
    std::string d = digits_of(iso);
    d = with_time ? (d + "000000").substr(0, 14) : d.substr(0, 8);
    xmlNode* s = text(h, ns, "DateTimeString", d);
    xmlSetProp(s, x("format"), x(with_time ? "204" : "102"));
  };

  xmlNode* context = add(root, rsm, "ExchangedDocumentContext");
  text(add(context, ram, "GuidelineSpecifiedDocumentContextParameter"), ram, "ID", "urn.cpro.gouv.fr:1p0:CDV:invoice");
  xmlNode* exchanged = add(root, rsm, "ExchangedDocument");
  text(exchanged, ram, "ID", m.id);
  text(exchanged, ram, "TypeCode", "23");
  moment(exchanged, udt, "IssueDateTime", m.issued, true);
  xmlNode* sender = add(exchanged, ram, "SenderTradeParty");
  text(sender, ram, "Name", m.sender);
  // An empty sender role is written as "SE".
  text(sender, ram, "RoleCode", m.sender_role.empty() ? "SE" : m.sender_role);

  xmlNode* ack = add(root, rsm, "AcknowledgementDocument");
  text(add(ack, ram, "MultipleReferencesIndicator"), udt, "Indicator", "false");
  text(ack, ram, "TypeCode", "23");
  moment(ack, udt, "IssueDateTime", m.issued, true);
  xmlNode* ref = add(ack, ram, "ReferenceReferencedDocument");
  text(ref, ram, "IssuerAssignedID", m.invoice);
  text(ref, ram, "TypeCode", "380");
  // The invoice date is written date-only, unlike the two IssueDateTime elements above.
  moment(ref, qdt, "FormattedIssueDateTime", m.invoice_date, false);
  // The code is written as its decimal number; read_cdar only accepts one to three digits back.
  text(ref, ram, "ProcessConditionCode", std::to_string(m.code));
  if (!m.label.empty()) text(ref, ram, "ProcessCondition", m.label);
  // The status block appears only when a reason code or a reason text exists, and it holds just
  // the non-empty ones.
  if (!m.reason_code.empty() || !m.reason.empty()) {
    xmlNode* status = add(ref, ram, "SpecifiedDocumentStatus");
    if (!m.reason_code.empty()) text(status, ram, "ReasonCode", m.reason_code);
    if (!m.reason.empty()) text(status, ram, "Reason", m.reason);
  }
  if (!m.amount.empty()) {
    // The amount cashed or paid travels as a characteristic of the referenced invoice.
    xmlNode* c = add(ref, ram, "SpecifiedDocumentCharacteristic");
    text(c, ram, "TypeCode", "MEN");
    text(c, ram, "ValueAmount", m.amount);
  }
  xmlChar* buffer = nullptr;
  int size = 0;
  // Indented UTF-8 with the XML declaration; libxml allocates the buffer, which is copied into the
  // string and then released with xmlFree.
  xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 1);
  if (!buffer) throw std::bad_alloc();
  std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return out;
}

st::Result<StatusMessage> read_cdar(const std::string& xml) {
  // Each refusal is an InvalidValue error with the French prefix and no detail.
  auto refused = [](const std::string& why) {
    return st::Error{st::ErrorKind::InvalidValue, "Message de statut illisible : " + why + ".", {}};
  };
  // No network, no external entities: the document is the platform's, not ours.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "cdar.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                                                      XML_PARSE_NOWARNING));
  // A null document means the parser rejected the text; the flags above keep libxml from printing
  // its errors.
  if (!doc) return refused("ce n'est pas du XML");
  std::unique_ptr<xmlXPathContext, ContextFree> ctx(xmlXPathNewContext(doc.get()));
  if (!ctx) throw std::bad_alloc();
  xmlXPathRegisterNs(ctx.get(), x("rsm"), x(kRsm));
  xmlXPathRegisterNs(ctx.get(), x("ram"), x(kRam));
  // Evaluates string(path), the string value of the first matching node. Both a path that matches
  // nothing and a failed evaluation give "".
  auto value = [&](const std::string& path) {
    std::unique_ptr<xmlXPathObject, ObjectFree> o(xmlXPathEvalExpression(x(("string(" + path + ")").c_str()), ctx.get()));
    return o && o->stringval ? std::string(reinterpret_cast<const char*>(o->stringval)) : std::string();
  };
  // An empty name means there is no root element. The namespace URI and the local name must both
  // match, so a root with the right name in another namespace is refused.
  if (value("name(/*)").empty() || value("namespace-uri(/*)") != kRsm || value("local-name(/*)") != "CrossDomainAcknowledgementAndResponse")
    return refused("ce n'est pas un message CDAR");
  // Turns digits back into ISO form: "20240315123000" with time gives "2024-03-15T12:30:00". With
  // fewer than 14 digits only the date is kept, and with fewer than 8 the digits come back
  // unchanged.
  auto iso = [](const std::string& digits, bool with_time) {
    if (digits.size() < 8) return digits;
    std::string out = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    if (with_time && digits.size() >= 14)
      out += "T" + digits.substr(8, 2) + ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
    return out;
  };
  const std::string ref = "/rsm:CrossDomainAcknowledgementAndResponse/rsm:AcknowledgementDocument/ram:ReferenceReferencedDocument/";
  const std::string exchanged = "/rsm:CrossDomainAcknowledgementAndResponse/rsm:ExchangedDocument/";
  StatusMessage m;
  m.id = value(exchanged + "ram:ID");
  m.issued = iso(digits_of(value(exchanged + "ram:IssueDateTime/*")), true);
  m.sender = value(exchanged + "ram:SenderTradeParty/ram:Name");
  m.sender_role = value(exchanged + "ram:SenderTradeParty/ram:RoleCode");
  m.invoice = value(ref + "ram:IssuerAssignedID");
  m.invoice_date = iso(digits_of(value(ref + "ram:FormattedIssueDateTime/*")), false);
  const std::string code = value(ref + "ram:ProcessConditionCode");
  m.label = value(ref + "ram:ProcessCondition");
  m.reason_code = value(ref + "ram:SpecifiedDocumentStatus/ram:ReasonCode");
  m.reason = value(ref + "ram:SpecifiedDocumentStatus/ram:Reason");
  // Only the first ValueAmount is read, whatever its characteristic's TypeCode.
  m.amount = value(ref + "ram:SpecifiedDocumentCharacteristic/ram:ValueAmount");
  if (m.invoice.empty()) return refused("le numéro de la facture manque");
  // Only one to three digits are accepted, so std::stoi cannot throw or overflow: "212" passes,
  // while "2a", "1000" and "" are refused.
  if (code.empty() || code.size() > 3 || digits_of(code) != code) return refused("le code du statut manque ou est invalide");
  m.code = std::stoi(code);
  return m;
}

}  // namespace vnt::efacture
