/*
 * Evaluates a parsed expression tree to a Value, resolving names through a Resolver and returning
 * each refusal or overflow as an Error at the position of the operator or node concerned.
 * Evaluator walks nodes recursively from tree.root; a Chain node folds its operands left to right,
 * with && and || short-circuiting and yielding 1 or 0. The free functions give each operator its
 * rules per kind: exact checked integer arithmetic, decimals when either side is decimal, dates
 * shifted by days, text concatenation and comparison across kinds.
 */
#include "host/runtime/expr/eval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

namespace host::expr {
namespace {

using Kind = Value::Kind;

// French article and kind name, spliced into refusal messages.
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Text: return "un texte";
    case Kind::Integer: return "un entier";
    case Kind::Decimal: return "un nombre décimal";
    case Kind::Date: return "une date";
  }
  return "?";
}

bool is_number(const Value& v) { return v.kind() == Kind::Integer || v.kind() == Kind::Decimal; }

// Gives for instance "opération « * » impossible entre un texte et un entier".
Error refused(std::size_t position, Operator op, const Value& left, const Value& right) {
  return Error{position, std::string("opération « ") + operator_text(op) + " » impossible entre " +
                             kind_name(left.kind()) + " et " + kind_name(right.kind())};
}

Error overflow(std::size_t position) { return Error{position, "dépassement de capacité"}; }

// Infinity or NaN from decimal arithmetic counts as an overflow, not as a value.
Result<Value> decimal_result(double d, std::size_t position) {
  if (!std::isfinite(d)) return overflow(position);
  return Value(d);
}

// Integer arithmetic is exact or refused; decimals when either side is decimal.
Result<Value> arithmetic(Operator op, const Value& left, const Value& right, std::size_t position) {
  if (const auto* a = left.if_integer()) {
    if (const auto* b = right.if_integer()) {
      std::int64_t r = 0;
      switch (op) {
        case Operator::Add:
          // The checked builtins report any result that would wrap an int64 as an overflow.
          if (__builtin_add_overflow(*a, *b, &r)) return overflow(position);
          return Value(r);
        case Operator::Subtract:
          if (__builtin_sub_overflow(*a, *b, &r)) return overflow(position);
          return Value(r);
        case Operator::Multiply:
          if (__builtin_mul_overflow(*a, *b, &r)) return overflow(position);
          return Value(r);
        default:
          if (*b == 0) return Error{position, "division par zéro"};
          // INT64_MIN / -1 is the one quotient that does not fit in an int64, and computing it is
          // undefined behaviour, so it is refused before dividing.
          if (*a == std::numeric_limits<std::int64_t>::min() && *b == -1) return overflow(position);
          // An exact quotient stays an integer; otherwise the decimal one (7/2 = 3,5).
          if (*a % *b == 0) return Value(*a / *b);
          return Value(static_cast<double>(*a) / static_cast<double>(*b));
      }
    }
  }
  // Reached when at least one side is decimal; every caller checks that both sides are numbers,
  // and as_decimal widens the integer side.
  const double a = *left.as_decimal();
  const double b = *right.as_decimal();
  switch (op) {
    case Operator::Add: return decimal_result(a + b, position);
    case Operator::Subtract: return decimal_result(a - b, position);
    case Operator::Multiply: return decimal_result(a * b, position);
    default:
      // Both 0.0 and -0.0 match, so any zero divisor is refused.
      if (b == 0.0) return Error{position, "division par zéro"};
      return decimal_result(a / b, position);
  }
}

std::optional<Error> check_date(const Date& d, std::size_t position) {
  // An empty date is refused before the validity check, each with its own message.
  if (d.empty()) return Error{position, "date vide dans un calcul"};
  if (!d.valid()) return Error{position, "date invalide dans un calcul"};
  return std::nullopt;
}

