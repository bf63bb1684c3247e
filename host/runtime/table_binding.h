// Host side of a program's Table: what it is bound to (a stored table or an
// interface record), its current record, its criteria and its walk.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/host_runtime.h"
#include "host/runtime/data.h"
#include "host/runtime/storage/cursor.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/storage/stored_table.h"

struct Table::Etat {
  Automate* owner = nullptr;  // program whose expressions see the table; may be null
  std::string base, name, alias;

  // Bound on first use, so that a program can be built before its data folder is open.
  bool bound = false;
  host::InterfaceRecord* interface = nullptr;  // "I_" tables: the host's interface record
  std::optional<host::storage::StoredTable> stored;
  std::optional<host::storage::Record> own;    // the current record of a stored table
  std::string loaded_key;                      // key of the record as read, "" for a new one

  host::storage::Selection selection;
  std::optional<host::storage::Cursor> cursor;

  // The field dictionary only changes with the schema, yet programs walk the same selection
  // of it for every record: its records are kept for the selection last read.
  bool dictionary = false;                       // set by bind(): base "@@", table "$CHP$"
  std::optional<host::storage::Selection> kept_selection;  // selection of kept_rows
  std::vector<host::storage::Record> kept_rows;
  std::optional<std::size_t> kept_at;            // next kept row; empty: no walk under way

  /// Binds to the interface record or the stored table; a host failure when neither exists.
  void bind();
  /// The current record (binding first).
  host::storage::Record& record();
  /// The stored table; a host failure for an interface table that has none.
  host::storage::StoredTable& table();
  /// Definition of the table's records.
  const host::storage::TableDef& definition() { return record().table(); }
  /// The field, or a host failure naming "TABLE.FIELD".
  const host::storage::FieldDef& field(std::string_view name);
};

namespace host {
/// The field's value of `record` as a host value of the field's kind (entry from 1).
Valeur field_value(const storage::Record& record, const storage::FieldDef& field, int entry);
/// The canonical stored text of `v` for the field's kind.
std::string stored_text(const storage::FieldDef& field, const Valeur& v);
}  // namespace host
