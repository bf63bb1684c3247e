// The host's expression language: parse once, evaluate many times.
//
//   auto parsed = host::expr::Expression::parse("\"Facture \"+I_VNTEFAC.NUMERO_DOC");
//   if (!parsed) show(parsed.error().text());
//   auto value = parsed->evaluate(resolver);   // Result<Value>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/expr/error.h"
#include "host/runtime/expr/eval.h"
#include "host/runtime/expr/name.h"
#include "host/runtime/expr/tree.h"
#include "host/runtime/expr/value.h"

namespace host::expr {

/// A parsed expression; a value type, cheap to evaluate again and again.
class Expression {
 public:
  /// Parses valid UTF-8 text; a syntax error (1-based character position,
  /// French message such as "guillemet non fermé") when it is not one expression.
  static Result<Expression> parse(std::string_view text);

  /// The value for the names that `resolver` gives. Fails with an Error for an
  /// unknown name ("nom inconnu : X"), a division by zero, an overflow or
  /// operands the operator does not take; never throws unless the resolver does.
  Result<Value> evaluate(Resolver& resolver) const;

  /// The names the expression refers to, each once, in order of first appearance.
  const std::vector<Name>& names() const { return tree_.names; }

  /// The text it was parsed from.
  const std::string& text() const { return text_; }

 private:
  Expression(std::string text, Tree tree) : text_(std::move(text)), tree_(std::move(tree)) {}

  std::string text_;
  Tree tree_;
};

/// Accepts or refuses the text as an expression, without evaluating it; on
/// refusal fills *error (when given) with the position and French message.
bool analyse(std::string_view text, Error* error = nullptr);

/// Parses and evaluates in one go, for expressions used once (a file name
/// built for one record); the syntax or evaluation error otherwise.
Result<Value> evaluate(std::string_view text, Resolver& resolver);

}  // namespace host::expr
