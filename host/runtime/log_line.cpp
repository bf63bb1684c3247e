/*
 * Builds one log entry from a local-time stamp formatted by strftime, the fixed tag, the level,
 * then the text and the optional detail, each passed through append_one_line so that no line end
 * survives.
 */
#include "host/runtime/log_line.h"

namespace host {

namespace {

void append_one_line(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // A "\r\n" pair counts as one line end, so "a\r\nb" gives "a / b" rather than "a /  / b"; a
      // lone "\r" or "\n" also gives one " / ".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::string log_line(std::time_t when, std::string_view level, std::string_view text, std::string_view detail) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line(stamp, n);
  line += " [vntemail] ";
  line += level;
  line += " : ";
  append_one_line(line, text);
  if (!detail.empty()) {
    line += " (";
    append_one_line(line, detail);
    line += ")";
  }
  return line;
}

}  // namespace host
