// The invoice as Cross Industry Invoice XML at the EN 16931 profile: the file embedded in
// the Factur-X PDF as "factur-x.xml".
#pragma once

#include <string>

#include "host/components/efacture/invoice.h"

namespace vnt::efacture {

/// The guideline identifier of the EN 16931 profile, written in the XML's context.
inline constexpr const char* kEn16931Guideline = "urn:cen.eu:en16931:2017";

/// The XML (UTF-8, with its declaration) of `invoice`, whose totals are computed. Every text is
/// escaped by the XML library; invalid UTF-8 is read as Windows-1252 and control characters that
/// XML cannot carry are dropped. Throws std::bad_alloc only.
std::string build_cii_xml(const Invoice& invoice);

/// Text made fit for XML: valid UTF-8, without the control characters XML 1.0 forbids.
std::string xml_text(const std::string& text);

}  // namespace vnt::efacture
