// Evaluator of the expression language: walks a parsed tree, asking a
// Resolver for the value of each name.
#pragma once

#include <optional>

#include "host/runtime/expr/error.h"
#include "host/runtime/expr/name.h"
#include "host/runtime/expr/tree.h"
#include "host/runtime/expr/value.h"

namespace host::expr {

/// Gives names their values; the host runtime bridges it to its variables and tables.
class Resolver {
 public:
  virtual ~Resolver() = default;
  /// Value of a name, or std::nullopt when unknown. Called at evaluation time,
  /// once per occurrence of the name that the evaluation reaches.
  virtual std::optional<Value> lookup(const Name& name) = 0;
};

/// Evaluates a tree built by parse_tree. Fails with an Error (position of the
/// name or operator, French message) for an unknown name, a division by zero,
/// an integer overflow or operands that the operator does not take.
Result<Value> evaluate_tree(const Tree& tree, Resolver& resolver);

}  // namespace host::expr
