// Parsing of addresses given by programs: one mailbox, or a list separated by ";" or ",".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// One mailbox: the address and an optional display name (both UTF-8).
struct Mailbox {
  std::string address;  // "jean@exemple.fr"; an internationalised domain in its ASCII form ("xn--...")
  std::string name;     // "Jean Dupont", or empty; exactly as typed, never decoded
};

/// Checks that `address` is exactly one mailbox without CR, LF or NUL, and that
/// `name` has none either; fails with invalid_address and a text naming the input.
Result check_mailbox(std::string_view address, std::string_view name);

/// Parses one entry: a bare address ("a@b.fr"), "Name <a@b.fr>" (the name may be
/// quoted, and hold ";" or ","), or "a@b.fr (Name)". A domain with accents is turned into
/// its ASCII form, so the header and the envelope carry the same address. Nothing is
/// repaired: an unbalanced "(", "<" or quote, a second address, a name without address, an
/// unquoted "@" or ":" in the name, or text around a comment fails with invalid_address,
/// naming the entry.
Result parse_mailbox(std::string_view entry, Mailbox& out);

/// Parses a list whose entries are separated by ";" or ","; a separator inside a quoted
/// name, a comment "(...)" or "<...>" does not split. Blanks and empty entries are ignored,
/// an empty list gives no mailbox. Stops at the first bad entry (invalid_address, naming
/// it); `out` then holds nothing.
Result parse_address_list(std::string_view list, std::vector<Mailbox>& out);

}  // namespace vnt::mail
