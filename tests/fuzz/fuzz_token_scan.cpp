// The transformer's token scan (TRANSFORMER REMPLACER) on any model text: the
// outcome is 0 or 5, and a text without an opening marker comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/runtime/text/utf8.h"
#include "tests/fuzz/module_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string text = host::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  Entier erreur(0);
  Chaine texte(text);
  fuzz::module_host().call("TRANSFORMER", "REMPLACER", {&erreur, &texte});
  const long long outcome = erreur.entier();
  if (outcome != 0 && outcome != 5) std::abort();
  if (text.find("[#") == std::string::npos && texte.str() != text) std::abort();
  if (outcome == 5 && text.find("[#") == std::string::npos) std::abort();
  return 0;
}
