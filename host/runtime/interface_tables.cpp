// Interface records seen from programs: the component reads every component
// with a table answers, contexts, reloads, and the base procedures of an
// interface program.
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/registry.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/table_binding.h"
#include "host/runtime/value_text.h"

namespace st = host::storage;

namespace host {
namespace {

// Reads into `into` the record of its table whose `field` is `value`; the first record
// when `field` is empty. Non-zero, and `into` emptied, when there is none.
int read_record(Host& host, InterfaceRecord& into, const std::string& field, const std::string& value) {
  st::StoredTable table = host.data().table("", into.component);
  const st::TableDef& def = table.definition();
  st::Status status;
  if (!field.empty() && st::same_name(field, def.key)) {
    status = table.read(value, into.record);
  } else {
    st::Selection selection;
    if (!field.empty()) selection.criteria.push_back({field, 1, st::Operator::Equal, value});
    auto cursor = table.select(selection);
    if (!cursor) {
      status = cursor.error();
    } else if (auto found = cursor->first(); !found) {
      status = found.error();
    } else if (!*found) {
      status = st::Error{st::ErrorKind::NotFound, "", ""};
    } else {
      into.record = cursor->record();
    }
  }
  if (status) return 0;
  // A failed read never leaves another record's values to be read as this one's.
  into.record.clear();
  if (status.error().kind == st::ErrorKind::NotFound || status.error().kind == st::ErrorKind::InvalidValue) return 1;
  return report_storage_error(status.error());
}

}  // namespace

bool read_component_record(Host& host, const std::string& module, const std::string& procedure, Evt* evt, int* code) {
  std::string proc = upper_name(procedure);
  if (proc != "LECTURE" && proc != "LECTURE_CODE") return false;
  InterfaceRecord* into = host.data().interface("I_" + upper_name(module));
  if (into == nullptr) return false;
  const st::TableDef& def = into->record.table();
  bool has_param = evt != nullptr && evt->nbParams() > 0;
  std::string field = !has_param ? std::string()
                      : proc == "LECTURE_CODE" && st::find_field(def, "CODE") ? std::string("CODE")
                                                                               : def.key;
  std::string value;
  if (has_param) {
    const st::FieldDef* f = st::find_field(def, field);
    value = stored_text(*f, evt->valeurParam(0));
  }
  *code = read_record(host, *into, field, value);
  return true;
}

}  // namespace host

void Automate::lireInterface(std::string_view composant) {
  host::Host& h = host::Host::active();
  host::InterfaceRecord* r = h.data().interface("I_" + host::upper_name(composant));
  if (r == nullptr) leverException("table", "Table inconnue : I_" + host::upper_name(composant));
  std::string key = r->record.key();
  if (key.empty()) return;
  auto table = h.data().table("", r->component);
  if (!table.read(key, r->record)) r->record.clear();
}

void Automate::creerContexteComposant(std::string_view composant, std::string_view contexte, std::string_view) {
  host::Host::active().data().create_context(composant, contexte);
}

namespace {

// The module of an interface program: "VNTEMAIL" for "VNTEMAIL-INTERFACE".
std::string module_of(const Automate::Etat& s) {
  auto dash = s.program.find('-');
  return dash == std::string::npos ? s.program : s.program.substr(0, dash);
}

}  // namespace

Table& Bseinter::interfaceTable() {
  auto& s = etat();
  if (!s.interface_table) {
    s.interface_table = std::make_unique<Table>(nullptr, s.base, "I_" + module_of(s));
  }
  return *s.interface_table;
}

bool Bseinter::procedureDeBase(std::string_view procedure, Evt* evt) {
  host::Host& h = host::Host::active();
  if (procedure == "INIT_INTERFACE") {
    interfaceTable().vider();
    return true;
  }
  if (procedure == "ECRITURE") {
    Table& t = interfaceTable();
    auto& e = t.etat();
    st::Status status = e.table().insert(e.record());
    int code = 0;
    if (!status) code = host::report_storage_error(status.error());
    erreurMethode(code, evt);
    return true;
  }
  if (procedure == "LECTURE_CODE" || procedure == "LECTURE") {
    int code = 0;
    host::read_component_record(h, module_of(etat()), std::string(procedure), evt, &code);
    erreurMethode(code, evt);
    return true;
  }
  if (procedure == "GESTION") {
    // The module's record editor "GESTION", with the identifier (in-out), the mode (empty:
    // "VMCAv") and the initial request: started on its own when this call was launched,
    // run to its end otherwise.
    const std::string module = module_of(etat());
    if (host::Registry::instance().find(module + "-GESTION") == nullptr) return false;
    Chaine ident;
    Chaine mode;
    Chaine requete;
    if (evt != nullptr) {
      ident = Chaine(host::to_text(evt->valeurParam(0)));
      mode = Chaine(host::to_text(evt->valeurParam(1)));
      requete = Chaine(host::to_text(evt->valeurParam(2)));
    }
    if (mode.estVide()) mode = "VMCAv";
    if (evt != nullptr && evt->modeAppel() != 0) {
      lancerModule("", module, "GESTION",
                   hoteCreer<EvtParamVal>(std::initializer_list<const Donnee*>{&ident, &mode, &requete}));
      erreurMethode(0, evt);
      return true;
    }
    EvtParamRef e{&ident, &mode, &requete};
    int code = appelerModule("", module, "GESTION", &e);
    if (evt != nullptr && evt->nbParams() > 0) evt->ecrireParam(0, ident.valeur());
    erreurMethode(code, evt);
    return true;
  }
  return false;
}
