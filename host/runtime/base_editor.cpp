// The record editor: modes from the mode text, browsing of its request, the form's record,
// validation in one transaction that never overwrites a record it did not read.
#include <algorithm>

#include "host/runtime/base_editor.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/request_text.h"
#include "host/runtime/screen_rules.h"
#include "host/runtime/shield.h"
#include "host/runtime/table_binding.h"
#include "host/runtime/value_text.h"

namespace st = host::storage;

// --- Texts --------------------------------------------------------------------

namespace {
// Frames a record code in French quotation marks with a space inside each; every message below
// that names a record uses it.
std::string guillemets(std::string_view code) { return "« " + std::string(code) + " »"; }
}  // namespace

std::string Bsegestion::texteFicheExistante(std::string_view code) {
  return "La fiche " + guillemets(code) + " existe déjà : elle n'a pas été remplacée.@Choisissez un autre code.";
}
// Shown by validation and by deletion when the record stored now no longer equals the snapshot
// taken when the form was shown.
std::string Bsegestion::texteFicheChangee(std::string_view code) {
  return "La fiche " + guillemets(code) +
         " a été modifiée entre-temps par une autre fenêtre ou un autre poste : vos modifications n'ont pas été "
         "enregistrées, pour ne pas effacer les siennes.@Abandonnez, puis rouvrez la fiche pour repartir de la "
         "version enregistrée.";
}
// Shown when the record read at show time is no longer in the table at validation or deletion.
std::string Bsegestion::texteFicheSupprimee(std::string_view code) {
  return "La fiche " + guillemets(code) + " a été supprimée entre-temps : vos modifications n'ont pas été enregistrées.";
}
// The reason is the storage error's message; the event is refused, so the form stays open as the
// text says.
std::string Bsegestion::texteEcritureImpossible(std::string_view code, std::string_view raison) {
  return "La fiche " + guillemets(code) + " n'a pas pu être enregistrée : " + std::string(raison) +
         "@La fiche reste ouverte ; vous pouvez valider à nouveau ou abandonner.";
}
std::string Bsegestion::texteCodeVide() { return "Le code de la fiche est vide : saisissez un code avant de valider."; }
std::string Bsegestion::texteFicheIntrouvable(std::string_view code) {
  return "La fiche " + guillemets(code) + " n'existe pas.";
}
std::string Bsegestion::texteAucuneFiche() { return "Aucune fiche à afficher."; }
// Given when a move or a mode change is asked while the record differs from its snapshot.
std::string Bsegestion::texteModificationsEnCours() {
  return "Validez ou abandonnez d'abord les modifications de la fiche.";
}
std::string Bsegestion::texteVisualisation() { return "La fiche est en visualisation : elle ne peut pas être modifiée."; }
std::string Bsegestion::texteChampInterdit(std::string_view champ) {
  return "Le champ " + guillemets(champ) + " ne peut pas être modifié ici.";
}
std::string Bsegestion::texteModeInterdit() { return "Ce mode n'est pas autorisé dans cette fenêtre."; }
std::string Bsegestion::texteQuestionAbandon() { return "Abandonner les modifications de la fiche ?"; }
std::string Bsegestion::texteQuestionSuppression(std::string_view code) {
  return "Supprimer la fiche " + guillemets(code) + " ?";
}
std::string Bsegestion::texteRequeteIllisible(std::string_view detail) {
  return "Requête de sélection illisible : " + std::string(detail);
}

// --- The program's side ---------------------------------------------------------

Bsegestion::Bsegestion(Evt* evt) : Traitecr(evt), gestion_(std::make_unique<EtatGestion>()) {
  // Parameter 0 names the record to show first and parameter 1 is the mode text. Each capital
  // letter allows that mode once, and only the first lowercase letter picks the opening mode. For
  // example "VMcx" gives allowed "VM" and opening 'C', then allowed "VMC". "M" alone gives opening
  // 'V' and allowed "MV".
  auto& g = *gestion_;
  std::string text;
  if (evt != nullptr && evt->nbParams() > 0) g.ident = host::to_text(evt->valeurParam(0));
  if (evt != nullptr && evt->nbParams() > 1) text = host::to_text(evt->valeurParam(1));
  char opening = 0;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      if (g.allowed.find(c) == std::string::npos) g.allowed += c;
    } else if (c >= 'a' && c <= 'z' && opening == 0) {
      opening = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (text.empty()) g.allowed = "VMCA";  // no mode text: every mode, opened in viewing
  g.opening = opening != 0 ? opening : 'V';
  // The opening mode is allowed even when the capitals forget it.
  if (g.allowed.find(g.opening) == std::string::npos) g.allowed += g.opening;
  g.mode = g.opening;
}

