// Names that an expression refers to: variables, table fields and linked fields.
#pragma once

#include <string>

namespace host::expr {

/// A name as written in an expression, upper-cased (names are case-insensitive).
struct Name {
  enum Kind { Plain, Field, Link };

  Kind kind = Plain;   // Plain "VDATE_RELANCE", Field "I_VNTEFAC.NUMERO_DOC", Link "LPERS->FORMA.COFOR"
  std::string first;   // the variable, the table, or the table holding the link field
  std::string second;  // Link only: the table reached through the link ("FORMA")
  std::string field;   // Field and Link: the field ("NUMERO_DOC", "COFOR")
  std::string text;    // the whole name, upper-cased, as shown in messages

  friend bool operator==(const Name&, const Name&) = default;
};

}  // namespace host::expr
