#include "host/components/mail/address_list.h"

#include "host/components/mail/gmime_support.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail {
namespace {

using detail::GPtr;

std::string_view trim(std::string_view s) {
  const char* blanks = " \t";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

bool has_line_break_or_nul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Shows a bad input in a message without letting control characters through.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return host::text::to_valid_utf8(out);
}

Result bad_address(std::string_view entry) {
  return failure(invalid_address, "Adresse électronique invalide : « " + shown(entry) + " ».");
}

// The address alone must be read by GMime as one mailbox with that same address,
// so that nothing in it can be taken for a group, a second address or a comment.
bool is_one_mailbox(std::string_view address) {
  if (address.empty() || address.find_first_of(" \t<>()[],;:\"\\") != std::string_view::npos) return false;
  const auto at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() ||
      address.find('@', at + 1) != std::string_view::npos)
    return false;
  if (!host::text::is_valid_utf8(address)) return false;
  detail::ensure_gmime();
  const std::string text(address);
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  if (!list || internet_address_list_length(list.get()) != 1) return false;
  InternetAddress* ia = internet_address_list_get_address(list.get(), 0);
  if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) return false;
  const char* parsed = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
  return parsed && text == parsed;
}

}  // namespace

Result check_mailbox(std::string_view address, std::string_view name) {
  if (has_line_break_or_nul(address) || !is_one_mailbox(trim(address))) return bad_address(address);
  if (has_line_break_or_nul(name))
    return failure(invalid_address, "Nom d'affichage invalide : « " + shown(name) + " ».");
  return {};
}

Result parse_mailbox(std::string_view entry, Mailbox& out) {
  if (has_line_break_or_nul(entry)) return bad_address(entry);
  const std::string_view text = trim(entry);
  if (text.empty()) return bad_address(text);
  std::string_view address = text;
  std::string_view name;
  const auto open = text.rfind('<');
  if (open != std::string_view::npos) {
    if (text.back() != '>') return bad_address(text);
    address = trim(text.substr(open + 1, text.size() - open - 2));
    name = trim(text.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  }
  if (!is_one_mailbox(address)) return bad_address(text);
  out.address = std::string(address);
  out.name = host::text::to_valid_utf8(name);
  return {};
}

Result parse_address_list(std::string_view list, std::vector<Mailbox>& out) {
  out.clear();
  std::vector<Mailbox> found;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    if (!trim(entry).empty()) {
      Mailbox box;
      if (Result r = parse_mailbox(entry, box); !r.succeeded()) return r;
      found.push_back(std::move(box));
    }
    start = end + 1;
  }
  out = std::move(found);
  return {};
}

}  // namespace vnt::mail