Bsegestion::~Bsegestion() = default;

// Does something only when requete() was given a text before this call. A readable text becomes
// the main table's selection that request_keys later walks. An unreadable one is reported and
// cleared, leaving the table's selection as it was.
void Bsegestion::init(Evt*) {
  auto& g = *gestion_;
  if (g.request.empty()) return;
  std::string error;
  auto selection = host::parse_request(g.request, error);
  if (!selection) {
    BoiteMessage(texteRequeteIllisible(error));
    g.request.clear();
    return;
  }
  tablePrincipale().etat().selection = *selection;
}

void Bsegestion::avant_debut(Evt*) {}
void Bsegestion::debut_fiche(Evt*) {}

namespace {
// Only creation lets the key be typed. In modification and viewing it is forbidden on the screen,
// which set_base_control checks before writing a field.
void allow_key(Bsegestion& g, bool allowed) {
  const std::string& key = g.tablePrincipale().etat().definition().key;
  if (allowed) {
    g.ecran().autorise(key);
  } else {
    g.ecran().interdit(key);
  }
}
}  // namespace

void Bsegestion::debut_modification(Evt*) { allow_key(*this, false); }
void Bsegestion::debut_visualisation(Evt*) { allow_key(*this, false); }
void Bsegestion::debut_creation(Evt*) { allow_key(*this, true); }

void Bsegestion::requete(std::string_view texte) { gestion_->request = std::string(texte); }
const std::string& Bsegestion::requete() const { return gestion_->request; }
char Bsegestion::mode() const { return gestion_->mode; }
bool Bsegestion::modePermis(char m) const { return gestion_->allowed.find(m) != std::string::npos; }
void Bsegestion::fermetureApresValidation(int valeur) { gestion_->close_after = valeur; }
int Bsegestion::fermetureApresValidation() const { return gestion_->close_after; }
void Bsegestion::confirmationAbandon(int valeur) { gestion_->confirm_abandon = valeur; }
int Bsegestion::confirmationAbandon() const { return gestion_->confirm_abandon; }

// Raises when the program names no table. A table the program state has open is used first.
// Otherwise the editor makes one table of its own on the first call and returns that same table on
// every later one, so the record it holds lasts between calls.
Table& Bsegestion::tablePrincipale() {
  auto& s = etat();
  if (s.table.empty()) leverException("table", "Aucune table pour l'éditeur " + s.program, "nomTable not set");
  if (Table* t = s.open_table(s.table)) return *t;
  auto& g = *gestion_;
  if (!g.own_table) g.own_table = std::make_unique<Table>(nullptr, s.base, s.table);
  return *g.own_table;
}

namespace {

// Refuses the event in progress with `text`, keeping the form open.
void refuse(Bsegestion& g, Evt* evt, int code, const std::string& text) {
  if (!text.empty()) g.BoiteMessage(text);
  // Both the rejection and the method code are set. The codes used below are 1 for a conflict or a
  // missing target, 2 for what the mode or the form does not allow, and 3 for a storage failure.
  g.rejeter(evt);
  g.erreurMethode(code, evt);
}

// No snapshot means no record was shown yet, so there is nothing to lose and the form counts as
// unchanged.
bool form_changed(Bsegestion& g) {
  auto& e = g.etatGestion();
  if (!e.snapshot) return false;
  return e.snapshot->values() != g.tablePrincipale().etat().record().values();
}

}  // namespace

