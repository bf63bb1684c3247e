// The record list: its lines over the table's selection, the empty/full events, the refresh
// and re-read, and the filter typed on its screen.
#include <algorithm>

#include "host/runtime/base_editor.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/request_text.h"
#include "host/runtime/shield.h"
#include "host/runtime/table_binding.h"
#include "host/runtime/value_text.h"

namespace st = host::storage;

Bseacc::Bseacc(Evt* evt) : Traitecr(evt), liste_(std::make_unique<EtatListe>()) {}
Bseacc::~Bseacc() = default;

void Bseacc::debut_activation(Evt*) {}
void Bseacc::gerer(Evt*) {}
void Bseacc::modifier(Evt*) {}
void Bseacc::creer(Evt*) {}

Table& Bseacc::tablePrincipale() {
  auto& s = etat();
  // Throws when the program names no table. Otherwise it prefers the table the program itself
  // opened, and creates its own table only when that lookup yields none.
  if (s.table.empty()) leverException("table", "Aucune table pour la liste " + s.program, "nomTable not set");
  if (Table* t = s.open_table(s.table)) return *t;
  // The table is created once and kept in the list's state, so every later call returns that same
  // object.
  if (!liste_->own_table) liste_->own_table = std::make_unique<Table>(nullptr, s.base, s.table);
  return *liste_->own_table;
}

void Bseacc::filtre(int valeur) { liste_->filter = valeur; }
int Bseacc::filtre() const { return liste_->filter; }

std::string Bseacc::requete() const {
  // const: the table is only looked at.
  return host::request_text(const_cast<Bseacc*>(this)->tablePrincipale().etat().selection);
}

long Bseacc::nombreEnregistrements() { return tablePrincipale().nombre(); }

