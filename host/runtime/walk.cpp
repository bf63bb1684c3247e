// The walk of a table program: every record of its table, in key order,
// through SELECTION and, unless rejected, POUR_TOUT.
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/shield.h"
#include "host/runtime/table_binding.h"

namespace host {

void walk_records(Parcours& program, Evt* evt) {
  auto& s = program.etat();
  Host& h = *s.host;
  s.walk = std::make_unique<Table>(nullptr, s.base, s.table);
  Table& table = *s.walk;
  long total = table.nombre();
  long done = 0;
  for (int end = table.premier(); end == 0 && !s.ended; end = table.suivant()) {
    s.rejected = false;
    shielded(program, "SELECTION", [&] { program.selection(evt); });
    if (!s.rejected && !s.ended) shielded(program, "POUR_TOUT", [&] { program.pour_tout(evt); });
    ++done;
    if (h.walk_progress) h.walk_progress(done, total);
  }
  s.rejected = false;
  // The walked record stays readable until the program ends (SORTIE may name it).
}

}  // namespace host
