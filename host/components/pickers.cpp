// Party pickers of the send dialog: a bounded choice list sorted by name.
// Address pickers (CHOIX_CLIENT_EI, CHOIX_FOUR_EI) return the chosen address; identifier
// pickers (CHOIX_CONTA, CHOIX_REPR, CHOIX_APPOR) leave the chosen record in "I_" + component.
#include <string>
#include <vector>

#include "host/components/install.h"
#include "host/runtime/host.h"

namespace host {
namespace {

constexpr int kCancelled = 1;  // the user closed the list, or there was nothing to choose
constexpr int kReplace = 2;    // address pickers: the address replaces the target list
constexpr int kMaxItems = 200;  // the list shown is bounded

// An empty address identifier gives "" without reading the table, and so does a missing
// GESCOM.VNTADR record, so callers treat "no address record" and "no email" alike.
std::string email_of(Host& host, const std::string& address) {
  if (address.empty()) return {};
  auto r = host.data().table("GESCOM", "VNTADR").read(address);
  return r ? r->get("EMAIL") : std::string();
}

// Records of `table` ordered by `field`, at most kMaxItems.
std::vector<storage::Record> by_name(Host& host, const std::string& table, const std::string& field) {
  std::vector<storage::Record> rows;
  storage::Selection s;
  s.order = storage::Order{field};
  auto cursor = host.data().table("GESCOM", table).select(s);
  if (!cursor) return rows;
  // The walk stops at the end, at an error result (a failed read just shortens the list), or after
  // kMaxItems rows: with 250 records only the first 200 by `field` are offered.
  for (auto more = cursor->first(); more && *more && rows.size() < kMaxItems; more = cursor->next())
    rows.push_back(cursor->record());
  return rows;
}

// Each record can yield up to two items, the emails of its `billing` and `other` addresses; labels
// and items are pushed together, so a chosen label's index is also its item's index.
Procedure address_picker(std::string table, std::string title, std::string billing, std::string other) {
  return [=](ComponentCall& c) {
    struct Item { std::string email; storage::Record record; };
    std::vector<Item> items;
    std::vector<std::string> labels;
    for (auto& r : by_name(c.host, table, "RSOC")) {
      for (const std::string& f : {billing, other}) {
        std::string e = email_of(c.host, r.get(f));
        // The other address is skipped when integer argument 2 is non-zero or when its email
        // equals the billing one, so a party whose two addresses share one email is listed once.
        if (e.empty() || (f == other && (c.integer(2) != 0 || e == email_of(c.host, r.get(billing))))) continue;
        labels.push_back(r.get("RSOC") + " (" + r.get("CODE") + ") - " + e);
        items.push_back({e, r});
      }
    }
    if (items.empty()) {
      c.host.dialogs().message(title, "Aucune adresse email n'est enregistrée.", 0);
      return kCancelled;
    }
    auto chosen = c.host.dialogs().choose(title, labels);
    if (!chosen) return kCancelled;
    c.set_text(0, items[*chosen].email);
    c.interface().record = items[*chosen].record;
    // The add-or-replace question is asked only when argument 1 is not 1 and argument 2 is 0; only
    // the answer "2" gives kReplace, and any other answer, closing included, gives 0.
    if (c.integer(1) == 1 || c.integer(2) != 0) return 0;
    std::string how = c.host.dialogs().question(title, "Ajouter l'adresse à la liste ou remplacer la liste ?", 2,
                                                {{"1", "Ajouter", true}, {"2", "Remplacer", false}});
    return how == "2" ? kReplace : 0;
  };
}

Procedure person_picker(std::string table, std::string title) {
  return [=](ComponentCall& c) {
    std::vector<storage::Record> rows = by_name(c.host, table, "NOM");
    if (rows.empty()) {
      c.host.dialogs().message(title, "Aucune fiche n'est enregistrée.", 0);
      return kCancelled;
    }
    std::vector<std::string> labels;
    for (auto& r : rows) {
      // A record with no email is still listed and can be chosen; its label says "pas d'adresse
      // email".
      std::string e = email_of(c.host, r.get("VNTADR_IDENT"));
      labels.push_back(r.get("NOM") + " " + r.get("PRENOM") + " (" + r.get("CODE") + ") - " +
                       (e.empty() ? "pas d'adresse email" : e));
    }
    auto chosen = c.host.dialogs().choose(title, labels);
    if (!chosen) return kCancelled;
    c.set_text(0, rows[*chosen].get("IDENT"));
    c.interface().record = rows[*chosen];
    return 0;
  };
}

}  // namespace

// CHOIX_CONTA, CHOIX_REPR and CHOIX_APPOR are each added for two tables, so the table given to add
// tells them apart; clients pair VNTADRF_IDENT with VNTADRL_IDENT, suppliers VNTADR_IDENT with
// VNTADRR_IDENT.
void install_pickers(Host& host) {
  Components& c = host.components();
  c.add("VNTCLI", "CHOIX_CLIENT_EI", address_picker("VNTCLI", "Choix d'un client", "VNTADRF_IDENT", "VNTADRL_IDENT"));
  c.add("VNTFOUR", "CHOIX_FOUR_EI", address_picker("VNTFOUR", "Choix d'un fournisseur", "VNTADR_IDENT", "VNTADRR_IDENT"));
  c.add("VNTCONTA", "CHOIX_CONTA", person_picker("VNTCONTA", "Choix d'un contact"));
  c.add("QPRCONTA", "CHOIX_CONTA", person_picker("QPRCONTA", "Choix d'un contact fournisseur"));
  c.add("VNTREPR", "CHOIX_REPR", person_picker("VNTREPR", "Choix d'un représentant"));
  c.add("QPRREPR", "CHOIX_REPR", person_picker("QPRREPR", "Choix d'un acheteur"));
  c.add("VNTAPPOR", "CHOIX_APPOR", person_picker("VNTAPPOR", "Choix d'un apporteur"));
  c.add("QPRAPPOR", "CHOIX_APPOR", person_picker("QPRAPPOR", "Choix d'un demandeur"));
}

}  // namespace host