void Bsegestion::validation(Evt* evt) {
  auto& g = *gestion_;
  // Viewing never writes; it is refused with code 2, like an empty key.
  if (g.mode == 'V') return refuse(*this, evt, 2, texteVisualisation());
  Table& t = tablePrincipale();
  auto& e = t.etat();
  st::Record& record = e.record();
  const std::string key = record.key();
  if (key.empty()) return refuse(*this, evt, 2, texteCodeVide());
  host::Host& h = *etat().host;
  auto failed = [&](const st::Error& error) {
    h.log("erreur", error.message, error.detail);
    refuse(*this, evt, 3, texteEcritureImpossible(key, error.message));
  };
  // The read and the write happen in one transaction, so the check against the snapshot and the
  // write see the same stored record.
  auto transaction = h.data().database().begin();
  if (!transaction) return failed(transaction.error());
  st::StoredTable& table = e.table();
  if (g.mode == 'C') {
    // Creation reads the key first to give a clear message when it exists. An insert that still
    // reports Duplicate, as when another writer inserted the key between the two steps, gets the
    // same message.
    auto existing = table.read(key);
    if (existing) return refuse(*this, evt, 1, texteFicheExistante(key));
    if (existing.error().kind != st::ErrorKind::NotFound) return failed(existing.error());
    if (st::Status s = table.insert(record); !s) {
      if (s.error().kind == st::ErrorKind::Duplicate) return refuse(*this, evt, 1, texteFicheExistante(key));
      return failed(s.error());
    }
  } else {
    // The record as stored now must be the one read when the form was shown: otherwise another
    // editor wrote it meanwhile, and writing ours would silently undo its change.
    auto stored = table.read(g.loaded_key);
    if (!stored) {
      if (stored.error().kind == st::ErrorKind::NotFound) return refuse(*this, evt, 1, texteFicheSupprimee(g.loaded_key));
      return failed(stored.error());
    }
    if (!g.snapshot || stored->values() != g.snapshot->values()) return refuse(*this, evt, 1, texteFicheChangee(g.loaded_key));
    // The update is addressed by the key read at show time, so a key changed on the form renames
    // the record; Duplicate here means the new key is taken.
    if (st::Status s = table.update(g.loaded_key, record); !s) {
      if (s.error().kind == st::ErrorKind::Duplicate) return refuse(*this, evt, 1, texteFicheExistante(key));
      return failed(s.error());
    }
  }
  if (st::Status s = transaction->commit(); !s) return failed(s.error());
  // Written: the form now shows the stored record.
  if (!g.loaded_key.empty() && g.loaded_key != key) {
    std::replace(g.keys.begin(), g.keys.end(), g.loaded_key, key);
  }
  if (std::find(g.keys.begin(), g.keys.end(), key) == g.keys.end()) g.keys.push_back(key);
  g.at = static_cast<std::size_t>(std::find(g.keys.begin(), g.keys.end(), key) - g.keys.begin());
  // The written record becomes the snapshot, so the next validation compares against it; after a
  // creation the form is in modification on the new record.
  g.snapshot = record;
  g.loaded_key = key;
  g.ident = key;
  e.loaded_key = key;
  g.mode = 'M';
  // The key goes back to the caller through the first parameter of the state's creation event,
  // when that event has one.
  if (Evt* start = etat().creation; start != nullptr && start->nbParams() > 0) start->ecrireParam(0, host::text_value(key));
  erreurMethode(0, evt);
  // Closing only follows a successful write, since every refusal above returns before it.
  if (g.close_after != 0) sortir(evt);
}

void Bsegestion::abandon(Evt* evt) {
  auto& g = *gestion_;
  // The question is asked only when confirmation is on and the form differs from its snapshot; any
  // answer but 1 rejects the abandon and keeps the edits.
  if (g.confirm_abandon != 0 && form_changed(*this)) {
    if (BoiteDialogue("", texteQuestionAbandon(), 0, {"1~Oui", "$0~Non", ""}) != 1) {
      rejeter(evt);
      return;
    }
  }
  // The record goes back to its snapshot before the base abandon runs; in creation that snapshot
  // is the emptied record.
  if (g.snapshot) tablePrincipale().etat().record() = *g.snapshot;
  Traitecr::abandon(evt);
}

// --- The host's side ----------------------------------------------------------

