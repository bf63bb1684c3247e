/*
 * Splits expression text into tokens on demand, tracking a byte offset for slicing and a 1-based
 * character count for error positions. next skips spaces, then chooses by the first byte among the
 * text, number and name readers and the one- and two-byte operators; any other character becomes a
 * syntax error quoting it. Name reading decodes UTF-8 code points so that accented letters are
 * accepted, and it upper-cases each part. Every reader moves forward only through advance, which
 * keeps the character position in step with the byte offset.
 */
#include "host/runtime/expr/lexer.h"

#include <charconv>

#include "host/runtime/text/utf8.h"

namespace host::expr {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The code point starting at byte `at` of valid UTF-8, and its length in bytes.
struct CodePoint {
  char32_t value;
  std::size_t bytes;
};

// The lead byte alone fixes the length; continuation bytes are masked but not checked, and a
// sequence cut short by the end of the text contributes zero bits instead of reading past it.
// Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, length 2.
CodePoint decode(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  auto cont = [&](std::size_t i) -> char32_t {
    return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) & 0x3Fu : 0;
  };
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xE0) return {((b0 & 0x1Fu) << 6) | cont(1), 2};
  if (b0 < 0xF0) return {((b0 & 0x0Fu) << 12) | (cont(1) << 6) | cont(2), 3};
  return {((b0 & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
}

// Letters of names: ASCII and the accented Latin letters of French text
// (Latin-1 and Latin Extended-A/B, without the signs × and ÷).
bool is_letter(char32_t cp) {
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return true;
  return cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7;
}

bool is_name_start(char32_t cp) { return is_letter(cp) || cp == '_' || cp == '$'; }
bool is_name_char(char32_t cp) { return is_name_start(cp) || (cp >= '0' && cp <= '9'); }

}  // namespace

Error syntax_error(std::size_t position, std::string message) {
  return Error{position, std::move(message)};
}

void Lexer::advance(std::size_t bytes) {
  // A character is counted at each byte that is not a continuation byte (10xxxxxx), so a two-byte
  // letter moves position_ by one; the loop stops at the end of the text even if more bytes were
  // asked for.
  for (std::size_t i = 0; i < bytes && at_ < text_.size(); ++i, ++at_) {
    if ((static_cast<unsigned char>(text_[at_]) & 0xC0u) != 0x80u) ++position_;
  }
}

void Lexer::skip_spaces() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
    advance(1);
  }
}

bool Lexer::name_starts_at(std::size_t at) const {
  return at < text_.size() && is_name_start(decode(text_, at).value);
}

std::string_view Lexer::name_part() {
  const std::size_t start = at_;
  // Returns an empty view without moving when the current code point cannot start a part, a digit
  // for instance; callers test emptiness to report the missing part.
  if (!name_starts_at(at_)) return {};
  while (at_ < text_.size()) {
    const CodePoint cp = decode(text_, at_);
    if (!is_name_char(cp.value)) break;
    advance(cp.bytes);
  }
  return text_.substr(start, at_ - start);
}

Result<Token> Lexer::next() {
  skip_spaces();
  Token token;
  token.position = position_;
  // At the end the token keeps its default End kind, and since nothing moves, every later call
  // returns End again.
  if (at_ >= text_.size()) return token;

  const char c = text_[at_];
  // One byte of lookahead for the two-character operators; '\0' at the end of the text selects the
  // one-character form.
  const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
  if (c == '"') return text_literal();
  if (is_digit(c)) return number();
  // The name test works on a decoded code point, so a text starting with a non-ASCII letter
  // reaches name() rather than the operator switch.
  if (name_starts_at(at_)) return name();

  auto single = [&](TokenKind kind, std::size_t bytes) -> Result<Token> {
    token.kind = kind;
    token.text = std::string(text_.substr(at_, bytes));
    advance(bytes);
    return token;
  };
  switch (c) {
    case '+': return single(TokenKind::Plus, 1);
    case '-': return single(TokenKind::Minus, 1);
    case '*': return single(TokenKind::Star, 1);
    case '/': return single(TokenKind::Slash, 1);
    case '(': return single(TokenKind::Open, 1);
    case ')': return single(TokenKind::Close, 1);
    case '=': return after == '=' ? single(TokenKind::Equal, 2) : single(TokenKind::Assign, 1);
    case '!': return after == '=' ? single(TokenKind::NotEqual, 2) : single(TokenKind::Not, 1);
    case '<': return after == '=' ? single(TokenKind::LessEqual, 2) : single(TokenKind::Less, 1);
    case '>': return after == '=' ? single(TokenKind::GreaterEqual, 2) : single(TokenKind::Greater, 1);
    case '&':
      if (after == '&') return single(TokenKind::And, 2);
      return syntax_error(position_, "opérateur « & » inconnu : écrire « && »");
    case '|':
      if (after == '|') return single(TokenKind::Or, 2);
      return syntax_error(position_, "opérateur « | » inconnu : écrire « || »");
    default:
      break;
  }
  // Decoding gives the full byte length, so the message quotes a whole multi-byte character rather
  // than its first byte.
  const CodePoint cp = decode(text_, at_);
  // Control characters are named by code: as such they would not show in a message.
  if (cp.value < 0x20 || cp.value == 0x7F) {
    return syntax_error(position_, "caractère de contrôle inattendu (code " + std::to_string(cp.value) + ")");
  }
  return syntax_error(position_, "caractère inattendu : « " + std::string(text_.substr(at_, cp.bytes)) + " »");
}

