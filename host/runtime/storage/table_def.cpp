/*
 * Builds and checks the plain-data table definitions: helpers make each kind of field, map one
 * entry of a field to its SQL column or message label, and find fields with ASCII case ignored.
 * Each field takes `repeat` consecutive columns in declaration order, so column_count and
 * column_index share that layout. check_definition returns the first problem it meets as an
 * InvalidValue, while column_index reports unknown names or entries as UnknownName.
 */
#include "host/runtime/storage/table_def.h"

#include <utility>

namespace host::storage {

namespace {

// Upper bound on a field's entries, enforced by check_definition.
constexpr int max_repeat = 99;

// Every definition failure carries the qualified table name in its message and the specific reason
// in its detail.
Error definition_error(const TableDef& table, std::string detail) {
  return Error{ErrorKind::InvalidValue,
               "La définition de la table " + qualified_name(table) + " est incorrecte.",
               std::move(detail)};
}

// Only ASCII a–z change; any other byte, including those of multibyte UTF-8 characters, passes
// through unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

FieldDef text_field(std::string name, int width, int repeat, std::string link) {
  return FieldDef{std::move(name), FieldKind::Text, width, repeat, std::move(link), {}};
}

FieldDef integer_field(std::string name, std::string link) {
  // Integer fields get width 0 and exactly one entry.
  return FieldDef{std::move(name), FieldKind::Integer, 0, 1, std::move(link), {}};
}

FieldDef decimal_field(std::string name) { return FieldDef{std::move(name), FieldKind::Decimal, 0, 1, {}, {}}; }

FieldDef date_field(std::string name) { return FieldDef{std::move(name), FieldKind::Date, 0, 1, {}, {}}; }

std::string qualified_name(const TableDef& table) { return table.base + "." + table.name; }

std::string column_name(const FieldDef& field, int entry) {
  // The entry is ignored for a single field; NOMTAG with 10 entries, entry 3, gives "NOMTAG#3".
  return field.repeat == 1 ? field.name : field.name + "#" + std::to_string(entry);
}

std::string field_label(const FieldDef& field, int entry) {
  return field.repeat == 1 ? field.name : field.name + "(" + std::to_string(entry) + ")";
}

bool same_name(std::string_view a, std::string_view b) {
  // Upper-casing keeps the byte length, so names of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

std::string upper_ascii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = ascii_upper(c);
  return upper;
}

const FieldDef* find_field(const TableDef& table, std::string_view name) {
  for (const FieldDef& field : table.fields) {
    if (same_name(field.name, name)) return &field;
  }
  return nullptr;
}

std::size_t column_count(const TableDef& table) {
  std::size_t n = 0;
  // Example: CODE (1 entry) and NOMTAG (10 entries) give 11 columns.
  for (const FieldDef& field : table.fields) n += static_cast<std::size_t>(field.repeat);
  return n;
}

Result<std::size_t> column_index(const TableDef& table, std::string_view name, int entry) {
  std::size_t index = 0;
  for (const FieldDef& field : table.fields) {
    if (same_name(field.name, name)) {
      // Entries are 1-based; 0 or anything above the field's repeat is rejected.
      if (entry < 1 || entry > field.repeat) {
        return Error{ErrorKind::UnknownName,
                     "Le champ " + field.name + " de la table " + qualified_name(table) +
                         " n'a pas d'élément " + std::to_string(entry) + " (il en a " +
                         std::to_string(field.repeat) + ").",
                     "entry out of range"};
      }
      // Example: with CODE (1) then NOMTAG (10), NOMTAG entry 3 is at 1 + 2 = 3, and a field after
      // NOMTAG is at 11.
      return index + static_cast<std::size_t>(entry - 1);
    }
    index += static_cast<std::size_t>(field.repeat);
  }
  // Reached only when no field matches the name.
  return Error{ErrorKind::UnknownName,
               "Le champ " + std::string(name) + " n'existe pas dans la table " + qualified_name(table) + ".",
               "unknown field"};
}

Status check_definition(const TableDef& table) {
  if (table.base.empty() || table.name.empty()) return definition_error(table, "empty base or table name");
  if (table.fields.empty()) return definition_error(table, "no field");
  // Fields are checked in order and the first failure is returned, so a later field's problem
  // surfaces only after earlier ones are fixed.
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const FieldDef& field = table.fields[i];
    if (field.name.empty()) return definition_error(table, "field " + std::to_string(i + 1) + " has no name");
    // '#' separates a field from its entry in column names.
    if (field.name.find('#') != std::string::npos) {
      return definition_error(table, "field " + field.name + ": '#' is reserved for entries");
    }
    // Below 1 would give a field no column at all.
    if (field.repeat < 1 || field.repeat > max_repeat) {
      return definition_error(table, "field " + field.name + ": repeat must be 1.." + std::to_string(max_repeat));
    }
    if (field.kind == FieldKind::Text && field.width <= 0) {
      return definition_error(table, "text field " + field.name + " needs a width > 0");
    }
    // Each field is compared with every earlier one, case ignored, so "code" and "CODE" count as
    // the same field.
    for (std::size_t j = 0; j < i; ++j) {
      if (same_name(table.fields[j].name, field.name)) {
        return definition_error(table, "field " + field.name + " declared twice");
      }
    }
  }
  // Every field name is non-empty by now, so an empty key name finds no field and fails here.
  const FieldDef* key = find_field(table, table.key);
  if (key == nullptr) return definition_error(table, "key field '" + table.key + "' is not a field");
  if (key->repeat != 1) return definition_error(table, "key field " + key->name + " is repeated");
  if (key->kind != FieldKind::Text && key->kind != FieldKind::Integer) {
    return definition_error(table, "key field " + key->name + " must be text or integer");
  }
  for (const std::string& part : table.key_from) {
    const FieldDef* f = find_field(table, part);
    // One test rejects a part that is unknown, repeated or the key itself, and any derived key
    // whose key field is not text.
    if (f == nullptr || f->repeat != 1 || same_name(f->name, key->name) || key->kind != FieldKind::Text) {
      return definition_error(table, "derived key " + key->name + ": part '" + part + "' is not a usable field");
    }
  }
  // An empty key_from skips the loop; the default Status means success.
  return {};
}

}  // namespace host::storage
