/*
 * Holds one text per SQL column of a table definition. get and set turn a field name and a 1-based
 * entry into a column index through column_index, and derive_key builds the key column's text from
 * the key_from parts.
 */
#include "host/runtime/storage/record.h"

#include <utility>

namespace host::storage {

namespace {
const std::string empty_value;
}

Record::Record(std::shared_ptr<const TableDef> table) : table_(std::move(table)) {
  values_.resize(column_count(*table_));
  auto key = column_index(*table_, table_->key);
  // When the key name resolves to no column, column 0 stands in as the key.
  key_column_ = key ? *key : 0;
}

const std::string& Record::get(std::string_view field, int entry) const {
  auto column = column_index(*table_, field, entry);
  // Returns a reference to a namespace-scope empty string, so the reference stays valid after the
  // call.
  return column ? values_[*column] : empty_value;
}

Status Record::set(std::string_view field, int entry, std::string value) {
  auto column = column_index(*table_, field, entry);
  if (!column) return column.error();
  values_[*column] = std::move(value);
  return {};
}

void Record::clear() {
  for (std::string& value : values_) value.clear();
}

void Record::derive_key() {
  if (table_->key_from.empty()) return;
  std::string key;
  for (std::size_t i = 0; i < table_->key_from.size(); ++i) {
    if (i != 0) key += '|';
    // Each part is entry 1 of its field, and an unknown part adds "". For example, parts with
    // values "x" and "y" give "x|y".
    key += get(table_->key_from[i]);
  }
  values_[key_column_] = std::move(key);
}

}  // namespace host::storage
