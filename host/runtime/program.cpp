// Program objects: branches, hooks, dispatch, method error codes, dialogs.
#include <cstdlib>
#include <filesystem>

#include "frame/host_runtime.h"
#include "host/runtime/base_editor.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/registry.h"
#include "host/runtime/text/utf8.h"

namespace host {

std::string upper_name(std::string_view name) { return text::upper(name); }

// Same-length names are compared byte by byte, with ASCII letters upper-cased in place, returning
// false at the first mismatch; a byte of 0x80 or more breaks out to the full upper_name
// comparison, and so does any difference in length.
bool upper_name_is(std::string_view name, std::string_view key) {
  if (name.size() == key.size()) {
    std::size_t i = 0;
    for (; i < name.size(); ++i) {
      unsigned char c = name[i];
      if (c >= 0x80) break;
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      if (c != static_cast<unsigned char>(key[i])) return false;
    }
    if (i == name.size()) return true;
  }
  return upper_name(name) == key;
}

}  // namespace host

using host::upper_name;

// --- Etat --------------------------------------------------------------------

const Automate::Etat::Branche* Automate::Etat::find(const std::string& name, int* element) const {
  *element = 0;
  // Programs name their branches in capitals already: such a name is its own key, without a copy.
  bool capitals = true;
  // A name is its own key when every byte is ASCII and none is a lower-case letter: "CLIENT2" is
  // used as it is, while "Client2" is copied into upper_copy as "CLIENT2".
  for (unsigned char c : name) capitals = capitals && c < 0x80 && !(c >= 'a' && c <= 'z');
  std::string upper_copy;
  if (!capitals) upper_copy = upper_name(name);
  const std::string& key = capitals ? name : upper_copy;
  // Only a plain branch (from 0) answers its exact key; a bare "CLIENT" never reaches
  // "CLIENT(1,3)", since it then has no digits and finds nothing below.
  if (auto it = by_key.find(key); it != by_key.end() && branches[it->second].from == 0) return &branches[it->second];
  // "CLIENT(2)" or "CLIENT2" reach the array branch "CLIENT(1,3)".
  std::string base;
  std::string digits;
  // "CLIENT(2)" is split at its last '(' into base "CLIENT" and digits "2"; a name ending in ')'
  // with no '(' finds no branch.
  if (!key.empty() && key.back() == ')') {
    auto open = key.rfind('(');
    if (open == std::string::npos) return nullptr;
    base = key.substr(0, open);
    digits = key.substr(open + 1, key.size() - open - 2);
  } else {
    // Trailing digits are peeled off: "CLIENT12" gives base "CLIENT" and digits "12".
    std::size_t end = key.size();
    while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
    base = key.substr(0, end);
    digits = key.substr(end);
  }
  // One to six decimal digits, so atoi stays within int (at most 999999); "CLIENT()" or
  // "CLIENT(a)" find nothing.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
    return nullptr;
  auto it = by_key.find(base);
  if (it == by_key.end()) return nullptr;
  const Branche& b = branches[it->second];
  int n = std::atoi(digits.c_str());
  // The base must name an array branch: "VALIDER2" finds nothing when "VALIDER" is registered as a
  // plain branch.
  if (b.from == 0) return nullptr;
  *element = n;  // out-of-range indexes still reach the handler, which decides
  return &b;
}

// Searches from the newest variable back, so a local created after a program variable of the same
// name hides it; the name comparison is exact.
Donnee* Automate::Etat::variable(const std::string& name) const {
  for (auto it = variables.rbegin(); it != variables.rend(); ++it)
    if ((*it)->nom() == name) return *it;
  return nullptr;
}

// Newest open table first, matched through upper_name_is, so `name` is expected already in upper
// case while table names may be in any case.
Table* Automate::Etat::open_table(const std::string& name) const {
  for (auto it = tables.rbegin(); it != tables.rend(); ++it)
    if (host::upper_name_is((*it)->nom(), name)) return *it;
  return nullptr;
}

// --- Automate ----------------------------------------------------------------

Automate::Automate(Evt* evt) : etat_(std::make_unique<Etat>()), ecran_(*this) {
  // The host may be absent; each method here that uses etat_->host checks it first and does
  // nothing without it.
  etat_->host = host::Host::active_or_null();
  etat_->creation = evt;
}

Automate::~Automate() = default;

