// The Factur-X file: a PDF/A-3 that carries the invoice's XML as "factur-x.xml".
#pragma once

#include <string>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// Name of the embedded XML file.
inline constexpr const char* kFacturxFileName = "factur-x.xml";

/// Writes `output`: the PDF/A-3 file `pdfa` with `xml` embedded as "factur-x.xml" (MIME type
/// text/xml, /AFRelationship /Alternative), listed in the catalog's /AF array, and the
/// Factur-X XMP metadata. A "factur-x.xml" already there is replaced. Fails with a French
/// message (the library's text in the detail) when the PDF cannot be read or written.
host::storage::Status embed_facturx(const std::string& pdfa, const std::string& xml, const std::string& output);

}  // namespace vnt::efacture
