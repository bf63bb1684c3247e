// "SYSCHAMP" "CHOIX_CHAMPS_MONO": the user picks one field of a table, listed with the labels
// of the field dictionary. Parameters: base, table (a base's table, or "I_" + a component for
// that component's interface table), the chosen field "TABLE.FIELD" (out), its label (out).
#include <string>
#include <vector>

#include "host/components/install.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/table_def.h"
#include "host/runtime/text/utf8.h"

namespace host {
namespace {

constexpr int kCancelled = 1;     // the user closed the list without choosing
constexpr int kUnknownTable = 2;  // no table of that name: nothing to choose from

// The definition behind a table name: "I_VNTEFAC" is the interface table of component VNTEFAC.
std::shared_ptr<const storage::TableDef> definition_of(Host& host, const std::string& base, const std::string& table) {
  if (auto def = host.data().find_table(base, table)) return def;
  if (table.size() > 2 && table.compare(0, 2, "I_") == 0)
    return host.data().find_table(base, host.data().component_of(table.substr(2)));
  return nullptr;
}

// The field's label in the dictionary; its name when the dictionary gives none.
std::string label_of(storage::StoredTable& dictionary, const storage::TableDef& def, const std::string& field) {
  auto entry = dictionary.read(storage::qualified_name(def) + "." + field);
  std::string label = entry ? entry->get("LIBEL") : std::string();
  return label.empty() ? field : label;
}

int choose_field(ComponentCall& c) {
  std::string base = text::upper(c.text(0));
  std::string table = text::upper(c.text(1));
  auto def = definition_of(c.host, base, table);
  if (!def) {
    c.host.dialogs().message("Choix d'un champ", "La table " + table + " n'existe pas.", 0);
    return kUnknownTable;
  }
  auto dictionary = c.host.data().table("@@", "$CHP$");
  std::vector<std::string> items, fields, labels;
  for (const storage::FieldDef& f : def->fields) {
    std::string label = label_of(dictionary, *def, f.name);
    fields.push_back(f.name);
    labels.push_back(label);
    items.push_back(label == f.name ? f.name : label + " (" + f.name + ")");
  }
  auto chosen = c.host.dialogs().choose("Choix d'un champ de la table " + table, items);
  if (!chosen) return kCancelled;
  c.set_text(2, table + "." + fields[*chosen]);
  c.set_text(3, labels[*chosen]);
  return 0;
}

}  // namespace

void install_syschamp(Host& host) { host.components().add("SYSCHAMP", "CHOIX_CHAMPS_MONO", choose_field); }

}  // namespace host
