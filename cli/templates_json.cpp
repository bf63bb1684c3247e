/*
 * Converts mail templates between table records and JSON for export and import. A template's
 * message is stored over three slice fields; in JSON it appears once, under the first slice's
 * name, joined on export and split again on import. The document wraps the template list with a
 * format name and a version, both checked on import. Import rebuilds each record from an empty
 * one, refuses unknown fields, non-text values, control characters and texts over a field's width,
 * and rejects duplicate codes; the first error ends the import.
 */
#include "cli/templates_json.h"

#include "host/runtime/storage/table_def.h"
#include "host/runtime/text/printable.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace st = host::storage;
using json = nlohmann::ordered_json;

namespace {

constexpr const char* kSlices[] = {"MESSAGE_EMAIL", "MESSAGE_EMAIL2", "MESSAGE_EMAIL3"};
constexpr const char* kFormat = "vntemail-modeles";
constexpr int kVersion = 1;

// Only the second and third slices are hidden; the first slice's name carries the whole message.
bool is_slice(const std::string& name) { return name == kSlices[1] || name == kSlices[2]; }

st::Error bad(const std::string& code, const std::string& text) {
  // Prefixes the message with the template's code made printable, or "sans code" when it has none.
  return st::Error{st::ErrorKind::InvalidValue,
                   "Modèle " + (code.empty() ? std::string("sans code") : host::text::printable(code)) + " : " + text, "template import"};
}

// A JSON value as the text the table stores: strings as they stand, numbers in their spelling.
// A message keeps its line breaks and tabs; every other text is one line.
st::Result<std::string> as_text(const json& value, const std::string& code, const std::string& field,
                                bool multi_line = false) {
  if (value.is_string()) {
    // Shown later on terminals: an escape sequence or a bell in a template is never meant.
    std::string text = value.get<std::string>();
    // `multi_line` lets line breaks and tabs through; it is set only for the message.
    const std::string bad_char = host::text::forbidden_character(text, multi_line);
    if (!bad_char.empty())
      return bad(code, "le champ " + field + " contient un caractère de contrôle ou un octet invalide (" + bad_char +
                           ") ; il est refusé.");
    return text;
  }
  // Integers become their decimal spelling and null an empty text; floats, booleans, arrays and
  // objects are refused.
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_null()) return std::string();
  return bad(code, "le champ " + field + " doit être un texte.");
}

}  // namespace

std::string template_message(const st::Record& record) {
  std::string out;
  for (const char* slice : kSlices) out += record.get(slice);
  return out;
}

st::Status set_template_message(st::Record& record, const std::string& message) {
  // Counted in characters, not bytes, like the slices below.
  std::size_t length = host::text::length(message);
  if (length > kMessageMax)
    return st::Error{st::ErrorKind::TooLong,
                     "Le message du modèle " + record.key() + " compte " + std::to_string(length) +
                         " caractères ; un modèle en accepte au plus " + std::to_string(kMessageMax) + ".",
                     "message over three slices"};
  for (int i = 0; i < 3; ++i) {
    // Slice i holds characters i*kMessageSlice+1 through (i+1)*kMessageSlice, counted from 1.
    long from = static_cast<long>(i * kMessageSlice) + 1;
    // A slice starting past the end is set empty, which clears what a longer earlier message left
    // there.
    std::string slice = static_cast<std::size_t>(from) > length
                            ? std::string()
                            : host::text::substring(message, from, from + static_cast<long>(kMessageSlice) - 1);
    // Stops at the first refused slice; the slices before it are already set.
    if (st::Status s = record.set(kSlices[i], slice); !s) return s;
  }
  return {};
}

json template_to_json(const st::Record& record) {
  json object = json::object();
  // Keys follow the table's field order, since `ordered_json` keeps insertion order.
  for (const st::FieldDef& field : record.table().fields) {
    if (is_slice(field.name)) continue;
    if (field.name == kSlices[0]) {
      object[field.name] = template_message(record);
    } else if (field.repeat > 1) {
      json entries = json::array();
      // Every entry of a repeated field is exported, empty ones included, so the array length
      // always equals `repeat`.
      for (int e = 1; e <= field.repeat; ++e) entries.push_back(record.get(field.name, e));
      object[field.name] = entries;
    } else {
      object[field.name] = record.get(field.name);
    }
  }
  return object;
}

