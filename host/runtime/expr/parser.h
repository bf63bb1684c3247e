// Parser of the expression language: text to tree, by recursive descent.
#pragma once

#include <string_view>

#include "host/runtime/expr/error.h"
#include "host/runtime/expr/tree.h"

namespace host::expr {

/// Parses a whole expression; a syntax error (1-based position, French message)
/// when the text is not one well-formed expression.
Result<Tree> parse_tree(std::string_view text);

}  // namespace host::expr
