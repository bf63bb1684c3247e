// Before a send dialog opens: is the document's component known, and does the
// document exist? Any front-end calls it, so a typo never sends a mail to a
// template's fixed addresses with an empty subject.
#pragma once

#include <string>

namespace host {

class Host;

/// "" when `component` names a document this host keeps and the record `ident` exists;
/// otherwise the French reason ("Composant inconnu : ...", "Document introuvable : ...").
/// A component known only by its mail template (no table behind it) is accepted as it is.
/// Throws a host failure (Exception*) when the data folder cannot be read.
std::string check_document(Host& host, const std::string& component, const std::string& ident);

}  // namespace host
