// The training application's trainer picker: program "CHOISIR_ANIMA_PDF" of "SAIBASE" (base
// "DIDACTI1"), run as a whole program. Parameters by reference: the chosen trainer's code
// (written), the return flag (written: "1" when cancelled, "0" otherwise) and the replace flag
// (in-out: set to 1 when the user chooses to replace the target list, as the address pickers do).
#include <string>
#include <vector>

#include "host/components/install.h"
#include "host/runtime/host.h"

namespace host {
namespace {

constexpr int kMaxItems = 200;  // the list shown is bounded
constexpr const char* kTitle = "Choix d'un animateur";

int choose_trainer(ComponentCall& c) {
  c.set_text(0, "");
  c.set_text(1, "1");  // cancelled until a trainer is chosen
  std::vector<storage::Record> rows;
  storage::Selection s;
  s.order = storage::Order{"NOM"};
  auto cursor = c.host.data().table("BP", "ANIMA").select(s);
  if (cursor) {
    for (auto more = cursor->first(); more && *more && rows.size() < kMaxItems; more = cursor->next())
      rows.push_back(cursor->record());
  }
  if (rows.empty()) {
    c.host.dialogs().message(kTitle, "Aucun animateur n'est enregistré.", 0);
    return 0;
  }
  std::vector<std::string> labels;
  for (const auto& r : rows) {
    const std::string& email = r.get("EMAIL");
    labels.push_back(r.get("NOM") + " " + r.get("PRNOM") + " (" + r.get("COANI") + ") - " +
                     (email.empty() ? "pas d'adresse email" : email));
  }
  auto chosen = c.host.dialogs().choose(kTitle, labels);
  if (!chosen) return 0;
  c.set_text(0, rows[*chosen].get("COANI"));
  c.set_text(1, "0");
  if (c.integer(2) == 1) return 0;
  std::string how = c.host.dialogs().question(kTitle, "Ajouter l'adresse à la liste ou remplacer la liste ?", 2,
                                              {{"1", "Ajouter", true}, {"2", "Remplacer", false}});
  if (how == "2") c.set_integer(2, 1);
  return 0;
}

}  // namespace

void install_training_pickers(Host& host) { host.components().add("SAIBASE", "CHOISIR_ANIMA_PDF", choose_trainer); }

}  // namespace host