Result<Value> shift(const Date& d, std::int64_t days, std::size_t position) {
  if (auto e = check_date(d, position)) return *e;
  // Beyond ten thousand years, the sum itself could overflow.
  constexpr std::int64_t kSpan = 3'700'000;
  // 3,700,000 days is roughly ten thousand years either way; from_days may still refuse a result
  // outside the Date range.
  if (days > kSpan || days < -kSpan) return Error{position, "date hors limites"};
  auto shifted = Date::from_days(d.days() + days);
  if (!shifted) return Error{position, "date hors limites"};
  return Value(*shifted);
}

// Text, integers and dates in their French form as soon as one side is text.
Result<Value> add(Value&& left, Value&& right, std::size_t position) {
  // With text on the left, the right side's text form is appended to that same string, so a sum
  // started by first_operand keeps growing one buffer.
  if (std::string* s = left.if_text()) {
    right.append_text(*s);
    return std::move(left);
  }
  // Text on the right only: the left side becomes text first, so 3 + "x" gives "3x".
  if (right.kind() == Kind::Text) {
    std::string s = left.text();
    s += *right.if_text();
    return Value(std::move(s));
  }
  if (is_number(left) && is_number(right)) return arithmetic(Operator::Add, left, right, position);
  // A date and an integer count of days shift the date in either operand order; a date plus a date
  // is refused.
  if (const Date* d = left.if_date()) {
    if (const auto* n = right.if_integer()) return shift(*d, *n, position);
  }
  if (const Date* d = right.if_date()) {
    if (const auto* n = left.if_integer()) return shift(*d, *n, position);
  }
  return refused(position, Operator::Add, left, right);
}

Result<Value> subtract(const Value& left, const Value& right, std::size_t position) {
  if (is_number(left) && is_number(right)) return arithmetic(Operator::Subtract, left, right, position);
  if (const Date* a = left.if_date()) {
    if (const auto* n = right.if_integer()) {
      // Negating INT64_MIN would overflow, so it is refused as out of range.
      if (*n == std::numeric_limits<std::int64_t>::min()) return Error{position, "date hors limites"};
      return shift(*a, -*n, position);
    }
    if (const Date* b = right.if_date()) {
      if (auto e = check_date(*a, position)) return *e;
      if (auto e = check_date(*b, position)) return *e;
      // Date minus date gives the integer number of days between them: the 10th minus the 3rd of
      // the same month gives 7.
      return Value(a->days() - b->days());
    }
  }
  return refused(position, Operator::Subtract, left, right);
}