st::Result<st::Record> template_from_json(const json& object, const st::Record& empty) {
  st::Record record = empty;
  // Cleared first, so a field missing from the JSON ends up empty rather than keeping the
  // template's contents.
  record.clear();
  // The code is read before the checks so that their messages can name it.
  std::string code = object.is_object() && object.contains("CODE") && object["CODE"].is_string()
                         ? object["CODE"].get<std::string>()
                         : std::string();
  if (!object.is_object()) return bad(code, "un modèle doit être un objet JSON.");
  if (code.empty()) return bad(code, "le champ CODE manque ou est vide.");
  for (const auto& [name, value] : object.items()) {
    const st::FieldDef* field = st::find_field(record.table(), name);
    // Slice names are refused, so the message can only be set through the first slice's name.
    if (field == nullptr || is_slice(field->name)) return bad(code, "champ inconnu : " + host::text::printable(name) + ".");
    if (field->name == kSlices[0]) {
      auto text = as_text(value, code, name, /*multi_line=*/true);
      if (!text) return text.error();
      if (st::Status s = set_template_message(record, *text); !s) return bad(code, s.error().message);
      continue;
    }
    if (field->repeat > 1) {
      // A shorter array leaves the remaining entries cleared.
      if (!value.is_array() || value.size() > static_cast<std::size_t>(field->repeat))
        return bad(code, "le champ " + name + " doit être une liste d'au plus " + std::to_string(field->repeat) +
                             " textes.");
      for (std::size_t e = 0; e < value.size(); ++e) {
        auto text = as_text(value[e], code, name);
        if (!text) return text.error();
        if (st::Status s = record.set(field->name, static_cast<int>(e) + 1, *text); !s)
          return bad(code, s.error().message);
      }
      continue;
    }
    auto text = as_text(value, code, name);
    if (!text) return text.error();
    // Width is checked here in characters, so the message names both the limit and the actual
    // count.
    if (field->kind == st::FieldKind::Text && field->width > 0 &&
        host::text::length(*text) > static_cast<std::size_t>(field->width))
      return bad(code, "le champ " + name + " accepte au plus " + std::to_string(field->width) +
                           " caractères ; la valeur en compte " + std::to_string(host::text::length(*text)) + ".");
    if (st::Status s = record.set(field->name, *text); !s) return bad(code, s.error().message);
  }
  return record;
}

json templates_document(const std::vector<st::Record>& records) {
  json list = json::array();
  for (const st::Record& r : records) list.push_back(template_to_json(r));
  return json{{"format", kFormat}, {"version", kVersion}, {"modeles", list}};
}

st::Result<std::vector<st::Record>> templates_from_document(const json& document, const st::Record& empty) {
  if (!document.is_object() || document.value("format", "") != kFormat || !document.contains("modeles") ||
      !document["modeles"].is_array())
    return st::Error{st::ErrorKind::InvalidValue, "Ce fichier n'est pas un export de modèles VNTEMAIL.",
                     "missing format or modeles"};
  // A missing version reads as 0 and is refused like any version other than kVersion.
  if (document.value("version", 0) != kVersion)
    return st::Error{st::ErrorKind::InvalidValue,
                     "Cet export de modèles a été fait par une autre version (format " +
                         std::to_string(document.value("version", 0)) + ").",
                     "unsupported version"};
  std::vector<st::Record> out;
  for (const json& object : document["modeles"]) {
    auto record = template_from_json(object, empty);
    if (!record) return record.error();
    // Duplicates are found by key, comparing each record against all those kept so far.
    for (const st::Record& seen : out)
      if (seen.key() == record->key())
        return bad(record->key(), "il figure deux fois dans le fichier.");
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace cli
