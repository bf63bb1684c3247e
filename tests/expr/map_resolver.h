// A resolver backed by a map from upper-case name to value, as the host's
// variables and open tables would answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/expr/expression.h"

namespace host::expr::testing {

class MapResolver : public Resolver {
 public:
  MapResolver() = default;
  MapResolver(std::initializer_list<std::pair<const std::string, Value>> values) : values_(values) {}

  std::optional<Value> lookup(const Name& name) override {
    asked.push_back(name);
    auto it = values_.find(name.text);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  void set(const std::string& name, Value value) { values_[name] = std::move(value); }

  std::vector<Name> asked;  // every lookup, in order

 private:
  std::map<std::string, Value> values_;
};

/// Parses and evaluates; the error text instead of the value on failure, so
/// that a table of cases can compare one string.
inline std::string outcome(std::string_view text, Resolver& resolver) {
  auto parsed = Expression::parse(text);
  if (!parsed) return "refusé " + std::to_string(parsed.error().position) + " : " + parsed.error().message;
  auto value = parsed->evaluate(resolver);
  if (!value) return "erreur " + std::to_string(value.error().position) + " : " + value.error().message;
  return value->text();
}

}  // namespace host::expr::testing