// Numbers with numbers and dates with dates by value; anything else as texts,
// byte by byte (the order of UTF-8), case-sensitive.
int compare(const Value& left, const Value& right) {
  if (is_number(left) && is_number(right)) {
    const auto* a = left.if_integer();
    const auto* b = right.if_integer();
    if (a && b) return *a < *b ? -1 : (*a > *b ? 1 : 0);
    const double x = *left.as_decimal();
    const double y = *right.as_decimal();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const Date* a = left.if_date();
  const Date* b = right.if_date();
  if (a && b) {
    // Dates compare by year, then month, then day, with no validity check.
    const auto x = std::tie(a->year, a->month, a->day);
    const auto y = std::tie(b->year, b->month, b->day);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const std::string* s = left.if_text();
  const std::string* t = right.if_text();
  if (s && t) return s->compare(*t);
  // Any other mix compares text forms, so 10 against "9" compares "10" with "9" and is the
  // smaller.
  return left.text().compare(right.text());
}

Value truth(bool b) { return Value(b ? 1 : 0); }

class Evaluator {
 public:
  Evaluator(const Tree& tree, Resolver& resolver) : tree_(tree), resolver_(resolver) {}

  Result<Value> eval(std::uint32_t index) {
    const Node& node = tree_.nodes[index];
    switch (node.kind) {
      case Node::Kind::Literal:
        // Returns a copy of the literal, so the tree remains usable for later evaluations.
        return node.literal;
      case Node::Kind::Name: {
        const Name& name = tree_.names[node.index];
        // An unknown name is an error at the name's position.
        std::optional<Value> value = resolver_.lookup(name);
        if (!value) return Error{node.position, "nom inconnu : " + name.text};
        return std::move(*value);
      }
      case Node::Kind::Not: {
        Result<Value> operand = eval(node.index);
        if (!operand) return operand;
        return truth(!operand->is_true());
      }
      case Node::Kind::Negate:
        return negate(node);
      case Node::Kind::Chain:
        return chain(node);
    }
    return Error{node.position, "expression invalide"};
  }

 private:
  Result<Value> negate(const Node& node) {
    Result<Value> operand = eval(node.index);
    if (!operand) return operand;
    if (const auto* n = operand->if_integer()) {
      // -INT64_MIN does not fit in an int64, so it is an overflow.
      if (*n == std::numeric_limits<std::int64_t>::min()) return overflow(node.position);
      return Value(-*n);
    }
    if (const auto* d = operand->if_decimal()) return Value(-*d);
    // Only integers and decimals negate; texts and dates are refused.
    return Error{node.position, std::string("opération « - » impossible sur ") + kind_name(operand->kind())};
  }

  // The operands of one level, left to right; "&&" and "||" stop as soon as
  // the outcome is known, so a name behind them may stay unresolved.
  Result<Value> chain(const Node& node) {
    const auto& operands = node.operands;
    Result<Value> acc = first_operand(node);
    if (!acc) return acc;
    for (std::size_t i = 1; i < operands.size(); ++i) {
      const Operand& operand = operands[i];
      // After && or || the accumulator becomes the right side's truth as 1 or 0, never that side's
      // own value.
      if (operand.op == Operator::And || operand.op == Operator::Or) {
        const bool t = acc->is_true();
        if (operand.op == Operator::And && !t) return truth(false);
        if (operand.op == Operator::Or && t) return truth(true);
        Result<Value> right = eval(operand.node);
        if (!right) return right;
        acc = truth(right->is_true());
        continue;
      }
      Result<Value> right = eval(operand.node);
      if (!right) return right;
      // Every other operator folds the accumulator with the next operand; the first error ends the
      // chain.
      acc = apply(operand.op, std::move(*acc), std::move(*right), operand.position);
      if (!acc) return acc;
    }
    return acc;
  }

  // A sum that starts with a text literal builds its result in one buffer.
  Result<Value> first_operand(const Node& node) {
    const Node& first = tree_.nodes[node.operands[0].node];
    // node.reserve, set before evaluation, sizes the buffer; add() then appends the following
    // operands into it in place.
    if (node.reserve > 0 && first.kind == Node::Kind::Literal) {
      if (const std::string* s = first.literal.if_text()) {
        std::string out;
        out.reserve(node.reserve);
        out += *s;
        return Value(std::move(out));
      }
    }
    return eval(node.operands[0].node);
  }

  static Result<Value> apply(Operator op, Value&& left, Value&& right, std::size_t position) {
    switch (op) {
      case Operator::Add:
        return add(std::move(left), std::move(right), position);
      case Operator::Subtract:
        return subtract(left, right, position);
      case Operator::Multiply:
      case Operator::Divide:
        if (is_number(left) && is_number(right)) return arithmetic(op, left, right, position);
        return refused(position, op, left, right);
      // Comparisons never fail: compare orders every pair of kinds.
      case Operator::Equal: return truth(compare(left, right) == 0);
      case Operator::NotEqual: return truth(compare(left, right) != 0);
      case Operator::Less: return truth(compare(left, right) < 0);
      case Operator::LessEqual: return truth(compare(left, right) <= 0);
      case Operator::Greater: return truth(compare(left, right) > 0);
      case Operator::GreaterEqual: return truth(compare(left, right) >= 0);
      case Operator::And:
      case Operator::Or:
        break;  // handled by chain()
    }
    // Only reached for an operator outside the enumeration.
    return Error{position, "expression invalide"};
  }

  const Tree& tree_;
  Resolver& resolver_;
};

}  // namespace

Result<Value> evaluate_tree(const Tree& tree, Resolver& resolver) {
  // An empty tree is refused at position 1; otherwise evaluation starts at tree.root.
  if (tree.nodes.empty()) return Error{1, "expression vide"};
  return Evaluator(tree, resolver).eval(tree.root);
}

}  // namespace host::expr
