// Lexer of the expression language: cuts the text into tokens, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/runtime/expr/error.h"
#include "host/runtime/expr/name.h"

namespace host::expr {

/// The one way to build a syntax error, so that every refusal carries its position.
Error syntax_error(std::size_t position, std::string message);

enum class TokenKind {
  End,
  Text,          // "..." with "" standing for one quote
  Integer,       // 123
  Decimal,       // 12.5
  Name,          // I, $DATE, TABLE.FIELD, A->B.FIELD
  Plus,          // +
  Minus,         // -
  Star,          // *
  Slash,         // /
  Equal,         // ==
  NotEqual,      // !=
  Less,          // <
  LessEqual,     // <=
  Greater,       // >
  GreaterEqual,  // >=
  And,           // &&
  Or,            // ||
  Not,           // !
  Open,          // (
  Close,         // )
  Assign,        // a lone "=", never valid: kept so that the parser can suggest "=="
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::size_t position = 0;  // 1-based character position of the token's first character
  std::string text;          // Text: the content, quotes undone; operators: as written
  std::int64_t integer = 0;  // Integer only
  double decimal = 0;        // Decimal only
  expr::Name name;           // Name only
};

/// Reads tokens from valid UTF-8 text; the text must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  /// The next token (End at the end, again and again), or a syntax error for an
  /// unclosed quote, a stray character, a malformed number or name.
  Result<Token> next();

 private:
  void skip_spaces();
  void advance(std::size_t bytes);  // moves on, keeping the character count
  Result<Token> text_literal();
  Result<Token> number();
  Result<Token> name();
  // Reads one name part (letters, digits, "_", "$", first not a digit) at the
  // current place; empty when none starts there.
  std::string_view name_part();
  bool name_starts_at(std::size_t at) const;

  std::string_view text_;
  std::size_t at_ = 0;        // byte offset
  std::size_t position_ = 1;  // 1-based character position of at_
};

}  // namespace host::expr
