/*
 * Defines and fills the two catalogue tables of base "$$": one row per application in SYSAPPLI and
 * one per component in SYSCOMPO, each component tied to an application ident.
 * add_component_catalogue_tables declares both tables on the catalog. write_component_catalogue
 * builds the component list from the tables of bases "GESCOM" and "BP" plus two fixed codes, then
 * upserts every row in one transaction. install_component_catalogue registers read procedures for
 * both tables; each fills an empty SYSCOMPO first, then hands off to read_component_record.
 */
#include "host/components/component_catalogue.h"

#include <map>
#include <string>
#include <vector>

#include "host/runtime/calls.h"
#include "host/runtime/data.h"
#include "host/runtime/host.h"

namespace host {

using namespace storage;

namespace {

// A fixed SYSAPPLI row, copied field for field into the table by write_component_catalogue.
struct Application {
  const char* ident;  // key, what a component's SYSAPPLI_IDENT holds
  const char* code;   // application code
  const char* desig;  // designation
};
// The idents "1" and "2" must match the ones write_component_catalogue gives to tables of bases
// "GESCOM" and "BP", or those components point at no application.
constexpr Application kApplications[] = {
    {"1", "GESCOM", "Gestion commerciale"},
    {"2", "BP", "Gestion de la formation"},
};

// Designations of the components a template can be made for; the template editor copies the
// one of a typed code into the template's designation.
const std::map<std::string, std::string>& designations() {
  // Built once, on first call. A code missing here is stored with its own code as designation.
  static const std::map<std::string, std::string> d = {
      {"VNTEFAC", "Les factures clients"},
      {"VNTEABO", "Les contrats d'abonnement"},
      {"VNTECOM", "Les commandes clients"},
      {"VNTEDEV", "Les devis clients"},
      {"VNTEBL", "Les BL clients"},
      {"VNTECH", "Les relances clients"},
      {"VNTREGL", "Les règlements clients"},
      {"QPREDEV", "Les demandes de prix aux fournisseurs"},
      {"QPRECOM", "Les commandes fournisseurs"},
      {"QPREBL", "Les réceptions fournisseurs"},
      {"QPREFAC", "Les factures fournisseurs"},
      {"M_ATTFIS", "Attestations fiscales annuelles services à la personne"},
      {"VNTCLI", "Les clients"},
      {"VNTFOUR", "Les fournisseurs"},
      {"VNTADR", "Les adresses"},
      {"VNTCONTA", "Les contacts clients"},
      {"VNTREPR", "Les représentants"},
      {"VNTAPPOR", "Les apporteurs d'affaires"},
      {"QPRCONTA", "Les contacts fournisseurs"},
      {"QPRREPR", "Les acheteurs"},
      {"QPRAPPOR", "Les demandeurs"},
      {"VNTSTE", "La société"},
      {"VNTEMAIL", "Les modèles de mail"},
      {"FORMA", "Les sessions de formation"},
      {"LPERS", "Les stagiaires des sessions"},
      {"ANIMA", "Les formateurs"},
  };
  return d;
}

// Documents of the sales application that have no table of their own in this host.
constexpr const char* kWithoutTable[] = {"M_ATTFIS", "VNTECH"};

}  // namespace

// Both tables hold only text fields and are keyed by IDENT and CODE. The rest of the file names
// these fields as strings, so a rename must be made there too.
void add_component_catalogue_tables(Catalog& catalog) {
  catalog.add(TableDef{"$$", "SYSAPPLI", {text_field("IDENT", 10), text_field("CODE", 20), text_field("DESIG", 100)}, "IDENT"});
  catalog.add(TableDef{"$$",
                       "SYSCOMPO",
                       {text_field("CODE", 30), text_field("SYSAPPLI_IDENT", 10), text_field("DESIG", 100)},
                       "CODE"});
}

int write_component_catalogue(Host& host) {
  HostData& data = host.data();
  Database& db = data.database();
  // Each table of the two bases becomes a component named after the table; tables of other bases
  // are skipped.
  std::vector<std::pair<std::string, std::string>> components;  // code, application ident
  for (const auto& t : db.catalog().tables()) {
    if (t->base == "GESCOM") components.emplace_back(t->name, "1");
    if (t->base == "BP") components.emplace_back(t->name, "2");
  }
  // These codes are added even if a table of that name exists. The duplicate pair does no harm,
  // because the second write only updates the same key.
  for (const char* c : kWithoutTable) components.emplace_back(c, "1");

  // Every write below runs in this transaction, and any failing write returns before commit is
  // reached.
  auto transaction = db.begin();
  if (!transaction) return report_storage_error(transaction.error());
  // Upsert by key: found means update, NotFound means insert, and any other read error is
  // returned. Rows of codes outside the list are never touched.
  auto write = [](StoredTable& table, Record& r) -> Status {
    auto existing = table.read(r.key());
    if (existing) return table.update(r);
    if (existing.error().kind != ErrorKind::NotFound) return existing.error();
    return table.insert(r);
  };
  StoredTable applications = data.table("$$", "SYSAPPLI");
  for (const Application& a : kApplications) {
    Record r = applications.new_record();
    (void)r.set("IDENT", a.ident);
    (void)r.set("CODE", a.code);
    (void)r.set("DESIG", a.desig);
    if (Status s = write(applications, r); !s) return report_storage_error(s.error());
  }
  StoredTable compos = data.table("$$", "SYSCOMPO");
  for (const auto& [code, application] : components) {
    Record r = compos.new_record();
    (void)r.set("CODE", code);
    (void)r.set("SYSAPPLI_IDENT", application);
    // Example: code "VNTEFAC" gets "Les factures clients", while a GESCOM table absent from the
    // map, such as "VNTLFAC", gets "VNTLFAC".
    auto d = designations().find(code);
    (void)r.set("DESIG", d != designations().end() ? d->second : code);
    if (Status s = write(compos, r); !s) return report_storage_error(s.error());
  }
  // The writes take effect only here; 0 means success, and any other value comes from
  // report_storage_error.
  if (Status s = transaction->commit(); !s) return report_storage_error(s.error());
  return 0;
}

void install_component_catalogue(Host& host) {
  // A data folder made by an earlier release has an empty catalogue: it is written on the first
  // read, so that no known component is taken for an unknown one.
  auto reader = [](const char* component, const char* procedure) {
    // component and procedure point at string literals from the loops below, so capturing the
    // pointers by value keeps them valid.
    return [component, procedure](ComponentCall& call) {
      auto count = call.host.data().table("$$", "SYSCOMPO").count();
      // If the count fails, the catalogue is not written but the read still runs. Once a row
      // exists, later reads never rewrite it.
      if (count && *count == 0) {
        if (int code = write_component_catalogue(call.host); code != 0) return code;
      }
      int code = 0;
      // read_component_record stores its result in code, which becomes the procedure's return
      // value.
      read_component_record(call.host, component, procedure, call.evt, &code);
      return code;
    };
  };
  // Registers four procedures, each built by the same reader with its own component and procedure
  // name.
  for (const char* component : {"SYSCOMPO", "SYSAPPLI"})
    for (const char* procedure : {"LECTURE", "LECTURE_CODE"}) host.components().add(component, procedure, reader(component, procedure));
}

}  // namespace host
