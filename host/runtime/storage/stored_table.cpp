/*
 * Reads and writes the rows of one table through statements held in a TableState shared with
 * cursors. read, insert, update and remove prepare their statement once and keep it. select and
 * count take a statement keyed by its SQL text: count gives it back afterwards, and select hands
 * it to the Cursor. Each write first passes prepare_write, then the optional fault plan, then
 * values_for_write, which checks the record's table and key and converts every column. SQLite
 * codes become Errors: a key conflict gives Duplicate, and a write that changed no row gives
 * NotFound.
 */
#include "host/runtime/storage/stored_table.h"

#include <sqlite3.h>

#include <optional>
#include <utility>

#include "host/runtime/storage/query_text.h"
#include "host/runtime/storage/table_state.h"

namespace host::storage {

namespace {

// With extended result codes on, a primary-key conflict arrives as SQLITE_CONSTRAINT_PRIMARYKEY,
// not plain SQLITE_CONSTRAINT.
bool is_key_conflict(int rc) { return rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE; }

// Prepares `statement` on first use; the SQL text is built only then.
template <class MakeSql>
Status ensure_prepared(const detail::Connection& connection, detail::Statement& statement, MakeSql make_sql) {
  // Once prepared, the statement is kept in the TableState and reused on every later call.
  if (statement) return {};
  auto prepared = connection.prepare(make_sql());
  if (!prepared) return prepared.error();
  statement = std::move(*prepared);
  return {};
}

Status bind_all(const detail::Connection& connection, sqlite3_stmt* statement, const std::vector<SqlValue>& values,
                bool copy, int first = 1) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // `first` lets a caller continue after earlier parameters. With copy false, `values` must stay
    // alive until the statement is reset.
    int rc = detail::bind(statement, first + static_cast<int>(i), values[i], copy);
    if (rc != SQLITE_OK) return connection.error(rc, "bind");
  }
  return {};
}

// What a test's fault plan makes a write return: the failure of a full disk.
Error injected_fault() {
  return Error{ErrorKind::Failure, "La base de données n'a pas pu être écrite : le disque est plein.",
               "fault injected by the host's fault plan"};
}

// The record as written: with its key derived when the table derives it (a copy then).
const Record& as_written(const Record& record, std::optional<Record>& copy) {
  // Tables with a stored key need no copy; only derived-key tables pay for one.
  if (record.table().key_from.empty()) return record;
  copy.emplace(record);
  copy->derive_key();
  return *copy;
}

// Refuses a write on a file opened read-only, before SQLite sees it; otherwise ends the walks
// under way, so that the write never starts inside a read snapshot.
Status prepare_write(detail::Session& session) {
  if (session.read_only) {
    return Error{ErrorKind::Failure,
                 "La base de données " + session.connection->path() + " est ouverte en lecture seule.",
                 "write on a read-only connection"};
  }
  session.end_reads();
  return {};
}

}  // namespace

const TableDef& StoredTable::definition() const { return *state_->definition; }

Record StoredTable::new_record() const { return Record(state_->definition); }

Error StoredTable::not_found(std::string_view key) const {
  return Error{ErrorKind::NotFound,
               "Aucun enregistrement de clé \"" + std::string(key) + "\" dans la table " +
                   qualified_name(definition()) + ".",
               "no row with that key"};
}

Error StoredTable::duplicate(std::string_view key) const {
  return Error{ErrorKind::Duplicate,
               "Un enregistrement de clé \"" + std::string(key) + "\" existe déjà dans la table " +
                   qualified_name(definition()) + ".",
               "primary key conflict"};
}

std::string StoredTable::key_column() const {
  // find_field is dereferenced unchecked, so the definition's key must name one of its fields.
  return detail::quote_identifier(find_field(definition(), definition().key)->name);
}

Result<SqlValue> StoredTable::key_value(std::string_view key) const {
  const FieldDef& field = *find_field(definition(), definition().key);
  // An integer key is parsed so that it compares as a number with the INTEGER column. For example,
  // "12a" is refused with InvalidValue, while text keys are bound as given.
  if (field.kind == FieldKind::Integer) {
    auto n = parse_integer(key);
    if (!n) {
      return Error{ErrorKind::InvalidValue,
                   "La clé " + field.name + " de la table " + qualified_name(definition()) +
                       " est un nombre entier, pas \"" + std::string(key) + "\".",
                   "key is not an integer"};
    }
    return SqlValue(*n);
  }
  return SqlValue(std::string(key));
}

