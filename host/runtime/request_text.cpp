/*
 * Converts between a storage selection and its request text, such as CODE = "A""B" ET QTE(2) >=
 * "3" TRI CODE DESC. request_text writes criteria joined by ET and an optional TRI clause;
 * parse_request reads the same form back through Reader and fails with a French message and a
 * 1-based position.
 */
#include "host/runtime/request_text.h"

#include <cctype>

namespace host {
namespace {

const char* symbol_of(storage::Operator op) {
  switch (op) {
    case storage::Operator::Equal: return "=";
    case storage::Operator::BeginsWith: return "/";
    case storage::Operator::Differs: return "#";
    case storage::Operator::Less: return "<";
    case storage::Operator::LessOrEqual: return "<=";
    case storage::Operator::Greater: return ">";
    case storage::Operator::GreaterOrEqual: return ">=";
  }
  // Reached only for a value outside the listed operators, which is then written as "=".
  return "=";
}

std::string field_text(const std::string& field, int entry) {
  // Entry 1 is the default and is left out: "TEL" for entry 1, "TEL(2)" for entry 2.
  return entry > 1 ? field + "(" + std::to_string(entry) + ")" : field;
}

// Reads the request word by word; every failure names what was expected.
class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}
  void skip() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }
  bool at_end() {
    skip();
    return i_ >= t_.size();
  }
  // A field name with an optional entry; false when none is there.
  bool field(std::string& name, int& entry) {
    skip();
    std::size_t start = i_;
    while (i_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '_' || t_[i_] == '$')) ++i_;
    if (i_ == start) return false;
    name = std::string(t_.substr(start, i_ - start));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry = 1;
    if (i_ < t_.size() && t_[i_] == '(') {
      std::size_t close = t_.find(')', i_);
      // The entry needs one or two digits: close - i_ > 3 refuses "(123)", "()" and "(x)" fail,
      // and "(0)" or "(00)" fail at entry < 1.
      if (close == std::string_view::npos || close == i_ + 1 || close - i_ > 3) return false;
      entry = 0;
      for (std::size_t k = i_ + 1; k < close; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(t_[k]))) return false;
        entry = entry * 10 + (t_[k] - '0');
      }
      if (entry < 1) return false;
      i_ = close + 1;
    }
    return true;
  }
  bool op(std::string& symbol) {
    skip();
    // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
    static const char* ops[] = {"<=", ">=", "=", "/", "#", "<", ">"};
    for (const char* o : ops) {
      if (t_.substr(i_).substr(0, std::char_traits<char>::length(o)) == o) {
        symbol = o;
        i_ += symbol.size();
        return true;
      }
    }
    return false;
  }
  bool quoted(std::string& value) {
    skip();
    // A doubled quote inside the value stands for one, so "a""b" reads as a"b; an unclosed quote
    // fails.
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    value.clear();
    for (++i_; i_ < t_.size(); ++i_) {
      if (t_[i_] == '"') {
        if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
          value += '"';
          ++i_;
          continue;
        }
        ++i_;
        return true;
      }
      value += t_[i_];
    }
    return false;
  }
  // The keyword `word` (any case) followed by a space or the end.
  bool keyword(std::string_view word) {
    skip();
    // The keyword match ignores case but needs a space or the end after it, so "TRIX" or "ETAT" is
    // not taken as a keyword.
    if (t_.size() - i_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(t_[i_ + k])) != word[k]) return false;
    std::size_t after = i_ + word.size();
    if (after < t_.size() && !std::isspace(static_cast<unsigned char>(t_[after]))) return false;
    i_ = after;
    return true;
  }
  // The 1-based position of the next character to read.
  std::size_t position() const { return i_ + 1; }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::string request_text(const storage::Selection& selection) {
  std::string out;
  for (const auto& c : selection.criteria) {
    // Each value is quoted with its inner quotes doubled, the form Reader::quoted reads back.
    if (!out.empty()) out += " ET ";
    out += field_text(c.field, c.entry) + " " + symbol_of(c.op) + " \"";
    for (char ch : c.value) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  // The sort clause comes last, after a space when criteria come before it.
  if (selection.order) {
    if (!out.empty()) out += " ";
    out += "TRI " + field_text(selection.order->field, selection.order->entry);
    if (selection.order->descending) out += " DESC";
  }
  return out;
}

std::optional<storage::Selection> parse_request(std::string_view text, std::string& error) {
  storage::Selection s;
  Reader r(text);
  auto fail = [&](const std::string& what) {
    error = what + " (position " + std::to_string(r.position()) + ")";
    return std::nullopt;
  };
  bool first = true;
  while (!r.at_end()) {
    // TRI is checked before ET, so a field named TRI cannot open the request but can follow ET;
    // after the sort field and optional DESC, only the end of text is accepted.
    if (r.keyword("TRI")) {
      storage::Order o;
      if (!r.field(o.field, o.entry)) return fail("champ de tri attendu");
      o.descending = r.keyword("DESC");
      if (!r.at_end()) return fail("fin de la requête attendue après le tri");
      s.order = o;
      break;
    }
    // Every criterion after the first must start with ET; a blank text gives an empty selection.
    if (!first && !r.keyword("ET")) return fail("« ET » ou « TRI » attendu");
    storage::Criterion c;
    if (!r.field(c.field, c.entry)) return fail("nom de champ attendu");
    std::string symbol;
    if (!r.op(symbol)) return fail("opérateur attendu (= / # < <= > >=)");
    // A symbol that Reader accepts but parse_operator does not know is reported on its own.
    auto op = storage::parse_operator(symbol);
    if (!op) return fail("opérateur inconnu");
    c.op = *op;
    if (!r.quoted(c.value)) return fail("valeur entre guillemets attendue");
    s.criteria.push_back(std::move(c));
    first = false;
  }
  return s;
}

}  // namespace host
