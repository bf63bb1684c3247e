// Tag interpretation (INTERFACE RETOURNE_TEXTE_INTERPRETABLE) on any subject or
// message: the expression it returns always parses, and a text without tags
// evaluates back to itself, character for character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/runtime/expr/expression.h"
#include "host/runtime/text/utf8.h"
#include "tests/expr/map_resolver.h"
#include "tests/fuzz/module_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty text gives an empty expression, which no caller evaluates (an empty subject or
  // message is never interpreted).
  if (size == 0 || size > 4096) return 0;
  const std::string text = host::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Chaine code("VNTEFAC"), texte(text), retour("");
  if (fuzz::module_host().call("INTERFACE", "RETOURNE_TEXTE_INTERPRETABLE", {&code, &texte, &retour}) != 0) return 0;
  const std::string& expression = retour.str();
  std::string debut = text.substr(0, 8);
  for (char& c : debut) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (debut == "FORMULE=" || debut == "FORMULE:") return 0;  // a formula is the author's own expression
  if (texte.str() != text) std::abort();                     // the input is read, never changed
  if (!host::expr::analyse(expression)) std::abort();
  if (text.find('[') == std::string::npos || text.find(']') == std::string::npos) {
    host::expr::testing::MapResolver none;
    auto value = host::expr::evaluate(expression, none);
    if (!value || value->text() != text) std::abort();
  }
  return 0;
}
