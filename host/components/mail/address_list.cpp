#include "host/components/mail/address_list.h"

#include <optional>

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

// Walks a text the way an address list reads it: quoted strings ("..." with \ escapes),
// comments ((...) nested, with \ escapes) and angle addresses (<...>) are opaque.
// `on_top(i)` sees every other character, and the opening quote of each quoted string; `on_comment(begin, end)` each outermost comment's
// content. Returns false when a quote, a comment or an angle address is left open.
template <class Top, class Comment>
bool walk(std::string_view s, Top on_top, Comment on_comment) {
  bool quoted = false, angle = false;
  int comment = 0;
  std::size_t comment_start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (comment > 0) {
      if (c == '\\') ++i;
      else if (c == '(') ++comment;
      else if (c == ')' && --comment == 0) on_comment(comment_start, i);
      continue;
    }
    if (c == '"') quoted = true, on_top(i);
    else if (c == '(') comment = 1, comment_start = i + 1;
    else if (c == '<' && !angle) angle = true, on_top(i);
    else if (c == '>' && angle) angle = false, on_top(i);
    else if (!angle) on_top(i);
  }
  return !quoted && comment == 0 && !angle;
}

// The text of a quoted string or a comment, escapes removed.
std::string unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// A display name as the user typed it; only quotes around the whole of it are taken off.
std::string display_name(std::string_view name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    bool one_string = true;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      if (name[i] == '\\') ++i;
      else if (name[i] == '"') one_string = false;
    }
    if (one_string) return unescaped(name.substr(1, name.size() - 2));
  }
  return std::string(name);
}

// The address in the one form it travels in, header and envelope alike: a domain with
// accents in its ASCII form (IDNA, by GMime). Nothing when the text is not exactly one
// mailbox (a group, a second address, a comment) or its domain has no ASCII form.
std::optional<std::string> sendable_form(std::string_view address) {
  if (address.empty() || address.find_first_of(" \t<>()[],;:\"\\") != std::string_view::npos) return std::nullopt;
  const auto at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() ||
      address.find('@', at + 1) != std::string_view::npos)
    return std::nullopt;
  if (!host::text::is_valid_utf8(address)) return std::nullopt;
  detail::ensure_gmime();
  const std::string text(address);
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  if (!list || internet_address_list_length(list.get()) != 1) return std::nullopt;
  InternetAddress* ia = internet_address_list_get_address(list.get(), 0);
  if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) return std::nullopt;
  const char* parsed = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(ia));
  GPtr<InternetAddress> direct(internet_address_mailbox_new(nullptr, text.c_str()));
  const char* expected = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(direct.get()));
  if (!parsed || !expected || std::string_view(parsed) != expected) return std::nullopt;
  std::string out = parsed;
  const auto out_at = out.rfind('@');
  if (out_at == std::string::npos || !host::text::is_ascii(std::string_view(out).substr(out_at + 1))) return std::nullopt;
  return out;
}

// True when the mailbox, written as it will travel and read again by GMime, is this one
// mailbox with this address: nothing in the name is taken for an address.
bool reads_back(const std::string& name, const std::string& address) {
  detail::ensure_gmime();
  const std::string valid_name = detail::literal_header_text(host::text::to_valid_utf8(name));
  GPtr<InternetAddress> box(internet_address_mailbox_new(valid_name.empty() ? nullptr : valid_name.c_str(),
                                                         address.c_str()));
  detail::GString_ written(internet_address_to_string(box.get(), nullptr, TRUE));
  if (!written) return false;
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, written.get()));
  if (!list || internet_address_list_length(list.get()) != 1) return false;
  InternetAddress* ia = internet_address_list_get_address(list.get(), 0);
  if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) return false;
  const char* parsed = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(ia));
  return parsed != nullptr && host::text::iequals(parsed, address);
}

}  // namespace

Result check_mailbox(std::string_view address, std::string_view name) {
  if (has_line_break_or_nul(address) || !sendable_form(trim(address))) return bad_address(address);
  if (has_line_break_or_nul(name))
    return failure(invalid_address, "Nom d'affichage invalide : « " + shown(name) + " ».");
  return {};
}

Result parse_mailbox(std::string_view entry, Mailbox& out) {
  if (has_line_break_or_nul(entry)) return bad_address(entry);
  const std::string_view text = trim(entry);
  if (text.empty()) return bad_address(text);

  std::size_t open = std::string_view::npos, close = std::string_view::npos;
  std::string bare;       // the text outside comments, for an entry without <...>
  std::string comments;   // their content, the name of "a@b.fr (Name)"
  bool after_angle = false, stray = false;
  // What a reader would take for part of an address, or for a second one, in front of "<":
  // an unquoted "@", ":", "[", "]", "\\" or ")". Such a name would be read differently by
  // each mail program, so it is refused rather than guessed at.
  bool special_in_name = false;
  // Text after a comment, before any "<": "jean(x)@exemple.fr" reads as jean@exemple.fr
  // once the comment is dropped, which is not what the user sees.
  bool after_comment = false, text_after_comment = false;
  const bool closed = walk(
      text,
      [&](std::size_t i) {
        const char c = text[i];
        if (c == '<') {
          if (open != std::string_view::npos) stray = true;  // a second address
          open = i;
        } else if (c == '>') {
          if (open == std::string_view::npos || close != std::string_view::npos) stray = true;
          close = i;
          after_angle = true;
        } else {
          if (after_angle && c != ' ' && c != '\t') stray = true;  // only blanks and comments may follow
          if (open == std::string_view::npos) {
            bare += c;  // a quote here makes the bare address invalid
            if (c == '@' || c == ':' || c == '[' || c == ']' || c == '\\' || c == ')') special_in_name = true;
            if (after_comment && c != ' ' && c != '\t') text_after_comment = true;
          }
        }
      },
      [&](std::size_t begin, std::size_t end) {
        if (open != std::string_view::npos) return;  // a comment in "Name (x) <a@b.fr>" stays in the name
        after_comment = true;
        if (!comments.empty()) comments += ' ';
        comments += unescaped(text.substr(begin, end - begin));
      });
  if (!closed || stray) return bad_address(text);
  if (open != std::string_view::npos && special_in_name) return bad_address(text);
  if (open == std::string_view::npos && text_after_comment) return bad_address(text);

  std::string_view address;
  std::string name;
  if (open != std::string_view::npos) {
    address = trim(text.substr(open + 1, close - open - 1));
    name = display_name(trim(text.substr(0, open)));
  } else {
    address = trim(bare);
    name = std::string(trim(comments));
  }
  const std::optional<std::string> form = sendable_form(address);
  if (!form || !reads_back(name, *form)) return bad_address(text);
  out.address = *form;
  out.name = host::text::to_valid_utf8(name);
  return {};
}

Result parse_address_list(std::string_view list, std::vector<Mailbox>& out) {
  out.clear();
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  walk(
      list,
      [&](std::size_t i) {
        if (list[i] == ';' || list[i] == ',') {
          entries.push_back(list.substr(start, i - start));
          start = i + 1;
        }
      },
      [](std::size_t, std::size_t) {});
  entries.push_back(list.substr(start));  // an open quote or comment runs to the end: one bad entry

  std::vector<Mailbox> found;
  for (std::string_view entry : entries) {
    if (trim(entry).empty()) continue;
    Mailbox box;
    if (Result r = parse_mailbox(entry, box); !r.succeeded()) return r;
    found.push_back(std::move(box));
  }
  out = std::move(found);
  return {};
}

}  // namespace vnt::mail
