// The parsed form of an expression: a flat array of nodes, built once by the
// parser and walked by the evaluator for each evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/runtime/expr/name.h"
#include "host/runtime/expr/value.h"

namespace host::expr {

enum class Operator : std::uint8_t {
  Add, Subtract, Multiply, Divide,
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  And, Or,
};

/// The operator as written, for messages: "+", "==", "&&".
const char* operator_text(Operator op);

struct Operand {
  std::uint32_t node = 0;    // index in Tree::nodes
  Operator op = Operator::Add;  // joins this operand to what stands before it (unused for the first)
  std::size_t position = 0;  // 1-based character position of the operator
};

struct Node {
  enum class Kind : std::uint8_t { Literal, Name, Negate, Not, Chain };

  Kind kind = Kind::Literal;
  std::size_t position = 0;       // 1-based character position, for evaluation errors
  Value literal;                  // Literal
  std::uint32_t index = 0;        // Name: index in Tree::names; Negate, Not: operand node
  // Chain: operands of one precedence level, folded left to right. Chains keep
  // long sums such as a message of many pieces shallow for the evaluator.
  std::vector<Operand> operands;
  std::size_t reserve = 0;        // Chain with "+": bytes to reserve once it turns into text
};

struct Tree {
  std::vector<Node> nodes;
  std::uint32_t root = 0;
  std::vector<Name> names;  // each name once, in order of first appearance
};

}  // namespace host::expr
