/*
 * Rewrites an XMP metadata packet so that it identifies a Factur-X PDF/A-3B file. The given
 * packet, or a minimal skeleton when it is empty, is parsed with libxml2, and the first rdf:RDF
 * element is found depth-first. Every pdfaid: and fx: property is stripped from its descriptions,
 * then three new rdf:Description elements are appended: the PDF/A identification, the fx: values,
 * and the extension schema that declares them. The tree is serialised and wrapped in xpacket
 * instructions. Unreadable input returns InvalidValue, while a libxml2 allocation failure is
 * thrown as std::bad_alloc.
 */
#include "host/components/efacture/xmp.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace st = host::storage;

namespace vnt::efacture {
namespace {

// Namespaces are matched by URI through in_namespace, never by prefix, so a packet that binds
// another prefix to one of these is still recognised.
constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
constexpr const char* kPdfaExtension = "http://www.aiim.org/pdfa/ns/extension/";
constexpr const char* kPdfaSchema = "http://www.aiim.org/pdfa/ns/schema#";
constexpr const char* kPdfaProperty = "http://www.aiim.org/pdfa/ns/property#";

// Used when no packet exists; it declares the rdf namespace so that find_rdf finds its rdf:RDF
// element.
constexpr const char* kSkeleton =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
    "</x:xmpmeta>";

// Lets unique_ptr free the parsed document on every exit, including a bad_alloc thrown while the
// tree is being edited.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// An unqualified node (null ns) never matches.
bool in_namespace(const xmlNs* ns, const char* uri) { return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), uri) == 0; }

// Checks each sibling from `node` on, then its descendants, and returns the first match, so the
// root itself (usually x:xmpmeta) may be skipped.
xmlNode* find_rdf(xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (in_namespace(node->ns, kRdf) && std::strcmp(reinterpret_cast<const char*>(node->name), "RDF") == 0) return node;
    if (xmlNode* found = find_rdf(node->children)) return found;
  }
  return nullptr;
}

// Removes from every rdf:Description the properties (elements or attributes) of namespace `uri`.
void strip(xmlNode* rdf, const char* uri) {
  // Only direct element children of rdf:RDF are treated as descriptions; properties nested deeper
  // are left as they are.
  for (xmlNode* d = rdf->children; d; d = d->next) {
    if (d->type != XML_ELEMENT_NODE) continue;
    // Matches are collected first because freeing a node during the walk would leave `c->next`
    // dangling.
    std::vector<xmlNode*> children;
    for (xmlNode* c = d->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && in_namespace(c->ns, uri)) children.push_back(c);
    for (xmlNode* c : children) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    // Attributes follow the same collect-then-remove order, since xmlRemoveProp unlinks and frees
    // each one.
    std::vector<xmlAttr*> attributes;
    for (xmlAttr* a = d->properties; a; a = a->next)
      if (in_namespace(a->ns, uri)) attributes.push_back(a);
    for (xmlAttr* a : attributes) xmlRemoveProp(a);
  }
}

// A null result from libxml2 is taken as an allocation failure and thrown.
xmlNode* element(xmlNode* parent, xmlNs* ns, const char* name, const char* text = nullptr) {
  xmlNode* node = xmlNewTextChild(parent, ns, x(name), text ? x(text) : nullptr);
  if (!node) throw std::bad_alloc();
  return node;
}

// The namespace is declared on `node`, so it is in scope only for that description and its
// descendants.
xmlNs* ns(xmlNode* node, const char* uri, const char* prefix) {
  xmlNs* n = xmlNewNs(node, x(uri), x(prefix));
  if (!n) throw std::bad_alloc();
  return n;
}

xmlNode* description(xmlNode* rdf, xmlNs* rdf_ns) {
  xmlNode* d = element(rdf, rdf_ns, "Description");
  if (!xmlSetNsProp(d, rdf_ns, x("about"), x(""))) throw std::bad_alloc();
  return d;
}

