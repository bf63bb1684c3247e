#include "host/runtime/storage/schema.h"

#include <sqlite3.h>

#include <set>

#include "host/runtime/storage/query_text.h"
#include "host/runtime/storage/sqlite_handles.h"

namespace host::storage {

namespace {

// Numeric kinds get NOT NULL DEFAULT 0 and the others get TEXT DEFAULT ''. SQLite refuses ADD
// COLUMN of a NOT NULL column without a default, so the defaults are what let later ALTER TABLE
// steps work on tables that already hold rows.
const char* column_type(const FieldDef& field) {
  switch (field.kind) {
    case FieldKind::Integer: return "INTEGER NOT NULL DEFAULT 0";
    case FieldKind::Decimal: return "REAL NOT NULL DEFAULT 0";
    case FieldKind::Text:
    case FieldKind::Date: break;  // dates as "YYYY-MM-DD" text sort in date order
  }
  return "TEXT NOT NULL DEFAULT ''";
}

// Column names of an SQL table, upper-cased (SQLite ignores case in names).
Result<std::set<std::string>> existing_columns(const detail::Connection& connection, const std::string& table) {
  // The table name is a bound parameter, so it needs no quoting. A missing table yields no rows
  // rather than an error.
  auto statement = connection.prepare("SELECT name FROM pragma_table_info(?)");
  if (!statement) return statement.error();
  detail::StatementUse use(*statement);
  // SQLITE_TRANSIENT makes SQLite copy the name, so `table` need not outlive the run.
  sqlite3_bind_text64(statement->get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  std::set<std::string> columns;
  int rc;
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
    columns.insert(upper_ascii(name != nullptr ? name : ""));
  }
  // The loop stops on any code other than ROW; only DONE means every row was read.
  if (rc != SQLITE_DONE) return connection.error(rc, "read columns of " + table);
  return columns;
}

}  // namespace

Status MigrationContext::execute(std::string_view sql) const { return connection_.execute(sql); }

Result<bool> MigrationContext::has_table(const TableDef& table) const {
  auto columns = existing_columns(connection_, qualified_name(table));
  if (!columns) return columns.error();
  // A table counts as present when it has at least one column.
  return !columns->empty();
}

Result<bool> MigrationContext::has_column(const TableDef& table, std::string_view column) const {
  auto columns = existing_columns(connection_, qualified_name(table));
  if (!columns) return columns.error();
  return columns->count(upper_ascii(column)) != 0;
}

namespace {

// The journal gains ETAT: a connection lost after the message was transferred is "INCERTAIN"
// (it may have arrived), not a plain failure. Older rows get theirs from their code. The
// recipient fields added with it stay empty on older rows, whose list is in DESTINATAIRES.
Status journal_state_step(const MigrationContext& context) {
  // Only the name matters to has_table, has_column and quoted_table; the two fields listed are not
  // the journal's full layout.
  const TableDef journal{"$$", "JOURNAL_MAIL", {text_field("IDENT", 40), integer_field("CODE")}, "IDENT"};
  auto exists = context.has_table(journal);
  if (!exists) return exists.error();
  if (!*exists) return {};
  auto has_state = context.has_column(journal, "ETAT");
  if (!has_state) return has_state.error();
  const std::string table = detail::quoted_table(journal);
  // The column is added with default '', so every existing row starts empty and is then filled by
  // the UPDATE below.
  if (!*has_state) {
    Status added = context.execute("ALTER TABLE " + table + " ADD COLUMN \"ETAT\" TEXT NOT NULL DEFAULT ''");
    if (!added) return added;
  }
  // Only rows still empty are set, mapping CODE 0 to 'ENVOYE', 18 to 'INCERTAIN' and any other
  // code to 'ECHEC'. For example, a row with CODE 5 becomes 'ECHEC', and rows that already have a
  // state keep it.
  return context.execute("UPDATE " + table +
                         " SET \"ETAT\" = CASE \"CODE\" WHEN 0 THEN 'ENVOYE' WHEN 18 THEN 'INCERTAIN' ELSE 'ECHEC' END"
                         " WHERE \"ETAT\" = ''");
}

// The journal gains the copy in the IMAP "Sent" folder, beside the send's own state: older rows
// had none, which the empty value says.
Status journal_copy_step(const MigrationContext& context) {
  const TableDef journal{"$$", "JOURNAL_MAIL", {text_field("IDENT", 40), integer_field("CODE")}, "IDENT"};
  auto exists = context.has_table(journal);
  if (!exists) return exists.error();
  if (!*exists) return {};
  // Each column is checked on its own, so a step that stopped after adding COPIE still adds
  // COPIE_MESSAGE when rerun.
  for (const char* column : {"COPIE", "COPIE_MESSAGE"}) {
    auto has = context.has_column(journal, column);
    if (!has) return has.error();
    if (*has) continue;
    Status added = context.execute("ALTER TABLE " + detail::quoted_table(journal) + " ADD COLUMN \"" + column +
                                   "\" TEXT NOT NULL DEFAULT ''");
    if (!added) return added;
  }
  return {};
}

}  // namespace

// Versions run from 1 to 3 in ascending order; step 1 changes nothing in the file.
std::vector<Migration> host_migrations() {
  return {
      // Files written before the version was kept: their tables only lack columns, which the
      // catalog adds.
      Migration{1, "schema version recorded", [](const MigrationContext&) { return Status(); }},
      Migration{2, "sent-mail journal: result state", journal_state_step},
      Migration{3, "sent-mail journal: copy in the Sent folder", journal_copy_step},
  };
}

namespace detail {

Status ensure_table(const Connection& connection, const TableDef& table) {
  std::string name = qualified_name(table);
  auto columns = existing_columns(connection, name);
  if (!columns) return columns.error();
  // table.key must name one of the table's fields, because the pointer is dereferenced without a
  // check.
  const FieldDef& key = *find_field(table, table.key);

  if (columns->empty()) {
    std::string sql = "CREATE TABLE " + quoted_table(table) + " (";
    bool first = true;
    for (const FieldDef& field : table.fields) {
      // A field yields `repeat` columns named by column_name; for example, repeat 3 gives entries
      // 1, 2 and 3.
      for (int entry = 1; entry <= field.repeat; ++entry) {
        if (!first) sql += ", ";
        first = false;
        sql += quote_identifier(column_name(field, entry)) + " " + column_type(field);
        // The comparison is by address, so only a field object of this definition gets PRIMARY
        // KEY.
        if (&field == &key) sql += " PRIMARY KEY";
      }
    }
    return connection.execute(sql + ")");
  }

  // SQLite's ALTER TABLE cannot add a PRIMARY KEY column, so a table without its key cannot be
  // brought in step and is refused.
  if (columns->count(upper_ascii(key.name)) == 0) {
    return Error{ErrorKind::Failure,
                 "La table " + name + " de la base de données " + connection.path() +
                     " n'a pas de colonne clé " + key.name + " : elle ne peut pas être mise à jour.",
                 "existing table lacks its key column"};
  }
  for (const FieldDef& field : table.fields) {
    for (int entry = 1; entry <= field.repeat; ++entry) {
      std::string column = column_name(field, entry);
      // Columns already present are left untouched, whatever their type, and columns outside the
      // definition are kept.
      if (columns->count(upper_ascii(column)) != 0) continue;
      Status added = connection.execute("ALTER TABLE " + quoted_table(table) + " ADD COLUMN " +
                                        quote_identifier(column) + " " + column_type(field));
      if (!added) return added;
    }
  }
  return {};
}

Result<bool> table_in_step(const Connection& connection, const TableDef& table) {
  auto columns = existing_columns(connection, qualified_name(table));
  if (!columns) return columns.error();
  for (const FieldDef& field : table.fields) {
    for (int entry = 1; entry <= field.repeat; ++entry) {
      // A missing table gives an empty set, so this returns false at its first column.
      if (columns->count(upper_ascii(column_name(field, entry))) == 0) return false;
    }
  }
  return true;
}

Result<bool> is_empty_file(const Connection& connection) {
  // A freshly created file has no entries in sqlite_schema, so the count is 0 there.
  auto tables = connection.query_integer("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return tables.error();
  return *tables == 0;
}

}  // namespace detail

}  // namespace host::storage
