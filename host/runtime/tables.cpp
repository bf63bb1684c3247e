// Tables of programs: stored tables of the data folder and interface records,
// with their current record, criteria, order and walk.
#include <algorithm>

#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/storage/values.h"
#include "host/runtime/table_binding.h"
#include "host/runtime/value_text.h"

namespace st = host::storage;

namespace host {

// Text that does not parse reads as zero for integer, decimal and date fields rather than failing;
// a text field returns its text unchanged.
Valeur field_value(const st::Record& record, const st::FieldDef& field, int entry) {
  const std::string& text = record.get(field.name, entry);
  switch (field.kind) {
    case st::FieldKind::Integer:
      return integer_value(st::parse_integer(text).value_or(0));
    case st::FieldKind::Decimal:
      return decimal_value(st::parse_decimal(text).value_or(0));
    case st::FieldKind::Date:
      return date_value(parse_date(text).value_or(0));
    case st::FieldKind::Text:
      break;
  }
  return text_value(text);
}

std::string stored_text(const st::FieldDef& field, const Valeur& v) {
  switch (field.kind) {
    case st::FieldKind::Integer:
      return st::canonical_integer(to_integer(v));
    case st::FieldKind::Decimal:
      return st::canonical_decimal(to_decimal(v));
    case st::FieldKind::Date: {
      // A Date value carries its number in `entier`; any other value is parsed as text, and a
      // failure gives 0, stored as "".
      long long d = v.type == TypeDonnee::Date ? v.entier : parse_date(to_text(v)).value_or(0);
      if (d == 0) return {};
      char buf[64];
      // The number is year*10000 + month*100 + day, printed zero-padded as "YYYY-MM-DD".
      std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", d / 10000, d / 100 % 100, d % 100);
      return buf;
    }
    case st::FieldKind::Text:
      break;
  }
  return to_text(v);
}

}  // namespace host

// Binding happens once; base() clears `bound` so the next use binds again.
void Table::Etat::bind() {
  if (bound) return;
  host::Host& h = host::Host::active();
  // Only names longer than two characters that begin with "I_" (case ignored) are interface
  // tables; every other name goes to the data folder.
  if (name.size() > 2 && host::upper_name(name).compare(0, 2, "I_") == 0) {
    interface = h.data().interface(name);
    if (interface == nullptr) leverException("table", "Table inconnue : " + host::upper_name(name), "no component table");
  } else {
    stored = h.data().table(base, name);
    own.emplace(stored->new_record());
    // Only the @@ base's $CHP$ table gets the kept-rows walk of premier() and suivant().
    dictionary = stored->definition().base == "@@" && stored->definition().name == "$CHP$";
  }
  bound = true;
}

namespace {

// Criteria are compared position by position, so the same criteria in another order count as a
// different selection and the dictionary is read again.
bool same_selection(const st::Selection& a, const st::Selection& b) {
  if (a.criteria.size() != b.criteria.size() || a.order.has_value() != b.order.has_value()) return false;
  for (std::size_t i = 0; i < a.criteria.size(); ++i) {
    const st::Criterion& x = a.criteria[i];
    const st::Criterion& y = b.criteria[i];
    if (x.field != y.field || x.entry != y.entry || x.op != y.op || x.value != y.value) return false;
  }
  // has_value() was already compared, so b.order is dereferenced only when both orders are
  // present.
  return !a.order ||
         (a.order->field == b.order->field && a.order->entry == b.order->entry &&
          a.order->descending == b.order->descending);
}

// A write through this table may change the dictionary: read it again next time.
void forget_kept(Table::Etat& e) {
  e.kept_selection.reset();
  e.kept_rows.clear();
  e.kept_at.reset();
}

}  // namespace

// An interface table's current record is the host's interface record; a stored table's is `own`.
host::storage::Record& Table::Etat::record() {
  bind();
  return interface ? interface->record : *own;
}

host::storage::StoredTable& Table::Etat::table() {
  bind();
  // Binding an interface table sets no stored table; the first call looks up its component's table
  // with an empty base.
  if (!stored) {
    // An interface table writes through to its component's table.
    stored = host::Host::active().data().table("", interface->component);
  }
  return *stored;
}

const host::storage::FieldDef& Table::Etat::field(std::string_view champ) {
  // definition() binds first, so a field can be looked up before any other use of the table.
  const st::FieldDef* f = st::find_field(definition(), champ);
  if (f == nullptr) {
    leverException("table", "Champ inconnu : " + host::upper_name(alias.empty() ? name : alias) + "." +
                                host::upper_name(champ));
  }
  return *f;
}

Table::Table(Automate* proprio, std::string_view base, std::string_view nom, std::string_view alias, int, int)
    : etat_(std::make_unique<Etat>()) {
  etat_->owner = proprio;
  etat_->base = host::upper_name(base);
  etat_->name = host::upper_name(nom);
  etat_->alias = host::upper_name(alias);
  // The table adds itself to its owner's list; the destructor takes it out again.
  if (proprio) proprio->etat().tables.push_back(this);
}

