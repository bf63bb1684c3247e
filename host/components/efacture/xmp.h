// The XMP metadata of a Factur-X file: the PDF/A identification and the fx: properties,
// with the PDF/A extension schema that declares them.
#pragma once

#include <string>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// Namespace of the Factur-X properties.
inline constexpr const char* kFacturxNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

/// The metadata packet `existing` (as Ghostscript wrote it; "" for none) with the PDF/A-3B
/// identification and fx: DocumentType INVOICE, DocumentFileName factur-x.xml, Version 1.0,
/// ConformanceLevel EN 16931; earlier pdfaid: and fx: properties are replaced, the others kept.
/// Fails with InvalidValue when `existing` is not XML or has no rdf:RDF element.
host::storage::Result<std::string> facturx_xmp(const std::string& existing);

}  // namespace vnt::efacture
