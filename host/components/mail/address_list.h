// Parsing of addresses given by programs: one mailbox, or a ";"-separated list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// One mailbox: the address and an optional display name (both UTF-8).
struct Mailbox {
  std::string address;  // "jean@exemple.fr"
  std::string name;     // "Jean Dupont", or empty
};

/// Checks that `address` is exactly one mailbox without CR, LF or NUL, and that
/// `name` has none either; fails with invalid_address and a text naming the input.
Result check_mailbox(std::string_view address, std::string_view name);

/// Parses one entry: a bare address ("a@b.fr") or "Name <a@b.fr>" (quotes around
/// the name allowed). Fails with invalid_address, naming the entry.
Result parse_mailbox(std::string_view entry, Mailbox& out);

/// Parses a ";"-separated list; blanks and empty entries are ignored, an empty list
/// gives no mailbox. Stops at the first bad entry (invalid_address, naming it); `out`
/// then holds nothing.
Result parse_address_list(std::string_view list, std::vector<Mailbox>& out);

}  // namespace vnt::mail
