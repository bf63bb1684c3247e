/*
 * Seeds a fixed demonstration data set through put, which builds the wanted record, compares it
 * with the stored one and writes only when they differ. seed_demo_data calls put table by table:
 * the company, then the client's addresses and people, the client that names them, the supplier,
 * the invoice, its credit note with their lines, an order, and finally the current user's record,
 * web right and mail preference. Records refer to each other by the ident strings passed here and
 * by the demo:: constants, so changing one ident means changing every field that names it. Any
 * read or write failure is raised through leverException rather than returned.
 */
#include "host/components/demo_data.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "host/components/preferences.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/values.h"

namespace st = host::storage;

namespace host {
namespace {

using Fields = std::initializer_list<std::pair<const char*, std::string>>;

// Written covers both insert and update. Kept is only returned when keep_existing is set and the
// stored record differs.
enum class Put { Written, Unchanged, Kept };

// Makes the record of `table` keyed `key` hold `fields` (other fields empty); writes only
// when it differs from what is stored. With `keep_existing`, a record already there with
// other values is left as it is (Kept).
Put put(Host& host, const char* base, const char* table, Fields fields, bool keep_existing = false) {
  // The wanted record starts from new_record, so every field not listed in fields stays empty and
  // takes part in the comparison below.
  st::StoredTable stored = host.data().table(base, table);
  st::Record wanted = stored.new_record();
  for (const auto& [name, value] : fields) {
    // Numbers in their stored spelling ("" for zero), so that an unchanged record compares equal.
    std::string stored_value = value;
    // An unknown field name yields no definition, and the value is passed on unchanged to set.
    const st::FieldDef* field = st::find_field(stored.definition(), name);
    if (field && field->kind == st::FieldKind::Integer) {
      // A value that does not parse as a number is stored as given rather than rejected here.
      if (auto n = st::parse_integer(value)) stored_value = st::canonical_integer(*n);
    } else if (field && field->kind == st::FieldKind::Decimal) {
      if (auto d = st::parse_decimal(value)) stored_value = st::canonical_decimal(*d);
    }
    st::Status set = wanted.set(name, stored_value);
    // A field the record refuses stops the whole seeding through leverException.
    if (!set) leverException("table", set.error().message, set.error().detail);
  }
  // The key comes from the fields just set, so fields must include the table's key field.
  auto existing = stored.read(wanted.key());
  st::Status status;
  if (existing) {
    // The comparison covers the whole record, so a stored record with extra non-empty fields
    // counts as different. Without keep_existing it is overwritten, and those fields are cleared.
    if (existing.value() == wanted) return Put::Unchanged;
    if (keep_existing) return Put::Kept;
    status = stored.update(wanted);
  } else if (existing.error().kind == st::ErrorKind::NotFound) {
    status = stored.insert(wanted);
  } else {
    // A read error other than NotFound is raised below instead of attempting a write.
    status = existing.error();
  }
  if (!status) {
    leverException("table", "Données de démonstration non écrites (" + std::string(table) + ") : " +
                                status.error().message,
                   status.error().detail);
  }
  // keep_existing has no effect when no record exists: the record is inserted.
  return Put::Written;
}

// All addresses live in GESCOM.VNTADR; people and partners point at them through their ident.
void put_address(Host& host, const char* ident, const char* name, const char* street, const char* postcode,
                 const char* town, const char* email) {
  put(host, "GESCOM", "VNTADR",
      {{"IDENT", ident}, {"NOM", name}, {"ADRESSE", street}, {"CP", postcode}, {"VILLE", town}, {"EMAIL", email}});
}

// Used for VNTCONTA, VNTREPR, VNTAPPOR and QPRCONTA, which share this field layout.
void put_person(Host& host, const char* table, const char* ident, const char* code, const char* first,
                const char* last, const char* address) {
  put(host, "GESCOM", table,
      {{"IDENT", ident}, {"CODE", code}, {"PRENOM", first}, {"NOM", last}, {"VNTADR_IDENT", address}});
}

// Every line is written at a fixed 20 % VAT rate, which the invoice totals rely on.
void put_line(Host& host, const char* invoice, const char* ident, const char* rank, const char* designation,
              const char* quantity, const char* unit, const char* unit_price, const char* amount) {
  put(host, "GESCOM", "VNTLFAC",
      {{"IDENT", ident},
       {"VNTEFAC_IDENT", invoice},
       {"RANG", rank},
       {"DESIGNATION", designation},
       {"QUANTITE", quantity},
       {"PRIX_UNITAIRE", unit_price},
       {"TAUX_TVA", "20"},
       {"MONTANT_HT", amount},
       {"UNITE", unit}});
}

}  // namespace

// Never keeps an existing record, and discards whether anything was written.
void put_demo_record(Host& host, const char* base, const char* table, Fields fields) { put(host, base, table, fields); }

// Only the mail preference can be Kept; every other record is made to hold exactly the values
// below.
DemoOutcome seed_demo_data(Host& host, const DemoOptions& options) {
  DemoOutcome outcome;
  // The single company record, keyed "1".
  put(host, "GESCOM", "VNTSTE",
      {{"IDENT", "1"},
       {"RSOC", "Menuiserie Durand SARL"},
       {"EMAIL", "contact@menuiserie-durand.fr"},
       {"MAPIMODIF", "0"},
       {"SAUVEPDF", "1"},
       {"SIREN", "512345679"},
       {"TVA_INTRA", "FR75512345679"},
       {"ADRESSE", "5 rue de l'Atelier"},
       {"CP", "44100"},
       {"VILLE", "Nantes"},
       {"PAYS", "FR"},
       {"SIRET", "51234567900017"},
       {"IBAN", "FR76 3000 6000 0112 3456 7890 189"},
       {"BIC", "AGRIFRPP"},
       {"PAIEMENT", "virement"}});

  // The client: delivery and billing addresses, a contact, a representative, an agent.
  put_address(host, "DEMO-ADR-L", "Société Générale des Bois - Livraison", "12 route du Port", "44000", "Nantes",
              "livraison@sgbois.fr");
  put_address(host, "DEMO-ADR-F", "Société Générale des Bois - Facturation", "3 rue des Chênes", "44000", "Nantes",
              "compta@sgbois.fr");
  put_address(host, "DEMO-ADR-CONTA", "Claire Martin", "3 rue des Chênes", "44000", "Nantes", "claire.martin@sgbois.fr");
  put_address(host, "DEMO-ADR-REPR", "Paul Lefèvre", "8 avenue Foch", "49000", "Angers",
              "paul.lefevre@menuiserie-durand.fr");
  put_address(host, "DEMO-ADR-APPOR", "Julien Roux", "1 place Royale", "44000", "Nantes", "j.roux@apport-conseil.fr");
  put_person(host, "VNTCONTA", "DEMO-CONTA-1", "MARTIN", "Claire", "Martin", "DEMO-ADR-CONTA");
  put_person(host, "VNTREPR", "DEMO-REPR-1", "LEFEVRE", "Paul", "Lefèvre", "DEMO-ADR-REPR");
  put_person(host, "VNTAPPOR", "DEMO-APPOR-1", "ROUX", "Julien", "Roux", "DEMO-ADR-APPOR");
  // The client's link fields name the idents written just above, so both must change together.
  put(host, "GESCOM", "VNTCLI",
      {{"IDENT", demo::kClient},
       {"CODE", "SGB"},
       {"RSOC", "Société Générale des Bois"},
       {"VNTADRL_IDENT", "DEMO-ADR-L"},
       {"VNTADRF_IDENT", "DEMO-ADR-F"},
       {"VNTCONTA_IDENT", "DEMO-CONTA-1"},
       {"VNTREPR_IDENT", "DEMO-REPR-1"},
       {"VNTAPPOR_IDENT", "DEMO-APPOR-1"},
       {"SIREN", "487654329"},
       {"TVA_INTRA", "FR75487654329"},
       {"SIRET", "48765432900019"}});

  // The supplier, with its address and a contact.
  put_address(host, "DEMO-ADR-FOUR", "Scierie du Val", "ZA des Pins", "85000", "La Roche-sur-Yon",
              "commandes@scierie-du-val.fr");
  put_address(host, "DEMO-ADR-CONTF", "Marc Petit", "ZA des Pins", "85000", "La Roche-sur-Yon",
              "marc.petit@scierie-du-val.fr");
  put_person(host, "QPRCONTA", "DEMO-CONTF-1", "PETIT", "Marc", "Petit", "DEMO-ADR-CONTF");
  // The same address serves both address fields of the supplier.
  put(host, "GESCOM", "VNTFOUR",
      {{"IDENT", demo::kSupplier},
       {"CODE", "SCVAL"},
       {"RSOC", "Scierie du Val"},
       {"VNTADR_IDENT", "DEMO-ADR-FOUR"},
       {"VNTADRR_IDENT", "DEMO-ADR-FOUR"},
       {"QPRCONTA_IDENT", "DEMO-CONTF-1"}});

  // The documents of the client.
  put(host, "GESCOM", "VNTEFAC",
      {{"IDENT", demo::kInvoice},
       {"NUMERO_DOC", demo::kInvoiceNumber},
       {"DATE_CREATION", "2026-12-06"},
       {"VNTCLI_IDENT", demo::kClient},
       {"MONTANT_TTC", "1530.6"},
       {"MONTANT_HT", "1275.5"},
       {"MONTANT_TVA", "255.1"},
       {"CONDITIONS_PAIEMENT", "Paiement à 30 jours fin de mois par virement"},
       {"DATE_ECHEANCE", "2027-01-31"},
       {"NATURE", "M"},
       {"TYPE_DOC", "FACTURE"}});
  // Its lines, as the printed invoice sums them: the staircase and its fitting, at 20 % VAT.
  put_line(host, demo::kInvoice, "42-1", "1", "Escalier chêne massif", "1", "C62", "925.5", "925.5");
  // 7 × 50 = 350, plus 925.5 gives 1275.5 before tax; 20 % of that is 255.1, for 1530.6 with tax,
  // matching the invoice header.
  put_line(host, demo::kInvoice, "42-2", "2", "Pose de l'escalier (heures)", "7", "HUR", "50", "350");
  // A credit note for two of those hours, which were not worked.
  put(host, "GESCOM", "VNTEFAC",
      {{"IDENT", demo::kCreditNote},
       {"NUMERO_DOC", demo::kCreditNoteNumber},
       {"DATE_CREATION", "2026-12-07"},
       {"VNTCLI_IDENT", demo::kClient},
       {"MONTANT_TTC", "120"},
       {"MONTANT_HT", "100"},
       {"MONTANT_TVA", "20"},
       {"CONDITIONS_PAIEMENT", "Remboursement par virement à réception"},
       {"DATE_ECHEANCE", "2026-12-21"},
       {"NATURE", "S"},
       {"TYPE_DOC", "AVOIR"},
       {"VNTEFAC_ORIGINE_IDENT", demo::kInvoice}});
  // 2 × 50 = 100 before tax, plus 20 VAT, gives the credit note's 120.
  put_line(host, demo::kCreditNote, "43-1", "1", "Pose de l'escalier non effectuée (heures)", "2", "HUR", "50", "100");
  // The order repeats the invoice's total with tax but has no lines of its own.
  put(host, "GESCOM", "VNTECOM",
      {{"IDENT", demo::kOrder},
       {"NUMERO_DOC", "C2026-0017"},
       {"DATE_CREATION", "2026-11-20"},
       {"VNTCLI_IDENT", demo::kClient},
       {"MONTANT_TTC", "1530.6"}});

  // The user: record, web-access right, mail settings by SMTP without account.
  const std::string& user = host.user();
  // Keyed by the host's current user, so each user gets a separate record.
  put(host, "$$", "SYSUTIL", {{"CODE", user}, {"NOM", user}, {"EMAIL", options.sender}});
  // The key joins user, section and right with "|"; for user "U1" it is
  // "U1|GENERALITES|ACCES_WEB".
  put(host, "$$", "SYSDROIT", {{"CODE", user + "|GENERALITES|ACCES_WEB"}, {"DROITS", "V"}});
  // The user's own mail settings are his: a front-end that asks for it never replaces them.
  Put settings = put(host, "$$", "PREF",
      {{"CODE", preference_code(host, "EMAIL")},
       {"INF1", options.sender},
       {"INF2", "SMTP"},
       {"INF3", ""},
       {"INF4", ""},
       {"INF5", options.smtp_server},
       {"INF6", std::to_string(options.smtp_port)},
       {"INF7", "3"},
       {"INF8", "0"},
       {"INF9", "0"},
       {"INF10", "none"}},
      options.keep_user_settings);
  // Unchanged and Written both leave settings_kept false; it is true only when keep_user_settings
  // left differing stored settings in place.
  outcome.settings_kept = settings == Put::Kept;
  return outcome;
}

}  // namespace host
