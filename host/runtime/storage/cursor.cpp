/*
 * Implements Cursor by stepping one prepared SQLite statement kept in a Walk that is listed in the
 * session's walks. When the walk is parked, step() hands out the rows queued in `ahead` instead of
 * calling SQLite, then reports any error saved with them exactly once. close() hands the statement
 * back to its table state, and leave_session() must unlist the Walk before it is freed.
 */
#include "host/runtime/storage/cursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "host/runtime/storage/table_state.h"

namespace host::storage {

Cursor::Cursor(std::shared_ptr<detail::Session> session, detail::TableState* state, std::string sql,
               detail::Statement statement, Record record)
    : session_(std::move(session)), walk_(std::make_unique<detail::Walk>()), record_(std::move(record)) {
  walk_->state = state;
  walk_->sql = std::move(sql);
  walk_->statement = std::move(statement);
  // The session keeps only this raw pointer, so leave_session() must remove it before walk_ is
  // destroyed, or the list would point at freed memory.
  session_->walks.push_back(walk_.get());
}

// The moved Walk keeps its address, so its entry in the session's list stays valid, and `other` is
// left with a null walk_, which makes its close() and leave_session() do nothing.
Cursor::Cursor(Cursor&& other) noexcept = default;

Cursor& Cursor::operator=(Cursor&& other) noexcept {
  if (this != &other) {
    // This cursor's own statement is given back and its Walk unlisted before the other cursor's
    // Walk replaces it.
    close();
    leave_session();
    session_ = std::move(other.session_);
    walk_ = std::move(other.walk_);
    record_ = std::move(other.record_);
    position_ = other.position_;
  }
  return *this;
}

Cursor::~Cursor() {
  close();
  leave_session();
}

void Cursor::leave_session() noexcept {
  if (!walk_ || !session_) return;
  auto& walks = session_->walks;
  walks.erase(std::remove(walks.begin(), walks.end(), walk_.get()), walks.end());
}

void Cursor::close() noexcept {
  // Set before the null check, so next() on a moved-from or closed cursor returns false.
  position_ = Position::End;
  if (!walk_) return;
  walk_->ahead.clear();
  walk_->ahead_error.reset();
  walk_->parked = false;
  if (walk_->statement && walk_->state != nullptr)
    detail::give_back_statement(*walk_->state, walk_->sql, std::move(walk_->statement));
  walk_->statement = detail::Statement();
}

Result<bool> Cursor::first() {
  if (!walk_ || !walk_->statement) return false;
  walk_->ahead.clear();
  walk_->ahead_error.reset();
  walk_->parked = false;
  // Reset keeps the bound parameters: the same selection runs again from its start.
  sqlite3_reset(walk_->statement.get());
  position_ = Position::Before;
  return step();
}

Result<bool> Cursor::next() {
  if (position_ == Position::End) return false;
  if (position_ == Position::Before) return first();
  return step();
}

Result<bool> Cursor::step() {
  detail::Walk& walk = *walk_;
  // A parked walk never touches SQLite again: its rows come from `ahead`, and once that is empty
  // the saved error, if any, ends the walk instead of false.
  if (walk.parked) {
    if (!walk.ahead.empty()) {
      record_ = std::move(walk.ahead.front());
      walk.ahead.pop_front();
      position_ = Position::On;
      return true;
    }
    position_ = Position::End;
    walk.parked = false;
    if (walk.ahead_error) {
      Error failure = std::move(*walk.ahead_error);
      walk.ahead_error.reset();
      return failure;
    }
    return false;
  }
  sqlite3_stmt* statement = walk.statement.get();
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    // record_ is filled in place, so the reference from record() is valid but changes at every
    // step.
    detail::load_row(statement, record_);
    position_ = Position::On;
    return true;
  }
  position_ = Position::End;
  // Ending the run releases the read snapshot at once; first() may run it again.
  sqlite3_reset(statement);
  if (rc == SQLITE_DONE) return false;
  // Busy or another SQLite error, with the statement's SQL as detail; the position is already End.
  return session_->connection->error(rc, "step " + walk.sql);
}

}  // namespace host::storage