void Automate::init(Evt*) {}
void Automate::debut(Evt*) {
  // With no screen name or no host there is nothing to publish; otherwise the program's screen
  // model takes the screen name, is marked opened and gets the registered branch names.
  if (etat_->screen.empty() || etat_->host == nullptr) return;
  host::ScreenModel& s = etat_->host->screen(etat_->program);
  s.screen = etat_->screen;
  s.opened = true;
  s.branches = branches();
}
void Automate::faire(Evt*) {}
void Automate::selection(Evt*) {}
void Automate::pour_tout(Evt*) {}
void Automate::sortie(Evt*) {}
// Of the default flow steps, only abandon does something: it marks the program ended.
void Automate::abandon(Evt*) { etat_->ended = true; }
void Automate::validation(Evt*) {}

void Automate::addBranch(std::string_view nom, std::function<void(Evt*)> handler) {
  Etat::Branche b;
  b.name = upper_name(nom);
  b.key = b.name;
  // "CLIENT(1,3)" gives key "CLIENT", from 1 and to 3; "CLIENT(4)" gives from and to both 4;
  // "CLIENT(0,3)" gives from 1, and "CLIENT()" gives from 1 with to left at 0.
  if (auto open = b.name.find('('); open != std::string::npos && b.name.back() == ')') {
    b.key = b.name.substr(0, open);
    std::string range = b.name.substr(open + 1, b.name.size() - open - 2);
    auto comma = range.find(',');
    b.from = std::atoi(range.substr(0, comma).c_str());
    b.to = comma == std::string::npos ? b.from : std::atoi(range.substr(comma + 1).c_str());
    if (b.from <= 0) b.from = 1;
  }
  b.handler = std::move(handler);
  // Duplicates are detected by key, so "CLIENT" and "CLIENT(1,3)" collide; the later one is logged
  // when there is a host, then dropped.
  if (etat_->by_key.count(b.key)) {  // a programming error: keep the first one
    if (etat_->host) etat_->host->log("erreur", "Branche déjà enregistrée : " + b.name, etat_->program);
    return;
  }
  // by_key maps to the index the branch takes at the push_back just after.
  etat_->by_key[b.key] = etat_->branches.size();
  etat_->branches.push_back(std::move(b));
}

// Names as registered, ranges included, in registration order.
std::vector<std::string> Automate::branches() const {
  std::vector<std::string> names;
  for (const auto& b : etat_->branches) names.push_back(b.name);
  return names;
}

int Automate::indice() const { return etat_->element; }

void Automate::nomBase(std::string_view base) { etat_->base = upper_name(base); }
void Automate::nomTable(std::string_view table) { etat_->table = upper_name(table); }
void Automate::nomEcran(std::string_view ecran) { etat_->screen = upper_name(ecran); }
const std::string& Automate::nomBase() const { return etat_->base; }
const std::string& Automate::nomTable() const { return etat_->table; }
const std::string& Automate::nomEcran() const { return etat_->screen; }
const std::string& Automate::nomProgramme() const { return etat_->program; }

// The code goes to the host's frame code and is dropped when there is no host; the const overload
// returns last_code, which this does not set.
void Automate::erreurMethode(int code, Evt*) {
  if (etat_->host) etat_->host->set_frame_code(code);
}

int Automate::erreurMethode() const { return etat_->last_code; }

// Logs the failure under the exception's branch name, or "?" when it has none, and adds the
// message and detail only when the event carries an exception.
void Automate::exception(Evt* evt) {
  Exception* e = evt ? evt->adresseC() : nullptr;
  host::Host* h = etat_->host;
  if (h == nullptr) return;
  std::string where = e && !e->branche().empty() ? e->branche() : std::string("?");
  std::string text = "Échec dans la branche " + where + " de " + etat_->program;
  if (e) text += " : " + e->message();
  h->log("erreur", text, e ? e->detail() : std::string());
  // A failed branch must not look like a success to its caller.
  if (h->frame_code() == 0) h->set_frame_code(-1);
}

void Automate::controler(std::string_view controle) {
  if (etat_->host && !controle.empty()) etat_->host->screen(etat_->program).control(upper_name(controle));
}
void Automate::rejeter(Evt*) { etat_->rejected = true; }
void Automate::sortir(Evt*, int) { etat_->ended = true; }
bool Automate::estTermine() const { return etat_->ended; }
bool Automate::estRejete() const { return etat_->rejected; }

// Returns 1 whatever the dialog does.
int Automate::BoiteMessage(std::string_view texte, int type, std::string_view titre) {
  host::Host::active().dialogs().message(titre, texte, type);
  return 1;
}

long Automate::BoiteDialogue(std::string_view titre, std::string_view texte, int icone,
                             std::initializer_list<std::string_view> choix) {
  // The chosen answer text is read with atol, so an empty or non-numeric answer gives 0.
  auto choices = host::parse_choices(std::vector<std::string_view>(choix));
  std::string answer = host::Host::active().dialogs().question(titre, texte, icone, choices);
  return std::atol(answer.c_str());
}