namespace host {
namespace {

// Keys of the records of the editor's request, in its order.
std::vector<std::string> request_keys(Bsegestion& g) {
  // All keys are read into memory at once; a failing select or step raises instead of giving a
  // shorter list.
  auto& e = g.tablePrincipale().etat();
  auto cursor = e.table().select(e.selection);
  if (!cursor) leverException("table", cursor.error().message, cursor.error().detail);
  std::vector<std::string> keys;
  for (;;) {
    auto more = cursor->next();
    if (!more) leverException("table", more.error().message, more.error().detail);
    if (!*more) break;
    keys.push_back(cursor->record().key());
  }
  return keys;
}

// Shows the record of the current mode: empty in creation, read again otherwise; then the
// mode's start hook and DEBUT_FICHE. False (message shown) when the record is gone.
bool show(Bsegestion& g) {
  auto& eg = g.etatGestion();
  Table& t = g.tablePrincipale();
  auto& e = t.etat();
  // Creation shows an emptied record with no loaded key, so validation inserts rather than
  // updates.
  if (eg.mode == 'C') {
    t.vider();
    eg.loaded_key.clear();
  } else {
    const std::string key = eg.keys.at(eg.at);
    // A listed record that no longer reads is dropped, and the index steps back when past the end:
    // keys {A, B, C} at 2 with C gone give {A, B} at 1. Each false return removes one key, so the
    // callers' retry loops end.
    if (t.lireCle(e.definition().key, Chaine(key)) != 0) {
      g.BoiteMessage(Bsegestion::texteFicheIntrouvable(key));
      eg.keys.erase(eg.keys.begin() + static_cast<long>(eg.at));
      if (eg.at > 0 && eg.at >= eg.keys.size()) --eg.at;
      return false;
    }
    eg.loaded_key = key;
  }
  // The snapshot is taken before the start hooks run, so values a hook writes into the record
  // differ from it and count as changes for form_changed.
  eg.snapshot = e.record();
  EvtParamVal hook{InfoCode{}};
  switch (eg.mode) {
    case 'C': shielded(g, "DEBUT_CREATION", [&] { g.debut_creation(&hook); }); break;
    case 'M': shielded(g, "DEBUT_MODIFICATION", [&] { g.debut_modification(&hook); }); break;
    default: shielded(g, "DEBUT_VISUALISATION", [&] { g.debut_visualisation(&hook); }); break;
  }
  // DEBUT_FICHE is skipped when a start hook ended the program.
  if (!g.estTermine()) shielded(g, "DEBUT_FICHE", [&] { g.debut_fiche(&hook); });
  // The record's own fields are on the form too.
  for (const storage::FieldDef& f : e.definition().fields)
    if (f.repeat == 1) g.ecran().affiche(f.name);
  g.ecran().affiche();
  return true;
}

// The mode to browse in after leaving creation.
char browsing_mode(Bsegestion& g) {
  auto& eg = g.etatGestion();
  // Leaving creation returns to the opening mode. When the editor opened in creation, it goes to
  // viewing when allowed, else to modification.
  if (eg.opening != 'C') return eg.opening;
  return g.modePermis('V') ? 'V' : 'M';
}

// Moves to record `index` of the request; refused (code 1) when it does not exist or the form
// holds changes.
void move_to(Bsegestion& g, Evt* evt, long index) {
  auto& eg = g.etatGestion();
  // Pending changes are checked before the range, so they block every move. An index outside the
  // list is refused without a message, as when PRECEDENT at 0 asks for -1.
  if (form_changed(g)) return refuse(g, evt, 1, Bsegestion::texteModificationsEnCours());
  if (index < 0 || index >= static_cast<long>(eg.keys.size())) return refuse(g, evt, 1, {});
  // Moving to a record also leaves creation.
  if (eg.mode == 'C') eg.mode = browsing_mode(g);
  eg.at = static_cast<std::size_t>(index);
  // When the target has vanished, show has already dropped it and told the user; the code is then
  // 1.
  if (!show(g)) g.erreurMethode(1, evt);
}

void change_mode(Bsegestion& g, Evt* evt, char mode) {
  auto& eg = g.etatGestion();
  // The permission check comes first, so a forbidden mode is refused even when it is the current
  // one; asking for the current mode is then a no-op that sets no code.
  if (!g.modePermis(mode)) return refuse(g, evt, 2, Bsegestion::texteModeInterdit());
  if (mode == eg.mode) return;
  if (form_changed(g)) return refuse(g, evt, 1, Bsegestion::texteModificationsEnCours());
  // Any mode but creation needs a record to show, so an empty list refuses it.
  if (mode != 'C' && (eg.mode == 'C' || eg.keys.empty())) {
    if (eg.keys.empty()) return refuse(g, evt, 1, Bsegestion::texteAucuneFiche());
  }
  eg.mode = mode;
  if (!show(g)) g.erreurMethode(1, evt);
}

void delete_record(Bsegestion& g, Evt* evt) {
  auto& eg = g.etatGestion();
  // Deletion needs the capital A in the mode text and a record loaded from the table, never the
  // empty creation form.
  if (!g.modePermis('A')) return refuse(g, evt, 2, Bsegestion::texteModeInterdit());
  if (eg.mode == 'C' || eg.loaded_key.empty()) return refuse(g, evt, 1, {});
  const std::string key = eg.loaded_key;
  if (g.BoiteDialogue("", Bsegestion::texteQuestionSuppression(key), 0, {"1~Oui", "$0~Non", ""}) != 1) {
    return refuse(g, evt, 1, {});
  }
  Host& h = *g.etat().host;
  auto& e = g.tablePrincipale().etat();
  auto failed = [&](const storage::Error& error) {
    h.log("erreur", error.message, error.detail);
    refuse(g, evt, 3, Bsegestion::texteEcritureImpossible(key, error.message));
  };
  {
    // As in validation, the stored record must still equal the snapshot. The block ends before the
    // key list is changed.
    auto transaction = h.data().database().begin();
    if (!transaction) return failed(transaction.error());
    auto stored = e.table().read(key);
    if (!stored) {
      if (stored.error().kind == storage::ErrorKind::NotFound) return refuse(g, evt, 1, Bsegestion::texteFicheSupprimee(key));
      return failed(stored.error());
    }
    if (!eg.snapshot || stored->values() != eg.snapshot->values()) return refuse(g, evt, 1, Bsegestion::texteFicheChangee(key));
    if (storage::Status s = e.table().remove(key); !s) return failed(s.error());
    if (storage::Status s = transaction->commit(); !s) return failed(s.error());
  }
  // The deleted key leaves the list and the next record takes its place, or the last one when it
  // was last. Records that vanished meanwhile are skipped by show. With none left, the editor goes
  // to creation when allowed, else closes.
  eg.keys.erase(eg.keys.begin() + static_cast<long>(eg.at));
  eg.snapshot.reset();
  eg.loaded_key.clear();
  g.erreurMethode(0, evt);
  while (!eg.keys.empty()) {
    if (eg.at >= eg.keys.size()) eg.at = eg.keys.size() - 1;
    if (show(g)) return;
  }
  if (g.modePermis('C')) {
    eg.mode = 'C';
    show(g);
  } else {
    g.sortir(evt);
  }
}

}  // namespace

void editor_start(Bsegestion& g) {
  auto& eg = g.etatGestion();
  // The request's keys are read once here. Later moves browse this list, which only validation,
  // deletion and vanished records change.
  eg.keys = request_keys(g);
  if (eg.mode != 'C') {
    if (!eg.ident.empty()) {
      auto it = std::find(eg.keys.begin(), eg.keys.end(), eg.ident);
      // A record outside the request is still the one asked for: shown first.
      if (it == eg.keys.end()) it = eg.keys.insert(eg.keys.begin(), eg.ident);
      eg.at = static_cast<std::size_t>(it - eg.keys.begin());
      // When the asked record cannot be read, the editor closes rather than show another one.
      if (show(g)) return;
      g.sortir(nullptr);
      return;
    }
    eg.at = 0;
    // Without an asked record, the first readable record of the list is shown.
    while (!eg.keys.empty()) {
      if (show(g)) return;
    }
    // An empty list opens creation when allowed; otherwise the user is told and the editor closes.
    if (!g.modePermis('C')) {
      g.BoiteMessage(Bsegestion::texteAucuneFiche());
      g.sortir(nullptr);
      return;
    }
    eg.mode = 'C';
  }
  show(g);
}

bool editor_procedure(Bsegestion& g, const std::string& name, Evt* evt) {
  auto& eg = g.etatGestion();
  // Returns true for every name handled here, whatever its outcome, and false for any other name
  // so the caller can try elsewhere.
  if (name == "PREMIER") {
    move_to(g, evt, 0);
  } else if (name == "DERNIER") {
    move_to(g, evt, static_cast<long>(eg.keys.size()) - 1);
  } else if (name == "SUIVANT") {
    // From creation, SUIVANT starts at the first record and PRECEDENT at the last.
    move_to(g, evt, eg.mode == 'C' ? 0 : static_cast<long>(eg.at) + 1);
  } else if (name == "PRECEDENT") {
    move_to(g, evt, eg.mode == 'C' ? static_cast<long>(eg.keys.size()) - 1 : static_cast<long>(eg.at) - 1);
  } else if (name == "CREATION") {
    change_mode(g, evt, 'C');
  } else if (name == "MODIFICATION") {
    change_mode(g, evt, 'M');
  } else if (name == "VISUALISATION") {
    change_mode(g, evt, 'V');
  } else if (name == "SUPPRESSION") {
    delete_record(g, evt);
  } else if (name == "VALIDATION") {
    g.validation(evt);
  } else if (name == "ABANDON") {
    g.abandon(evt);
  } else if (name == "CTRL_DEBUT_MODIF") {
    // A change made by program is allowed where the user could type it.
    if (eg.mode == 'V') {
      g.rejeter(evt);
      g.erreurMethode(1, evt);
    } else {
      g.erreurMethode(0, evt);
    }
  } else {
    return false;
  }
  return true;
}

namespace {

// "CODE", "NOMTAG(3)" or "NOMTAG3": a field of the record and its entry; null when none.
const storage::FieldDef* record_field(Table& t, const std::string& name, int* entry) {
  // An exact field name wins, so a field whose own name ends in digits is found as itself.
  // Otherwise the entry comes from a "(n)" suffix or from trailing digits: "NOMTAG(3)" and
  // "NOMTAG3" both give field NOMTAG, entry 3. Only one or two digits are read, and the entry must
  // lie between 1 and the field's repeat.
  const storage::TableDef& def = t.etat().definition();
  *entry = 1;
  if (const storage::FieldDef* f = storage::find_field(def, name)) return f;
  std::string base = name;
  std::string digits;
  if (!name.empty() && name.back() == ')') {
    auto open = name.rfind('(');
    if (open == std::string::npos) return nullptr;
    base = name.substr(0, open);
    digits = name.substr(open + 1, name.size() - open - 2);
  } else {
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    base = name.substr(0, end);
    digits = name.substr(end);
  }
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  const storage::FieldDef* f = storage::find_field(def, base);
  int n = std::stoi(digits);
  if (f == nullptr || n < 1 || n > f->repeat) return nullptr;
  *entry = n;
  return f;
}

}  // namespace

// Returns true when the name is a field of the editor's record, even when the value is refused
// with a message, and false otherwise. List programs go to set_list_filter.
bool set_base_control(Automate& program, const std::string& name, const std::string& value) {
  if (auto* g = dynamic_cast<Bsegestion*>(&program)) {
    if (g->nomTable().empty()) return false;
    Table& t = g->tablePrincipale();
    int entry = 1;
    const storage::FieldDef* f = record_field(t, name, &entry);
    if (f == nullptr) return false;
    if (g->mode() == 'V') {
      g->BoiteMessage(Bsegestion::texteVisualisation());
      return true;
    }
    // A control the program forbade (the key in modification, a designation given once).
    if (g->etat().host != nullptr && !g->etat().host->screen(g->etat().program).state(name).allowed) {
      g->BoiteMessage(Bsegestion::texteChampInterdit(name));
      return true;
    }
    // Codes, designations and subjects are shown on terminals and in lists: an escape
    // sequence or a bell typed (or pasted) into one is refused, whatever the front-end.
    if (g->etat().host != nullptr) {
      if (auto why = value_refused(g->etat().host->screen(g->etat().program).screen, name, value)) {
        g->BoiteMessage(*why);
        return true;
      }
    }
    // Written only after the mode, the screen permission and the value checks all pass; then that
    // control is redisplayed.
    t.ecrire(f->name, entry, text_value(value));
    g->ecran().affiche(name);
    return true;
  }
  if (auto* l = dynamic_cast<Bseacc*>(&program)) return set_list_filter(*l, name, value);
  return false;
}

// A list program answers FILTRE with its request text. Other names read a field of the program's
// table, converted to text, and give nullopt when they name no field.
std::optional<std::string> base_control_value(Automate& program, const std::string& name) {
  Table* t = nullptr;
  if (auto* g = dynamic_cast<Bsegestion*>(&program); g && !g->nomTable().empty()) t = &g->tablePrincipale();
  if (auto* l = dynamic_cast<Bseacc*>(&program); l && !l->nomTable().empty()) {
    if (name == "FILTRE") return l->requete();
    t = &l->tablePrincipale();
  }
  if (t == nullptr) return std::nullopt;
  int entry = 1;
  const storage::FieldDef* f = record_field(*t, name, &entry);
  if (f == nullptr) return std::nullopt;
  return to_text(t->lire(f->name, entry));
}

bool base_procedure(Automate& program, const std::string& name, Evt* evt) {
  // The program's kinds are tried in this order; a program of none of them handles no procedure.
  if (auto* inter = dynamic_cast<Bseinter*>(&program)) return inter->procedureDeBase(name, evt);
  if (auto* g = dynamic_cast<Bsegestion*>(&program)) return editor_procedure(*g, name, evt);
  if (auto* l = dynamic_cast<Bseacc*>(&program)) return list_procedure(*l, name, evt);
  return false;
}

}  // namespace host