namespace host {
namespace {

// The text of a line: the key, and the designation when the table has one.
std::string line_text(Table& t) {
  auto& e = t.etat();
  std::string text = e.record().key();
  // The designation is appended only when the definition has a DESIG field and its value is
  // non-empty. For example, key "A12" with designation "Vis" gives "A12 — Vis", while an empty
  // designation gives just "A12".
  if (storage::find_field(e.definition(), "DESIG") != nullptr) {
    std::string desig = e.record().get("DESIG");
    if (!desig.empty()) text += " — " + desig;
  }
  return text;
}

// Makes line `index` current: its record becomes the table's current record.
bool read_line(Bseacc& l, std::size_t index) {
  auto& el = l.etatListe();
  // On an out-of-range index or a failed key read (any nonzero result), it returns false and
  // leaves current unchanged.
  if (index >= el.keys.size()) return false;
  Table& t = l.tablePrincipale();
  if (t.lireCle(t.etat().definition().key, Chaine(el.keys[index])) != 0) return false;
  el.current = index;
  return true;
}

// Sends "LST_LISTE_VIDE" or "LST_LISTE_PLEINE" when the list's state changed.
void send_state(Bseacc& l) {
  auto& el = l.etatListe();
  int empty = el.keys.empty() ? 1 : 0;
  // empty_state starts at -1, so the first call always records a state. After that, nothing
  // happens until the list switches between empty and full.
  if (empty == el.empty_state) return;
  el.empty_state = empty;
  std::string branch = std::string(list_control) + (empty ? "_LISTE_VIDE" : "_LISTE_PLEINE");
  int element = 0;
  // The new state is recorded even when the program has no branch of that name; only the event is
  // skipped.
  if (l.etat().find(branch, &element) == nullptr) return;
  EvtParamVal e{InfoCode{}};
  run_branch(l, branch, &e);
}

}  // namespace

void list_display(Bseacc& l) {
  auto& el = l.etatListe();
  Table& t = l.tablePrincipale();
  std::vector<std::string> texts;
  std::vector<std::string> kept;
  for (const std::string& key : el.keys) {
    // Each lookup moves the table's current record, which is why the current line is read again at
    // the end.
    if (t.lireCle(t.etat().definition().key, Chaine(key)) != 0) continue;  // gone meanwhile
    kept.push_back(key);
    texts.push_back(line_text(t));
  }
  el.keys = std::move(kept);
  // Clamps current to the last kept line. For example, with 5 keys, current 4 and two records
  // gone, 3 keys remain and current becomes 2.
  if (el.current >= el.keys.size()) el.current = el.keys.empty() ? 0 : el.keys.size() - 1;
  if (l.etat().host != nullptr) {
    ControlState& c = l.etat().host->screen(l.etat().program).control(list_control);
    c.lines = std::move(texts);
    // Control lines are numbered from 1; 0 means the list has no lines.
    c.current_line = el.keys.empty() ? 0 : static_cast<int>(el.current) + 1;
    ++c.redisplays;
  }
  if (!el.keys.empty()) read_line(l, el.current);
}

void list_reload(Bseacc& l) {
  auto& el = l.etatListe();
  // The key is captured before the keys are cleared so the user's line can be found again; it is
  // an empty string when there was no valid current line.
  std::string current = el.current < el.keys.size() ? el.keys[el.current] : std::string();
  auto& e = l.tablePrincipale().etat();
  auto cursor = e.table().select(e.selection);
  if (!cursor) leverException("table", cursor.error().message, cursor.error().detail);
  el.keys.clear();
  for (;;) {
    auto more = cursor->next();
    if (!more) leverException("table", more.error().message, more.error().detail);
    // next() reports failure as an error and the end of the selection as false.
    if (!*more) break;
    el.keys.push_back(cursor->record().key());
  }
  // The line the user was on stays current when it is still listed.
  auto it = std::find(el.keys.begin(), el.keys.end(), current);
  // For example, if the current key was at index 3 and is now at index 1, current becomes 1; if
  // the key is no longer listed, current falls back to the first line.
  el.current = it == el.keys.end() ? 0 : static_cast<std::size_t>(it - el.keys.begin());
  if (l.etat().host != nullptr) ++l.etat().host->screen(l.etat().program).control(list_control).reloads;
  list_display(l);
  send_state(l);
}

void list_start(Bseacc& l) { list_reload(l); }

bool list_procedure(Bseacc& l, const std::string& name, Evt* evt) {
  auto& el = l.etatListe();
  // Re-reads only the lines already listed, without querying the selection again, and always
  // reports error code 0.
  if (name == "ACTUALISER_ITEMS") {
    list_display(l);
    send_state(l);
    l.erreurMethode(0, evt);
    return true;
  }
  if (name == "LIGNE") {
    // Parameter 0 is a line number counted from 1. A missing parameter gives 0, which fails with
    // code 1.
    long n = evt != nullptr && evt->nbParams() > 0 ? to_integer(evt->valeurParam(0)) : 0;
    bool ok = n >= 1 && read_line(l, static_cast<std::size_t>(n - 1));
    if (ok && l.etat().host != nullptr) l.etat().host->screen(l.etat().program).control(list_control).current_line = static_cast<int>(n);
    l.erreurMethode(ok ? 0 : 1, evt);
    return true;
  }
  (void)el;
  return false;
}

bool set_list_filter(Bseacc& l, const std::string& name, const std::string& value) {
  if (name == "LIGNE") {
    // An unreadable or out-of-range number is ignored without a message, but the control still
    // counts as handled.
    long n = parse_number(value).value_or(0);
    if (n >= 1 && read_line(l, static_cast<std::size_t>(n - 1)) && l.etat().host != nullptr)
      l.etat().host->screen(l.etat().program).control(list_control).current_line = static_cast<int>(n);
    return true;
  }
  if (name != "FILTRE") return false;
  std::string error;
  auto selection = parse_request(value, error);
  if (!selection) {
    l.BoiteMessage(Bsegestion::texteRequeteIllisible(error));
    return true;
  }
  auto& e = l.tablePrincipale().etat();
  storage::Selection before = e.selection;
  e.selection = *selection;
  // The cursor is dropped so the next read starts under the new selection.
  e.cursor.reset();
  try {
    list_reload(l);
  } catch (Exception* ex) {
    // A field the table does not have: the list stays as it was.
    l.BoiteMessage(Bsegestion::texteRequeteIllisible(ex->message()));
    hoteDetruire(ex);
    // The list is reloaded under the restored selection; a failure in that second reload is not
    // caught here.
    e.selection = before;
    list_reload(l);
  }
  return true;
}

}  // namespace host

void Bseacc::rafraichir() {
  // Unlike list_reload, this does not send the empty or full event.
  host::list_display(*this);
}

void Bseacc::relire(int, std::string_view) {
  // Mode 5, direction "A": from the first record of the selection, forwards.
  Table& t = tablePrincipale();
  // The arguments are ignored, and the list's lines are left unchanged.
  t.premier();
}

Chaine Bseacc::identifiant() {
  auto& el = *liste_;
  // Returns an empty Chaine when the list has no lines.
  if (el.keys.empty() || el.current >= el.keys.size()) return Chaine();
  return Chaine(el.keys[el.current]);
}

// Returns the record keys in list order, not the displayed texts.
const std::vector<std::string>& Bseacc::lignes() const { return liste_->keys; }
