// Which control of a program's screen has the focus.
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"

std::string Ecran::focus() const {
  const host::Host* h = programme_.etat().host;
  if (h == nullptr) return {};
  const auto& screens = h->screens();
  auto it = screens.find(programme_.etat().program);
  return it == screens.end() ? std::string() : it->second.focus;
}
