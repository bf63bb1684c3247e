/*
 * Keeps per-connection bookkeeping: table states are found by an upper-cased "BASE.NAME" key,
 * SQLite rows are copied into records in their canonical text forms, and prepared selection
 * statements are recycled per table through an idle cache keyed by SQL text. A statement obtained
 * from take_statement is meant to return through give_back_statement, which resets it so the next
 * identical SQL reuses it. end_reads lets a write start outside a transaction by draining every
 * busy walk into its `ahead` queue and ending its statement.
 */
#include "host/runtime/storage/table_state.h"

#include <sqlite3.h>

#include <utility>

namespace host::storage::detail {

namespace {
// Distinct selections per table worth keeping prepared; programs use a handful each.
constexpr std::size_t max_idle_statements = 32;
}  // namespace

// Example: "gescom" and "vntemail" give "GESCOM.VNTEMAIL", so lookups ignore ASCII case.
std::string table_key(std::string_view base, std::string_view name) {
  return upper_ascii(base) + "." + upper_ascii(name);
}

TableState* Session::find(std::string_view base, std::string_view name) const {
  auto it = tables.find(table_key(base, name));
  return it == tables.end() ? nullptr : it->second.get();
}

void Session::end_reads() noexcept {
  // In a transaction begun with the write lock, reads and writes share its snapshot safely.
  if (sqlite3_get_autocommit(connection->get()) == 0) return;
  // Reached only in autocommit mode, where each busy walk still holds a read snapshot.
  for (Walk* walk : walks) {
    sqlite3_stmt* statement = walk->statement.get();
    // sqlite3_stmt_busy is non-zero only for a statement stepped but not yet reset or finished, so
    // parked, done or never-stepped walks are skipped.
    if (statement == nullptr || sqlite3_stmt_busy(statement) == 0) continue;
    try {
      // One record serves as a buffer; push_back copies it, so each queued row stands on its own.
      Record row(walk->state->definition);
      int rc;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        load_row(statement, row);
        walk->ahead.push_back(row);
      }
      // Rows read before the failure stay queued; the error is given to the walk after them.
      if (rc != SQLITE_DONE) walk->ahead_error = connection->error(rc, "step " + walk->sql);
    } catch (...) {
      // Nothing may escape this noexcept function; a failed copy is recorded like a read error.
      walk->ahead_error = Error{ErrorKind::Failure, "Mémoire insuffisante pour parcourir la table.", "read ahead"};
    }
    // Resetting releases the snapshot; `parked` tells the cursor to serve `ahead` instead of
    // stepping.
    sqlite3_reset(statement);
    walk->parked = true;
  }
}

void load_row(sqlite3_stmt* statement, Record& record) {
  const TableDef& table = record.table();
  int column = 0;
  for (const FieldDef& field : table.fields) {
    // The column index advances with every entry, matching the column order of column_count and
    // column_index.
    for (int entry = 1; entry <= field.repeat; ++entry, ++column) {
      std::string& value = record.at(static_cast<std::size_t>(column));
      int type = sqlite3_column_type(statement, column);
      // NULL becomes "", the canonical empty form of every kind.
      if (type == SQLITE_NULL) {
        value.clear();
      } else if (field.kind == FieldKind::Integer && type == SQLITE_INTEGER) {
        // An integer stored in an integer field keeps its exact 64-bit value.
        value = canonical_integer(sqlite3_column_int64(statement, column));
      } else if ((field.kind == FieldKind::Integer || field.kind == FieldKind::Decimal) &&
                 (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
        // A float in an integer field, or any number in a decimal field, is read as a double and
        // written in canonical decimal form.
        value = canonical_decimal(sqlite3_column_double(statement, column));
      } else {
        // Texts, dates, and whatever text an older file holds in a numeric column, byte for byte.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        int bytes = sqlite3_column_bytes(statement, column);
        // The byte count is used rather than a terminating NUL, so embedded NULs are kept.
        value.assign(text != nullptr ? text : "", static_cast<std::size_t>(bytes));
      }
    }
  }
}

Result<Statement> take_statement(const Connection& connection, TableState& state, const std::string& sql) {
  // A hit removes the statement from the cache, so two walks never share one statement.
  auto it = state.idle.find(sql);
  if (it != state.idle.end()) {
    Statement statement = std::move(it->second);
    state.idle.erase(it);
    return statement;
  }
  // On a miss the statement is prepared afresh; a prepare failure is returned as the Result's
  // error.
  return connection.prepare(sql);
}

void give_back_statement(TableState& state, const std::string& sql, Statement statement) noexcept {
  // An empty handle, such as one moved from or never prepared, is ignored.
  if (!statement) return;
  // Reset before caching so that an idle statement holds no read snapshot.
  statement.reset();
  if (state.idle.size() >= max_idle_statements || state.idle.count(sql) != 0) return;  // dropped: finalized
  try {
    state.idle.emplace(sql, std::move(statement));
  } catch (...) {
    // Out of memory while caching: the statement is simply finalized.
  }
}

}  // namespace host::storage::detail
