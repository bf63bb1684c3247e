/*
 * Formats an expression error with its 1-based position for users.
 */
#include "host/runtime/expr/error.h"

namespace host::expr {

std::string Error::text() const {
  return "Expression invalide (position " + std::to_string(position) + ") : " + message;
}

}  // namespace host::expr
