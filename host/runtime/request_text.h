// The text form of a selection request, as a list hands it to an editor:
//   CHAMP OP "valeur" [ET CHAMP OP "valeur"]... [TRI CHAMP [DESC]]
// OP is one of = / # < <= > >=; a repeated field's entry is written CHAMP(n); inside a
// value a double quote is doubled. The empty text is every record in key order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/storage/selection.h"

namespace host {

/// The text of `selection` (criteria values as stored, order when set).
std::string request_text(const storage::Selection& selection);

/// The selection written `text`; nullopt and a French reason in `error` when it does not read
/// (unknown operator, missing quote, a word out of place). Field names are not checked here.
std::optional<storage::Selection> parse_request(std::string_view text, std::string& error);

}  // namespace host