Result<std::vector<SqlValue>> StoredTable::values_for_write(const Record& record) const {
  const TableDef& table = definition();
  // A record built from another TableDef object is still accepted when its qualified name and
  // column count match this table's.
  if (record.table_ptr() != state_->definition &&
      (qualified_name(record.table()) != qualified_name(table) || record.values().size() != column_count(table))) {
    return Error{ErrorKind::UnknownName,
                 "L'enregistrement n'appartient pas à la table " + qualified_name(table) + ".",
                 "record of " + qualified_name(record.table())};
  }
  // The empty key is refused before any column is converted, so no other value error can hide it.
  if (record.key().empty()) {
    return Error{ErrorKind::InvalidValue,
                 "La clé " + find_field(table, table.key)->name + " d'un enregistrement de la table " +
                     qualified_name(table) + " ne peut pas être vide.",
                 "empty key"};
  }
  std::vector<SqlValue> values;
  values.reserve(record.values().size());
  std::size_t column = 0;
  for (const FieldDef& field : table.fields) {
    // `column` advances with each entry, so values follow the Record's column order.
    for (int entry = 1; entry <= field.repeat; ++entry, ++column) {
      auto value = to_sql_value(table, field, entry, record.values()[column]);
      if (!value) return value.error();
      values.push_back(std::move(*value));
    }
  }
  return values;
}

Result<Record> StoredTable::read(std::string_view key) {
  Record record = new_record();
  // Reads into a fresh record of this table, so the record passed in is always of the right
  // definition.
  Status status = read(key, record);
  if (!status) return status.error();
  return record;
}

Status StoredTable::read(std::string_view key, Record& into) {
  const detail::Connection& connection = *session_->connection;
  detail::TableState& state = *state_;
  Status prepared = ensure_prepared(connection, state.read, [&] {
    return "SELECT " + state.columns + " FROM " + detail::quoted_table(definition()) + " WHERE " + key_column() +
           " = ?";
  });
  if (!prepared) return prepared;
  auto bound_key = key_value(key);
  if (!bound_key) return bound_key.error();
  // `use` is declared after bound_key, so it resets the statement, clearing the binding, before
  // bound_key is destroyed; this is what makes the uncopied bind at the next line sound.
  detail::StatementUse use(state.read);
  int rc = detail::bind(state.read.get(), 1, *bound_key, false);
  if (rc != SQLITE_OK) return connection.error(rc, "bind key");
  rc = sqlite3_step(state.read.get());
  // DONE with no row means no row has that key.
  if (rc == SQLITE_DONE) return not_found(key);
  if (rc != SQLITE_ROW) return connection.error(rc, "read " + qualified_name(definition()));
  // A record of another definition is replaced, so load_row always fills a record with this
  // table's column layout.
  if (into.table_ptr() != state.definition) into = new_record();
  detail::load_row(state.read.get(), into);
  return {};
}

Result<Cursor> StoredTable::select(const Selection& selection) {
  auto where = detail::where_clause(definition(), selection.criteria);
  if (!where) return where.error();
  auto order = detail::order_clause(definition(), selection.order);
  if (!order) return order.error();
  std::string sql = "SELECT " + state_->columns + " FROM " + detail::quoted_table(definition()) + where->sql + *order;
  auto statement = detail::take_statement(*session_->connection, *state_, sql);
  if (!statement) return statement.error();
  // Copied: the cursor outlives the selection it was built from.
  Status bound = bind_all(*session_->connection, statement->get(), where->parameters, true);
  if (!bound) {
    // On a bind failure the statement is still returned to the state for reuse, not finalized.
    detail::give_back_statement(*state_, sql, std::move(*statement));
    return bound.error();
  }
  // The cursor gets the shared session and state, so the statement can outlive this StoredTable
  // call.
  return Cursor(session_, state_, std::move(sql), std::move(*statement), new_record());
}

Result<std::int64_t> StoredTable::count(const std::vector<Criterion>& criteria) {
  const detail::Connection& connection = *session_->connection;
  auto where = detail::where_clause(definition(), criteria);
  if (!where) return where.error();
  std::string sql = "SELECT count(*) FROM " + detail::quoted_table(definition()) + where->sql;
  auto statement = detail::take_statement(connection, *state_, sql);
  if (!statement) return statement.error();
  // The 0 is always replaced: by an error or by the count read from the row.
  Result<std::int64_t> result = std::int64_t{0};
  {
    // The inner block resets the statement before it is given back, so no run or binding stays
    // attached to it; where->parameters outlive the reset, which is why they need no copy.
    detail::StatementUse use(*statement);
    Status bound = bind_all(connection, statement->get(), where->parameters, false);
    if (!bound) {
      result = bound.error();
    } else {
      int rc = sqlite3_step(statement->get());
      if (rc == SQLITE_ROW) {
        result = static_cast<std::int64_t>(sqlite3_column_int64(statement->get(), 0));
      } else {
        result = connection.error(rc, "count " + qualified_name(definition()));
      }
    }
  }
  detail::give_back_statement(*state_, sql, std::move(*statement));
  return result;
}

