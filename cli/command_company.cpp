// `vntemail company`: shows or sets the company's invoicing settings (VNTSTE): its numbers,
// bank account, how clients pay and the legal notes that every invoice carries.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "cli/command.h"
#include "cli/printable.h"
#include "host/components/efacture/identifiers.h"
#include "host/components/efacture/invoice.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

namespace ef = vnt::efacture;

// Each option is optional so that an option not given differs from one given empty: only given
// options are changed and checked.
struct CompanyOptions {
  std::optional<std::string> siren, siret, vat, iban, bic, payment, recovery, penalties, discount;
  bool json = false;
};

// Field, label and, for the legal notes, the wording used when the field is empty.
struct Shown {
  const char* field;
  const char* label;
  std::string fallback;
};

// The three notes' fallbacks come from a default-constructed ef::LegalNotes; the payment method
// falls back to "virement", and the other fields have none.
std::vector<Shown> shown_fields() {
  const ef::LegalNotes usual;
  return {{"RSOC", "Raison sociale", ""},
          {"SIREN", "SIREN", ""},
          {"SIRET", "SIRET", ""},
          {"TVA_INTRA", "N° de TVA", ""},
          {"IBAN", "IBAN", ""},
          {"BIC", "BIC", ""},
          {"PAIEMENT", "Paiement", "virement"},
          {"MENTION_RECOUVREMENT", "Recouvrement", usual.recovery},
          {"MENTION_PENALITES", "Pénalités", usual.penalties},
          {"MENTION_ESCOMPTE", "Escompte", usual.discount}};
}

void show(const host::storage::Record& r, bool json) {
  nlohmann::json out = nlohmann::json::object();
  for (const Shown& s : shown_fields()) {
    const std::string& value = r.get(s.field);
    if (json) {
      // to_valid_utf8 matters because nlohmann's dump throws by default on stored bytes that are
      // not valid UTF-8; in JSON a fallback appears bare, without the "(par défaut)" mark.
      out[s.field] = host::text::to_valid_utf8(value.empty() ? s.fallback : value);
    } else {
      // An empty field with a fallback prints that fallback marked "(par défaut)"; an empty field
      // without one prints a dash.
      const std::string text = value.empty() ? (s.fallback.empty() ? "—" : s.fallback + " (par défaut)") : value;
      fmt::print("{:<15}: {}\n", s.label, printable(text));
    }
  }
  if (json) fmt::print("{}\n", out.dump(2));
}

// The checked, compacted value of each identifier given; the first fault in French otherwise.
std::optional<std::string> check(const CompanyOptions& o, host::storage::Record& r) {
  const std::pair<const std::optional<std::string>*, const char*> given[] = {
      {&o.siren, "SIREN"}, {&o.siret, "SIRET"}, {&o.vat, "TVA_INTRA"}, {&o.iban, "IBAN"}, {&o.bic, "BIC"}};
  // Every given identifier is compacted, upper-cased and set on the copy before any check, so the
  // checks below read the stored forms; a value the record refuses returns at once.
  for (const auto& [value, field] : given)
    if (*value)
      if (host::storage::Status s = r.set(field, host::text::upper(ef::compact_identifier(**value))); !s)
        return std::string("Valeur refusée pour ") + field + " : « " + **value + " » (" + s.error().message + ")";
  // Read after the sets, so a new SIRET or VAT number is checked against the SIREN whether it was
  // given now or already stored.
  const std::string siren = r.get("SIREN"), siret = r.get("SIRET"), vat = r.get("TVA_INTRA");
  if (o.siren)
    if (auto f = ef::siren_fault("Le SIREN", siren)) return f;
  // A SIRET, VAT number, IBAN or BIC given empty is stored empty and skips its checks; a given
  // SIREN is checked even when empty.
  if (o.siret && !siret.empty()) {
    if (auto f = ef::siret_fault("Le SIRET", siret)) return f;
    // With SIREN 123456789, the SIRET must begin with 123456789.
    if (siret.compare(0, 9, siren) != 0)
      return "Le SIRET « " + siret + " » ne commence pas par le SIREN « " + siren + " »";
  }
  if (o.vat && !vat.empty()) {
    if (auto f = ef::vat_number_fault("Le numéro de TVA", vat)) return f;
    // A French number is FR, two key characters, then the SIREN: substr(4) of "FRxx123456789" is
    // "123456789".
    if (vat.compare(0, 2, "FR") == 0 && vat.substr(4) != siren)
      return "Le numéro de TVA « " + vat + " » ne porte pas le SIREN « " + siren + " »";
  }
  if (o.iban && !r.get("IBAN").empty())
    if (auto f = ef::iban_fault("L'IBAN", r.get("IBAN"))) return f;
  if (o.bic && !r.get("BIC").empty())
    if (auto f = ef::bic_fault("Le BIC", r.get("BIC"))) return f;
  if (o.payment) {
    // Compared and stored lower-cased, so "Virement" is accepted and stored as "virement".
    const std::string p = host::text::lower(*o.payment);
    if (p != "virement" && p != "cheque" && p != "carte")
      return "Le moyen de paiement « " + *o.payment + " » est inconnu : virement, cheque ou carte";
    (void)r.set("PAIEMENT", p);
  }
  const std::pair<const std::optional<std::string>*, const char*> notes[] = {
      {&o.recovery, "MENTION_RECOUVREMENT"}, {&o.penalties, "MENTION_PENALITES"}, {&o.discount, "MENTION_ESCOMPTE"}};
  for (const auto& [given, field] : notes)
    if (*given) {
      // An empty note clears the field, so the usual wording shows again as the fallback.
      if (host::storage::Status s = r.set(field, host::text::to_valid_utf8(**given)); !s)
        return "La mention est refusée : " + s.error().message;
    }
  // All changes so far are on the caller's copy of the record, so any fault returned above leaves
  // the table as it was.
  return std::nullopt;
}

