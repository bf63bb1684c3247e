// Mail templates as JSON, for backup and transfer between installations.
//
// A file holds {"format": "vntemail-modeles", "version": 1, "modeles": [...]}; each template
// names its fields as the table does, with the message whole in "MESSAGE_EMAIL" (stored in
// three slices of 255 characters) and the tags as arrays of ten entries.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/runtime/storage/record.h"
#include "host/runtime/storage/status.h"

namespace cli {

/// Longest message a template holds: three slices of 255 characters.
inline constexpr std::size_t kMessageSlice = 255;
inline constexpr std::size_t kMessageMax = 3 * kMessageSlice;

/// The whole message of a template record (its three slices joined).
std::string template_message(const host::storage::Record& record);

/// Puts `message` into the record's three slices, cut by characters (never inside one).
/// Fails with InvalidValue, in French, over 765 characters: nothing is cut.
host::storage::Status set_template_message(host::storage::Record& record, const std::string& message);

/// A template record as a JSON object.
nlohmann::ordered_json template_to_json(const host::storage::Record& record);

/// A JSON object as a template record of `empty`'s table. Fails naming the template and the
/// field: an unknown field, a value of the wrong type, a text over its width, a message over
/// 765 characters, no CODE, a control character (a line break or tab only in the message).
host::storage::Result<host::storage::Record> template_from_json(const nlohmann::ordered_json& object,
                                                                const host::storage::Record& empty);

/// The whole document of an export.
nlohmann::ordered_json templates_document(const std::vector<host::storage::Record>& records);

/// The templates of an import document; fails on a document of another kind or version, or
/// on the first bad template (nothing is returned then, so nothing gets written).
host::storage::Result<std::vector<host::storage::Record>> templates_from_document(const nlohmann::ordered_json& document,
                                                                                 const host::storage::Record& empty);

}  // namespace cli
