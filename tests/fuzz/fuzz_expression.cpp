// The expression parser and evaluator on any text: a refusal or a value, never a
// crash, and a refusal always carries its position inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/runtime/expr/expression.h"
#include "host/runtime/text/utf8.h"
#include "tests/expr/map_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = host::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto parsed = host::expr::Expression::parse(text);
  if (!parsed) {
    const auto& e = parsed.error();
    if (e.position > host::text::length(text) + 1) std::abort();
    if (host::expr::analyse(text)) std::abort();  // the two entry points must agree
    return 0;
  }
  if (!host::expr::analyse(text)) std::abort();
  host::expr::testing::MapResolver names{{"I", host::expr::Value(3LL)},
                                         {"I_VNTEFAC.NUMERO_DOC", host::expr::Value(std::string("F2026-0042"))},
                                         {"D", host::expr::Value(2.5)}};
  (void)parsed->evaluate(names);
  return 0;
}