int company(host::Host& host, const CompanyOptions& o) {
  auto table = host.data().table("GESCOM", "VNTSTE");
  auto cursor = table.select();
  if (!cursor) {
    std::fprintf(stderr, "Erreur : %s\n", cursor.error().message.c_str());
    return 1;
  }
  // Only the table's first record is read and updated; a read error and an empty table are told
  // apart in the message.
  auto first = cursor->first();
  if (!first || !first.value()) {
    if (!first) {
      std::fprintf(stderr, "Erreur : %s\n", first.error().message.c_str());
      return 1;
    }
    std::fprintf(stderr, "Erreur : la fiche de la société n'est pas renseignée (vntemail init --demo en crée une).\n");
    return 1;
  }
  host::storage::Record record = cursor->record();
  cursor->close();
  // Any option given means an update followed by the display; with none the record is only shown.
  const bool change =
      o.siren || o.siret || o.vat || o.iban || o.bic || o.payment || o.recovery || o.penalties || o.discount;
  if (change) {
    if (auto fault = check(o, record)) {
      // Exit status 2 marks a refused value, and 1 marks a storage failure; in both cases nothing
      // is written.
      std::fprintf(stderr, "Erreur : %s.\nFiche de la société inchangée.\n", printable(*fault).c_str());
      return 2;
    }
    if (host::storage::Status s = table.update(record); !s) {
      std::fprintf(stderr, "Erreur : %s\nFiche de la société inchangée.\n", s.error().message.c_str());
      return 1;
    }
    // With --json the confirmation is skipped, so standard output carries the JSON object alone.
    if (!o.json) fmt::print("Fiche de la société enregistrée.\n");
  }
  // Shown after the update, so the output has the stored, compacted forms rather than the text
  // typed.
  show(record, o.json);
  return 0;
}

}  // namespace

void add_company_command(CLI::App& app, Context& context) {
  // The options live in a shared_ptr captured by the callback, since they are filled and read
  // after this function has returned.
  auto o = std::make_shared<CompanyOptions>();
  auto* cmd = app.add_subcommand("company", "Affiche ou modifie la fiche de facturation de la société");
  cmd->add_option("--siren", o->siren, "SIREN (9 chiffres, clé vérifiée)");
  cmd->add_option("--siret", o->siret, "SIRET de l'établissement (14 chiffres commençant par le SIREN)");
  cmd->add_option("--tva", o->vat, "Numéro de TVA intracommunautaire (FR, clé, SIREN)");
  cmd->add_option("--iban", o->iban, "IBAN du compte où les clients paient");
  cmd->add_option("--bic", o->bic, "BIC de la banque");
  cmd->add_option("--paiement", o->payment, "Moyen de paiement des clients : virement, cheque ou carte");
  cmd->add_option("--mention-recouvrement", o->recovery,
                  "Mention de l'indemnité forfaitaire de recouvrement (vide : la mention usuelle)");
  cmd->add_option("--mention-penalites", o->penalties, "Mention des pénalités de retard (vide : la mention usuelle)");
  cmd->add_option("--mention-escompte", o->discount, "Mention de l'escompte (vide : « Pas d'escompte... »)");
  cmd->add_flag("--json", o->json, "En JSON");
  cmd->footer("Sans option : affiche la fiche. Un numéro à la clé fausse est refusé et rien n'est modifié.");
  cmd->callback([&context, o] {
    Session session(context.global);
    context.exit_status = session.guarded([&] { return company(session.host(), *o); });
  });
}

}  // namespace cli
