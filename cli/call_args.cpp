/*
 * Turns command-line parameter strings into typed variables and prints those variables back after
 * a call. make_arguments reads each argument's prefix: "int:" is parsed whole with from_chars,
 * "dec:" with strtod after commas become points, "text:" is stripped, and anything else is kept as
 * text. The first unreadable number empties the whole list. format_outcome then renders the code
 * and each parameter's texte() either as lines or as one JSON object, escaping strings through
 * json_escape.
 */
#include "cli/call_args.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cli {
namespace {
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string json_escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
}  // namespace

std::vector<std::unique_ptr<Donnee>> make_arguments(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::unique_ptr<Donnee>> out;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (starts_with(a, "int:")) {
      std::string digits = a.substr(4);
      long long value = 0;
      // from_chars takes a leading minus but no plus sign or spaces, and end must reach the last
      // character, so "int:12a" fails instead of giving 12; a value outside long long sets ec.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        error = fmt::format("Paramètre {} « {} » : un entier est attendu après int:.", i + 1, a);
        return {};
      }
      out.push_back(std::make_unique<Entier>(value));
    } else if (starts_with(a, "dec:")) {
      std::string digits = a.substr(4);
      for (char& c : digits)
        if (c == ',') c = '.';  // a French decimal comma reads as well
      char* end = nullptr;
      errno = 0;
      // The empty check comes first, so "dec:" fails; errno catches overflow such as "1e999", and
      // isfinite rejects the "inf" and "nan" that strtod accepts. "dec:3,5" gives 3.5.
      double value = digits.empty() ? 0 : std::strtod(digits.c_str(), &end);
      if (digits.empty() || errno != 0 || end != digits.c_str() + digits.size() || !std::isfinite(value)) {
        error = fmt::format("Paramètre {} « {} » : un nombre décimal est attendu après dec:.", i + 1, a);
        return {};
      }
      out.push_back(std::make_unique<Double>(value));
    } else if (starts_with(a, "text:")) {
      out.push_back(std::make_unique<Chaine>(a.substr(5)));
    } else {
      out.push_back(std::make_unique<Chaine>(a));
    }
  }
  return out;
}

std::string format_outcome(int code, const std::vector<std::unique_ptr<Donnee>>& params, bool json,
                           const std::string& message) {
  std::string out;
  if (json) {
    out = fmt::format("{{\"code\": {}, \"params\": [", code);
    for (std::size_t i = 0; i < params.size(); ++i)
      out += fmt::format("{}\"{}\"", i ? ", " : "", json_escape(params[i]->texte()));
    out += "]";
    if (!message.empty()) out += fmt::format(", \"message\": \"{}\"", json_escape(message));
    out += "}\n";
    return out;
  }
  out = fmt::format("code : {}\n", code);
  // The text form numbers parameters from 0, while the error messages of make_arguments number
  // them from 1.
  for (std::size_t i = 0; i < params.size(); ++i) out += fmt::format("[{}] {}\n", i, params[i]->texte());
  return out;
}

}  // namespace cli