Table::~Table() {
  if (etat_->owner) {
    auto& list = etat_->owner->etat().tables;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

const std::string& Table::nom() const { return etat_->alias.empty() ? etat_->name : etat_->alias; }
const std::string& Table::nomReel() const { return etat_->name; }
const std::string& Table::base() const { return etat_->base; }

void Table::base(std::string_view designation) {
  std::string b = host::upper_name(designation);
  // upper_name makes the comparison ignore case, so a base named the same keeps the current
  // binding.
  if (b == etat_->base) return;
  etat_->base = b;
  // The same name may stand for another table in the new base.
  etat_->bound = false;
  // Dropping the binding also drops the cursor, the current record and the kept dictionary rows.
  etat_->stored.reset();
  etat_->own.reset();
  etat_->cursor.reset();
  etat_->interface = nullptr;
  etat_->dictionary = false;
  forget_kept(*etat_);
}

// Returns 0 when found, 1 when not found or the key is invalid, otherwise the result of
// report_storage_error.
int Table::lireCle(std::string_view champ, const Donnee& valeur) {
  auto& e = *etat_;
  const st::FieldDef& f = e.field(champ);
  // The value is put in the field's canonical form, so an integer 42 is looked up as "42".
  std::string key = host::stored_text(f, valeur.valeur());
  auto& table = e.table();
  st::Record& into = e.record();
  st::Status status;
  // A key field is read directly; any other field takes the first record of an equality selection
  // with no order.
  if (st::same_name(f.name, table.definition().key)) {
    status = table.read(key, into);
  } else {
    auto cursor = table.select({{{f.name, 1, st::Operator::Equal, key}}, std::nullopt});
    if (!cursor) return host::report_storage_error(cursor.error());
    auto found = cursor->first();
    if (!found) {
      status = found.error();
    } else if (!*found) {
      // No matching record is turned into NotFound so that the failure path below clears the
      // record.
      status = st::Error{st::ErrorKind::NotFound, "", ""};
    } else {
      into = cursor->record();
    }
  }
  if (!status) {
    // Never leave the previous record's values behind a failed read.
    into.clear();
    e.loaded_key.clear();
    // An invalid key, such as a non-number for an integer key, counts as not found.
    if (status.error().kind == st::ErrorKind::NotFound || status.error().kind == st::ErrorKind::InvalidValue) return 1;
    return host::report_storage_error(status.error());
  }
  // `loaded_key` keeps the key as read, so modifier() can rename and supprimer() removes the
  // record that was read.
  e.loaded_key = into.key();
  return 0;
}

void Table::effacerCriteres() {
  etat_->selection.criteria.clear();
  etat_->cursor.reset();
  // Changing the criteria ends the walk, so the next suivant() starts again through premier();
  // kept rows are reused only for an identical selection.
  etat_->kept_at.reset();
}

void Table::critere(std::string_view champ, std::string_view operateur, const Donnee& valeur) {
  auto op = st::parse_operator(operateur);
  if (!op) leverException("table", "Opérateur de critère inconnu : " + std::string(operateur));
  const st::FieldDef& f = etat_->field(champ);
  // BeginsWith on a text field keeps the raw text; every other criterion is compared in the
  // field's canonical form.
  std::string value = *op == st::Operator::BeginsWith && f.kind == st::FieldKind::Text
                          ? valeur.texte()
                          : host::stored_text(f, valeur.valeur());
  // Criteria always apply to entry 1 of a field.
  etat_->selection.criteria.push_back({f.name, 1, *op, std::move(value)});
  etat_->cursor.reset();
  etat_->kept_at.reset();
}

void Table::ordre(std::string_view champ) {
  // Replaces any earlier order; always ascending, on entry 1.
  etat_->selection.order = st::Order{etat_->field(champ).name, 1, false};
  etat_->cursor.reset();
  etat_->kept_at.reset();
}

int Table::premier() {
  auto& e = *etat_;
  // The comma operator binds through record() first, then tests for an interface table.
  if (e.record(), e.interface) return 1;  // an interface record is not walked
  if (e.dictionary) {
    // The dictionary is read whole once per distinct selection, then walked from memory.
    if (!e.kept_selection || !same_selection(*e.kept_selection, e.selection)) {
      forget_kept(e);
      auto cursor = e.table().select(e.selection);
      if (!cursor) leverException("table", cursor.error().message, cursor.error().detail);
      std::vector<st::Record> rows;
      for (;;) {
        auto more = cursor->next();
        // Kept state was already forgotten, so after a storage error the next premier() reads
        // again.
        if (!more) return host::report_storage_error(more.error());
        if (!*more) break;
        rows.push_back(cursor->record());
      }
      e.kept_rows = std::move(rows);
      e.kept_selection = e.selection;
    }
    // Rewinds to the first kept row, which suivant() then gives.
    e.kept_at = 0;
    return suivant();
  }
  auto cursor = e.table().select(e.selection);
  if (!cursor) leverException("table", cursor.error().message, cursor.error().detail);
  // Any previous cursor is replaced and destroyed.
  e.cursor.emplace(std::move(cursor).value());
  return suivant();
}

int Table::suivant() {
  auto& e = *etat_;
  if (e.dictionary && e.cursor == std::nullopt) {
    if (!e.kept_at) return premier();
    // Past the end it keeps returning 1 without moving.
    if (*e.kept_at >= e.kept_rows.size()) return 1;  // stays at its end, as a cursor does
    *e.own = e.kept_rows[(*e.kept_at)++];
    e.loaded_key = e.own->key();
    return 0;
  }
  // With no walk under way, the next record is the first one.
  if (!e.cursor) return premier();
  auto more = e.cursor->next();
  if (!more) return host::report_storage_error(more.error());
  if (!*more) return 1;  // the cursor stays at its end: later calls keep saying so
  *e.own = e.cursor->record();
  e.loaded_key = e.own->key();
  return 0;
}

long Table::nombre() {
  // Only the criteria count; the order does not change the number.
  auto count = etat_->table().count(etat_->selection.criteria);
  if (!count) leverException("table", count.error().message, count.error().detail);
  return static_cast<long>(*count);
}

void Table::vider() {
  // With `loaded_key` cleared, a later modifier() or supprimer() uses the record's own key.
  etat_->record().clear();
  etat_->loaded_key.clear();
}

// Only binds the table, so its record and definition exist.
void Table::preparer() { etat_->record(); }

int Table::creer() {
  auto& e = *etat_;
  // A write may change the dictionary, so its kept rows are read again next time.
  forget_kept(e);
  e.record().derive_key();  // the program reads the key the table gave the record
  st::Status status = e.table().insert(e.record());
  if (!status) return host::report_storage_error(status.error());
  e.loaded_key = e.record().key();
  return 0;
}

int Table::modifier() {
  auto& e = *etat_;
  forget_kept(e);
  st::Record& r = e.record();
  r.derive_key();
  // Without a key as read, such as for a new or cleared record, the record's own key names the
  // record to replace; otherwise the key as read does, which allows renaming.
  st::Status status = e.loaded_key.empty() ? e.table().update(r) : e.table().update(e.loaded_key, r);
  if (!status) return host::report_storage_error(status.error());
  e.loaded_key = r.key();
  return 0;
}

int Table::supprimer() {
  auto& e = *etat_;
  forget_kept(e);
  // Removes the record as read, falling back on the current record's key.
  std::string key = e.loaded_key.empty() ? e.record().key() : e.loaded_key;
  st::Status status = e.table().remove(key);
  if (!status) return host::report_storage_error(status.error());
  e.loaded_key.clear();
  return 0;
}

Valeur Table::lire(std::string_view champ, int entree) const {
  auto& e = *etat_;
  const st::FieldDef& f = e.field(champ);
  // Entries below 1 are taken as 1.
  return host::field_value(e.record(), f, std::max(entree, 1));
}

void Table::ecrire(std::string_view champ, int entree, const Valeur& v) {
  auto& e = *etat_;
  const st::FieldDef& f = e.field(champ);
  st::Status status = e.record().set(f.name, std::max(entree, 1), host::stored_text(f, v));
  // A failure to set the value is raised as a host failure rather than returned.
  if (!status) leverException("table", status.error().message, status.error().detail);
}

// Fields -------------------------------------------------------------------

Champ::Champ(std::string_view nom, Table& table, int, int entree)
    : Donnee(TypeDonnee::Chaine), table_(&table), champ_(host::upper_name(nom)), entree_(entree) {}

// Each access goes through the table, so a field always shows the current record.
Valeur Champ::valeur() const { return table_->lire(champ_, entree_); }
void Champ::affecter(const Valeur& v) { table_->ecrire(champ_, entree_, v); }
Champ& Champ::operator=(const Donnee& autre) {
  affecter(autre.valeur());
  return *this;
}
Champ& Champ::operator=(std::string_view texte) {
  affecter(host::text_value(texte));
  return *this;
}
Champ& Champ::operator=(long long valeur) {
  affecter(host::integer_value(valeur));
  return *this;
}

ChampT::ChampT(std::string_view nom, Table& table, Automate*) {
  // One Champ per entry 1..entrees, so index i reaches entry i + 1.
  for (int i = 1; i <= entrees; ++i) champs_.push_back(std::make_unique<Champ>(nom, table, 1, i));
}

Champ& ChampT::operator[](int indice) {
  // Valid indices are 0 to entrees − 1.
  if (indice < 0 || indice >= entrees) {
    leverException("table", "Indice hors limites : " + std::to_string(indice), "ChampT index 0..9");
  }
  return *champs_[static_cast<std::size_t>(indice)];
}