Status StoredTable::insert(const Record& given) {
  if (Status writable = prepare_write(*session_); !writable) return writable;
  // The injected fault comes after the read-only check and before any SQL runs, so the table is
  // left unchanged.
  if (session_->faults != nullptr && session_->faults->should_fail(FaultSite::TableWrite)) return injected_fault();
  std::optional<Record> derived;
  const Record& record = as_written(given, derived);
  const detail::Connection& connection = *session_->connection;
  detail::TableState& state = *state_;
  auto values = values_for_write(record);
  if (!values) return values.error();
  Status prepared = ensure_prepared(connection, state.insert, [&] {
    std::string placeholders;
    // One placeholder per value; for example, 3 values give "?, ?, ?".
    for (std::size_t i = 0; i < values->size(); ++i) placeholders += i == 0 ? "?" : ", ?";
    return "INSERT INTO " + detail::quoted_table(definition()) + " (" + state.columns + ") VALUES (" +
           placeholders + ")";
  });
  if (!prepared) return prepared;
  detail::StatementUse use(state.insert);
  Status bound = bind_all(connection, state.insert.get(), *values, false);
  if (!bound) return bound;
  int rc = detail::step_write(connection, state.insert.get());
  // Duplicate names the key as written, which for derived-key tables is the derived one.
  if (is_key_conflict(rc)) return duplicate(record.key());
  if (rc != SQLITE_DONE) return connection.error(rc, "insert into " + qualified_name(definition()));
  return {};
}

// The row is found by the key of the record as passed, before any derivation.
Status StoredTable::update(const Record& record) { return update(record.key(), record); }

// `key` finds the row, and the record's own key is written into it, so the two may differ and the
// row's key changes; a clash with another row is Duplicate.
Status StoredTable::update(std::string_view key, const Record& given) {
  if (Status writable = prepare_write(*session_); !writable) return writable;
  if (session_->faults != nullptr && session_->faults->should_fail(FaultSite::TableWrite)) return injected_fault();
  std::optional<Record> derived;
  const Record& record = as_written(given, derived);
  const detail::Connection& connection = *session_->connection;
  detail::TableState& state = *state_;
  auto values = values_for_write(record);
  if (!values) return values.error();
  auto bound_key = key_value(key);
  if (!bound_key) return bound_key.error();
  Status prepared = ensure_prepared(connection, state.update, [&] {
    std::string assignments;
    for (const FieldDef& field : definition().fields) {
      for (int entry = 1; entry <= field.repeat; ++entry) {
        if (!assignments.empty()) assignments += ", ";
        assignments += detail::quote_identifier(column_name(field, entry)) + " = ?";
      }
    }
    return "UPDATE " + detail::quoted_table(definition()) + " SET " + assignments + " WHERE " + key_column() + " = ?";
  });
  if (!prepared) return prepared;
  detail::StatementUse use(state.update);
  Status bound = bind_all(connection, state.update.get(), *values, false);
  if (!bound) return bound;
  // The WHERE key is the last parameter, after every column value; for example, 5 column values
  // put it at index 6.
  int rc = detail::bind(state.update.get(), static_cast<int>(values->size()) + 1, *bound_key, false);
  if (rc != SQLITE_OK) return connection.error(rc, "bind key");
  rc = detail::step_write(connection, state.update.get());
  if (is_key_conflict(rc)) return duplicate(record.key());
  if (rc != SQLITE_DONE) return connection.error(rc, "update " + qualified_name(definition()));
  // Zero changed rows means no row had `key`; such an update is not an error in SQLite, so it is
  // reported here.
  if (sqlite3_changes64(connection.get()) == 0) return not_found(key);
  return {};
}

Status StoredTable::remove(std::string_view key) {
  if (Status writable = prepare_write(*session_); !writable) return writable;
  // Removal skips values_for_write, because only the key is needed.
  if (session_->faults != nullptr && session_->faults->should_fail(FaultSite::TableWrite)) return injected_fault();
  const detail::Connection& connection = *session_->connection;
  detail::TableState& state = *state_;
  Status prepared = ensure_prepared(connection, state.remove, [&] {
    return "DELETE FROM " + detail::quoted_table(definition()) + " WHERE " + key_column() + " = ?";
  });
  if (!prepared) return prepared;
  auto bound_key = key_value(key);
  if (!bound_key) return bound_key.error();
  detail::StatementUse use(state.remove);
  int rc = detail::bind(state.remove.get(), 1, *bound_key, false);
  if (rc != SQLITE_OK) return connection.error(rc, "bind key");
  rc = detail::step_write(connection, state.remove.get());
  if (rc != SQLITE_DONE) return connection.error(rc, "delete from " + qualified_name(definition()));
  // Deleting a missing key succeeds in SQLite with no rows changed, so NotFound comes from the
  // change count.
  if (sqlite3_changes64(connection.get()) == 0) return not_found(key);
  return {};
}

}  // namespace host::storage
