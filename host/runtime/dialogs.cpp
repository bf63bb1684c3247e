#include "host/runtime/dialogs.h"

#include "host/runtime/screen.h"

namespace host {

std::vector<Choice> parse_choices(const std::vector<std::string_view>& texts) {
  std::vector<Choice> out;
  for (std::string_view t : texts) {
    if (t.empty()) break;  // the list ends with an empty text
    Choice c;
    if (t.front() == '$') {
      c.is_default = true;
      t.remove_prefix(1);
    }
    auto tilde = t.find('~');
    c.value = std::string(t.substr(0, tilde));
    c.label = tilde == std::string_view::npos ? c.value : std::string(t.substr(tilde + 1));
    out.push_back(std::move(c));
  }
  return out;
}

std::string default_value(const std::vector<Choice>& choices) {
  for (const Choice& c : choices)
    if (c.is_default) return c.value;
  return choices.empty() ? std::string() : choices.front().value;
}

namespace {

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An "@" inside an address: a local part that ends with a letter, a digit or "_-+"
// and a domain that starts with a letter or a digit. A sentence ends with ".", "?",
// ":", a blank or another "@" before its break, so those stay line breaks.
bool inside_address(std::string_view text, std::size_t at) {
  if (at == 0 || at + 1 >= text.size()) return false;
  unsigned char before = static_cast<unsigned char>(text[at - 1]);
  unsigned char after = static_cast<unsigned char>(text[at + 1]);
  bool local_end = ascii_alnum(before) || before == '_' || before == '-' || before == '+';
  return local_end && ascii_alnum(after);
}

}  // namespace

std::string with_line_breaks(std::string_view text) {
  std::string out(text);
  // Between « and » stands a text quoted as it was typed (a refused address among them):
  // it is shown whole, its "@" kept.
  bool quoted = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (text.compare(i, 2, "«") == 0) quoted = true;
    if (text.compare(i, 2, "»") == 0) quoted = false;
    if (out[i] == '@' && !quoted && !inside_address(text, i)) out[i] = '\n';
  }
  return out;
}

std::string message_text(std::string_view text) {
  std::string out = with_line_breaks(text);
  // The module joins a folder and a file with "\"; on this platform a path reads with "/".
  for (std::size_t i = 1; i + 1 < out.size(); ++i)
    if (out[i] == '\\' && out[i - 1] != ' ' && out[i - 1] != '\n' && out[i + 1] != ' ' && out[i + 1] != '\n')
      out[i] = '/';
  return out;
}

ControlState& ScreenModel::control(const std::string& name) { return controls[name]; }

ControlState ScreenModel::state(const std::string& name) const {
  auto it = controls.find(name);
  return it == controls.end() ? ControlState{} : it->second;
}

}  // namespace host