namespace {
host::FileFilters to_filters(std::initializer_list<std::pair<std::string_view, std::string_view>> filtres) {
  host::FileFilters f;
  for (auto& [name, pattern] : filtres) f.emplace_back(std::string(name), std::string(pattern));
  return f;
}
}  // namespace

int Automate::BoiteOuvrirFichier(std::string_view titre, Chaine& fichier, Chaine& repertoire,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> filtres) {
  // On cancel, 0 is returned and both strings are left unchanged; otherwise `repertoire` becomes
  // the folder of the choice, so "/data/a.txt" gives "/data".
  auto chosen = host::Host::active().dialogs().open_file(titre, fichier.str(), to_filters(filtres));
  if (!chosen) return 0;
  fichier = *chosen;
  repertoire = std::filesystem::path(*chosen).parent_path().string();
  return 1;
}

int Automate::BoiteSauverFichier(std::string_view titre, Chaine& fichier, Chaine& dossier,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> filtres) {
  // The dialog starts from the current file name, or from the folder when the name is empty;
  // `dossier` itself is never updated.
  std::string start = fichier.str().empty() ? dossier.str() : fichier.str();
  auto chosen = host::Host::active().dialogs().save_file(titre, start, to_filters(filtres));
  if (!chosen) return 0;
  fichier = *chosen;
  return 1;
}

// --- Screens, messages, universe ---------------------------------------------

namespace {
// Null without a host, in which case each Ecran method below does nothing.
host::ScreenModel* model_of(Automate& p) {
  host::Host* h = p.etat().host;
  return h ? &h->screen(p.etat().program) : nullptr;
}
}  // namespace

void Ecran::affiche(std::string_view controle) {
  host::ScreenModel* s = model_of(programme_);
  if (!s) return;
  // Each control shown counts one more redisplay; its text comes first from a program variable of
  // that name, then from a field of an editor's record, and with neither it keeps its previous
  // text.
  auto show = [&](const std::string& name) {
    host::ControlState& c = s->control(name);
    ++c.redisplays;
    if (Donnee* d = programme_.etat().variable(name)) {
      c.shown = d->texte();
    } else if (auto v = host::base_control_value(programme_, name)) {
      c.shown = *v;  // a field of an editor's record
    }
  };
  if (!controle.empty()) {
    show(upper_name(controle));
  } else {
    // With no control named, each control already in the model is redisplayed.
    for (auto& [name, state] : s->controls) show(name);
  }
}
void Ecran::autorise(std::string_view c) {
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).allowed = true;
}
void Ecran::interdit(std::string_view c) {
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).allowed = false;
}
void Ecran::cacher(std::string_view c) {
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).visible = false;
}
void Ecran::rendreVisible(std::string_view c) {
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).visible = true;
}
void Ecran::libelle(std::string_view c, std::string_view texte) {
  // Labels are stored as valid UTF-8.
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).label = host::text::to_valid_utf8(texte);
}
void Ecran::attacheMenuC(std::string_view c, std::string_view menu) {
  if (auto* s = model_of(programme_)) s->control(upper_name(c)).menu = upper_name(menu);
}
// The overload that takes a text operation does nothing.
void Ecran::fonction(std::string_view, std::string_view) {}
void Ecran::fonction(std::string_view controle, int operation) {
  host::ScreenModel* s = model_of(programme_);
  if (!s) return;
  std::string name = upper_name(controle);
  switch (operation) {
    // Operation 20 reloads: the list control of a Bseacc program is refilled through list_reload,
    // while any other control only has its reload count raised.
    case 20:
      if (auto* list = dynamic_cast<Bseacc*>(&programme_); list && name == host::list_control) {
        host::list_reload(*list);
      } else {
        ++s->control(name).reloads;
      }
      return;
    // Operation 25 makes the named control the current page.
    case 25:
      s->page = name;
      return;
    // Operation 38 opens the context menu attached with attacheMenuC; a control with no menu
    // raises an exception instead.
    case 38: {
      const std::string& menu = s->control(name).menu;
      if (menu.empty()) leverException("ecran", "Aucun menu contextuel sur le contrôle " + name, "operation 38");
      s->open_menu = menu;
      s->menu_control = name;
      return;
    }
    // Any other operation number raises an exception that names the control.
    default:
      leverException("ecran", "Opération d'écran inconnue : " + std::to_string(operation), name);
  }
}
// Uses whichever host is active, not the program's own host pointer.
void Ecran::curseur(int mode) {
  if (host::Host* h = host::Host::active_or_null()) h->set_cursor(mode);
}

void Message::nettoie() {
  if (host::Host* h = host::Host::active_or_null()) h->clear_messages();
}

Chaine Univers::utilisateur() { return Chaine(host::Host::active().user()); }
