/*
 * Wraps parse_tree and evaluate_tree: Expression::parse keeps the text and its tree for repeated
 * evaluation, while analyse and evaluate parse the text again at each call.
 */
#include "host/runtime/expr/expression.h"

#include "host/runtime/expr/parser.h"

namespace host::expr {

Result<Expression> Expression::parse(std::string_view text) {
  Result<Tree> tree = parse_tree(text);
  if (!tree) return tree.error();
  return Expression(std::string(text), std::move(*tree));
}

Result<Value> Expression::evaluate(Resolver& resolver) const { return evaluate_tree(tree_, resolver); }

bool analyse(std::string_view text, Error* error) {
  Result<Tree> tree = parse_tree(text);
  // A null error pointer drops the message, so only the returned flag reports the refusal.
  if (!tree && error) *error = tree.error();
  return tree.ok();
}

Result<Value> evaluate(std::string_view text, Resolver& resolver) {
  Result<Tree> tree = parse_tree(text);
  if (!tree) return tree.error();
  return evaluate_tree(*tree, resolver);
}

}  // namespace host::expr