// No backslash escapes: paths such as "C:\m\lettre" are written as they are.
Result<Token> Lexer::text_literal() {
  Token token;
  token.kind = TokenKind::Text;
  token.position = position_;
  // Skips the opening quote; token.position stays on it, so an unclosed literal is reported where
  // it began.
  advance(1);
  while (true) {
    // Each pass copies up to the next quote and consumes that quote; searching by byte is enough
    // because '"' never occurs inside a multi-byte UTF-8 sequence.
    const auto quote = text_.find('"', at_);
    if (quote == std::string_view::npos) return syntax_error(token.position, "guillemet non fermé");
    token.text.append(text_.substr(at_, quote - at_));
    advance(quote - at_ + 1);
    // A quote directly after the closing one is a doubled quote: the literal "a""b" yields the
    // text a"b and the scan goes on.
    if (at_ < text_.size() && text_[at_] == '"') {  // "" stands for one quote
      token.text += '"';
      advance(1);
      continue;
    }
    return token;
  }
}

Result<Token> Lexer::number() {
  Token token;
  token.position = position_;
  const std::size_t start = at_;
  while (at_ < text_.size() && is_digit(text_[at_])) advance(1);
  if (at_ < text_.size() && text_[at_] == '.') {
    // A point must be followed by a digit, so 12. and 12.x are refused; .5 never reaches here
    // because it does not start with a digit.
    if (at_ + 1 >= text_.size() || !is_digit(text_[at_ + 1])) {
      return syntax_error(position_, "chiffre attendu après le point décimal");
    }
    advance(1);
    while (at_ < text_.size() && is_digit(text_[at_])) advance(1);
    token.kind = TokenKind::Decimal;
    token.text = std::string(text_.substr(start, at_ - start));
    auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), token.decimal);
    if (ec != std::errc()) return syntax_error(token.position, "nombre trop grand : " + token.text);
    return token;
  }
  token.kind = TokenKind::Integer;
  token.text = std::string(text_.substr(start, at_ - start));
  // The minus sign is a separate token, so the literal never carries a sign; digits above
  // 9223372036854775807 fail with out of range and give "nombre trop grand".
  auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), token.integer);
  if (ec != std::errc()) return syntax_error(token.position, "nombre trop grand : " + token.text);
  return token;
}

// name -> part [ "->" part ] [ "." part ], with "->" always followed by "." part
Result<Token> Lexer::name() {
  Token token;
  token.kind = TokenKind::Name;
  token.position = position_;
  const std::size_t start = at_;
  Name& name = token.name;
  // This first part is never empty, because next() calls name() only where name_starts_at holds.
  name.first = text::upper(name_part());

  // Tested right after the first part with no spaces allowed, so A->B.F is one name while A -> B.F
  // is read as A, minus, greater and B.F.
  if (text_.substr(at_, 2) == "->") {
    advance(2);
    const std::size_t table_position = position_;
    name.second = text::upper(name_part());
    if (name.second.empty()) return syntax_error(table_position, "nom de table attendu après « -> »");
    // A link must go on to a field; the '.' is left in place for the following block to consume.
    if (at_ >= text_.size() || text_[at_] != '.') {
      return syntax_error(position_, "nom de champ attendu après « " + name.first + "->" + name.second + " »");
    }
    name.kind = Name::Link;
  }
  if (at_ < text_.size() && text_[at_] == '.') {
    advance(1);
    const std::size_t field_position = position_;
    name.field = text::upper(name_part());
    if (name.field.empty()) return syntax_error(field_position, "nom de champ attendu après « . »");
    // The kind moves only from Plain to Field; a Link keeps its kind when it takes its field.
    if (name.kind == Name::Plain) name.kind = Name::Field;
  }
  // The whole span as written, upper-cased: lpers->forma.cofor becomes LPERS->FORMA.COFOR; the
  // parser uses this text to merge repeated names.
  name.text = text::upper(text_.substr(start, at_ - start));
  token.text = name.text;
  return token;
}

}  // namespace host::expr