// Reuses the document's own rdf namespace (rdf->ns) so that new Description, Bag, li and Seq
// elements carry its existing prefix. The three descriptions come after any that stripping kept.
void add_properties(xmlNode* rdf) {
  xmlNs* r = rdf->ns;
  xmlNode* id = description(rdf, r);
  xmlNs* pdfaid = ns(id, kPdfaId, "pdfaid");
  element(id, pdfaid, "part", "3");
  element(id, pdfaid, "conformance", "B");

  xmlNode* fx_desc = description(rdf, r);
  xmlNs* fx = ns(fx_desc, kFacturxNamespace, "fx");
  element(fx_desc, fx, "DocumentType", "INVOICE");
  element(fx_desc, fx, "DocumentFileName", "factur-x.xml");
  element(fx_desc, fx, "Version", "1.0");
  element(fx_desc, fx, "ConformanceLevel", "EN 16931");

  // PDF/A accepts only declared properties: the extension schema declares the four fx: ones.
  xmlNode* ext = description(rdf, r);
  xmlNs* ext_ns = ns(ext, kPdfaExtension, "pdfaExtension");
  xmlNs* schema_ns = ns(ext, kPdfaSchema, "pdfaSchema");
  xmlNs* property_ns = ns(ext, kPdfaProperty, "pdfaProperty");
  // Builds pdfaExtension:schemas > rdf:Bag > rdf:li, where parseType Resource lets the li hold
  // properties directly.
  xmlNode* bag = element(element(ext, ext_ns, "schemas"), r, "Bag");
  xmlNode* li = element(bag, r, "li");
  if (!xmlSetNsProp(li, r, x("parseType"), x("Resource"))) throw std::bad_alloc();
  element(li, schema_ns, "schema", "Factur-X PDFA Extension Schema");
  element(li, schema_ns, "namespaceURI", kFacturxNamespace);
  element(li, schema_ns, "prefix", "fx");
  xmlNode* seq = element(element(li, schema_ns, "property"), r, "Seq");
  // One pdfaProperty entry per fx: element written above, each with this description text.
  const char* properties[][2] = {{"DocumentFileName", "name of the embedded XML invoice file"},
                                 {"DocumentType", "INVOICE"},
                                 {"Version", "The actual version of the Factur-X XML schema"},
                                 {"ConformanceLevel", "The conformance level of the embedded Factur-X data"}};
  for (const auto& [name, text] : properties) {
    xmlNode* p = element(seq, r, "li");
    if (!xmlSetNsProp(p, r, x("parseType"), x("Resource"))) throw std::bad_alloc();
    element(p, property_ns, "name", name);
    element(p, property_ns, "valueType", "Text");
    element(p, property_ns, "category", "external");
    element(p, property_ns, "description", text);
  }
}

}  // namespace

st::Result<std::string> facturx_xmp(const std::string& existing) {
  const std::string& source = existing.empty() ? std::string(kSkeleton) : existing;
  // XML_PARSE_NONET stops the parser from fetching anything over the network, and the two
  // silencing flags keep libxml2 from printing. A parse failure yields a null document.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(source.data(), static_cast<int>(source.size()), "xmp.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  xmlNode* rdf = root ? find_rdf(root) : nullptr;
  if (!rdf) return st::Error{st::ErrorKind::InvalidValue, "Les métadonnées XMP du PDF sont illisibles.", {}};
  // Stripping before adding keeps a packet that was processed before from carrying its pdfaid: and
  // fx: properties twice.
  strip(rdf, kPdfaId);
  strip(rdf, kFacturxNamespace);
  add_properties(rdf);
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
  // Only the root element is dumped, indented, so processing instructions outside it, such as an
  // earlier xpacket wrapper, are dropped rather than doubled.
  if (!buffer || xmlNodeDump(buffer.get(), doc.get(), root, 0, 1) < 0) throw std::bad_alloc();
  // The packet wrapper lets a reader find the metadata without parsing the PDF.
  std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  packet.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  packet += "\n<?xpacket end=\"w\"?>";
  return packet;
}

}  // namespace vnt::efacture
