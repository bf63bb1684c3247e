/*
 * Owns SQLite's C handles. Statement finalizes its statement on destruction, and reset() ends a
 * run and clears its bindings. Connection opens a file in one of three access modes, prepares and
 * runs SQL, and turns result codes into Error with a French message and a technical detail.
 * begin_writing and step_write retry an operation that returned Busy up to busy_rounds more times
 * before giving up.
 */
#include "host/runtime/storage/sqlite_handles.h"

#include <sqlite3.h>

#include <cstdio>

namespace host::storage::detail {

void Statement::reset() const noexcept {
  if (statement_) {
    sqlite3_reset(statement_.get());
    // Clearing the bindings after the reset keeps a later run from reusing values whose memory may
    // already be gone.
    sqlite3_clear_bindings(statement_.get());
  }
}

void Statement::Finalize::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

namespace {

// A writer holding the lock longer than one busy timeout (a big import, a checkpoint) gets this
// many more rounds of waiting before the operation reports Busy.
constexpr int busy_rounds = 3;

// Extended result codes are on, so the low byte is masked to reach the primary code; every
// SQLITE_BUSY variant then counts as busy.
bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY; }

// A file name as a URI, for the options that only URIs carry.
std::string file_uri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    // '%', '?', '#' and control characters would be read as URI syntax, so they are
    // percent-encoded. For example, "a?b.db" becomes "file:a%3Fb.db?mode=ro&immutable=1".
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?" + query;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, Access access) {
  sqlite3* db = nullptr;
  int rc = SQLITE_OK;
  switch (access) {
    case Access::ReadWrite:
      // NOMUTEX leaves the connection unserialized by SQLite, so only one thread may use it at a
      // time.
      rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
      break;
    case Access::ReadOnly:
      rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
      break;
    case Access::Immutable:
      rc = sqlite3_open_v2(file_uri(path, "mode=ro&immutable=1").c_str(), &db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
      break;
  }
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when the open fails; its message is more specific than
    // the generic text for the code, and the handle must still be closed.
    std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Error{ErrorKind::Failure, "Impossible d'ouvrir la base de données " + path + ".",
                 "sqlite3_open_v2: " + detail};
  }
  // Extended codes let callers tell apart causes such as SQLITE_CONSTRAINT_PRIMARYKEY.
  sqlite3_extended_result_codes(db, 1);
  return std::make_unique<Connection>(db, path);
}

Connection::~Connection() {
  // Statements still alive elsewhere keep the connection as a zombie until finalized.
  sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) const {
  sqlite3_stmt* statement = nullptr;
  // The explicit length lets SQLite read the view without needing a terminating NUL; PERSISTENT
  // suits statements that are cached and reused.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                              nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return error(rc, "prepare " + std::string(sql));
  }
  return Statement(statement);
}

Status Connection::execute(std::string_view sql) const {
  // sqlite3_exec needs NUL-terminated text, which a string_view does not promise.
  std::string text(sql);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return error(rc, "exec " + text);
  return {};
}

Status Connection::begin_writing() const {
  Status begun = execute("BEGIN IMMEDIATE");
  // Only Busy is retried: up to busy_rounds more attempts, so 4 in all with busy_rounds = 3. Any
  // other failure returns at once.
  for (int round = 0; round < busy_rounds && !begun && begun.error().kind == ErrorKind::Busy; ++round)
    begun = execute("BEGIN IMMEDIATE");
  return begun;
}

Result<std::int64_t> Connection::query_integer(std::string_view sql) const {
  auto statement = prepare(sql);
  if (!statement) return statement.error();
  int rc = sqlite3_step(statement->get());
  // A query that returns no row is reported as SQLITE_ERROR, because DONE is not an error code
  // that error() can map.
  if (rc != SQLITE_ROW) return error(rc == SQLITE_DONE ? SQLITE_ERROR : rc, "query " + std::string(sql));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement->get(), 0));
}

Error Connection::error(int rc, std::string_view doing) const {
  std::string detail = std::string(doing) + ": " + sqlite3_errmsg(db_) + " (code " + std::to_string(rc) + ")";
  // The switch uses the primary code, so SQLITE_IOERR_WRITE, for example, takes the IOERR branch
  // while `detail` keeps the full code.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Error{ErrorKind::Busy,
                   "La base de données " + path_ + " est occupée par un autre programme ; réessayez dans un instant.",
                   detail};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Error{ErrorKind::Failure, "La base de données " + path_ + " est endommagée.", detail};
    case SQLITE_FULL:
      return Error{ErrorKind::Failure, "Le disque de la base de données " + path_ + " est plein.", detail};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return Error{ErrorKind::Failure, "Impossible d'écrire dans la base de données " + path_ + ".", detail};
    case SQLITE_IOERR:
      return Error{ErrorKind::Failure, "Erreur de lecture ou d'écriture sur la base de données " + path_ + ".",
                   detail};
    default:
      return Error{ErrorKind::Failure, "Erreur d'accès à la base de données " + path_ + ".", detail};
  }
}

int step_write(const Connection& connection, sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  // Inside a transaction the lock is already ours; a Busy there is for the transaction's owner.
  for (int round = 0; round < busy_rounds && is_busy(rc) && sqlite3_get_autocommit(connection.get()) != 0; ++round) {
    sqlite3_reset(statement);  // keeps the bound values
    rc = sqlite3_step(statement);
  }
  return rc;
}

int bind(sqlite3_stmt* statement, int index, const SqlValue& value, bool copy) {
  // The text branch uses std::get, which throws std::bad_variant_access when `value` holds neither
  // of the two types tested above nor std::string.
  if (const auto* n = std::get_if<std::int64_t>(&value)) return sqlite3_bind_int64(statement, index, *n);
  if (const auto* d = std::get_if<double>(&value)) return sqlite3_bind_double(statement, index, *d);
  const std::string& text = std::get<std::string>(value);
  // With SQLITE_STATIC, SQLite keeps only the pointer, so the string must stay alive until the
  // statement is reset.
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                             SQLITE_UTF8);
}

}  // namespace host::storage::detail
