// Named variables: Donnee and its four kinds.
#include <algorithm>
#include <ctime>

#include "frame/host_runtime.h"
#include "host/runtime/program_state.h"
#include "host/runtime/registry.h"
#include "host/runtime/text/utf8.h"
#include "host/runtime/value_text.h"

namespace {

// The date and time variables every program may declare get today's values.
void fill_system_variable(const std::string& name, Valeur& v) {
  // Indexed by tm_mon, 0 to 11; kDays is indexed by tm_wday, where 0 is Sunday.
  static const char* const kMonths[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                        "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  static const char* const kDays[] = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  // Any other name, or a "$" name not listed below, leaves v as it is.
  if (name.empty() || name[0] != '$') return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The date is packed as decimal digits: day 7 of month 3 gives the year times 10000, plus 307.
  long long ymd = (tm.tm_year + 1900) * 10000LL + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  char buf[64];
  std::string text;
  if (name == "$DATE") {
    // The value is converted to the variable's declared type, so a variable of any kind can be
    // named $DATE.
    v = host::convert(host::date_value(ymd), v.type);
    return;
  } else if (name == "$LDATE") {
    std::snprintf(buf, sizeof buf, "%s %d %s %d", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900);
    text = buf;
  } else if (name == "$JOUR") {
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_mday);
    text = buf;
  } else if (name == "$MOIS") {
    text = kMonths[tm.tm_mon];
  } else if (name == "$ANNEE") {
    text = std::to_string(tm.tm_year + 1900);
  } else if (name == "$HEURE") {
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    text = buf;
  } else {
    return;
  }
  // Each text result is likewise converted to the variable's own type.
  v = host::convert(host::text_value(text), v.type);
}

}  // namespace

// --- Donnee ----------------------------------------------------------------

Donnee::Donnee(TypeDonnee type) : type_(type) { v_.type = type; }

// The name is stored through host::upper_name and the label is made valid UTF-8;
// fill_system_variable runs on that stored name before the variable is registered with its owner.
Donnee::Donnee(TypeDonnee type, std::string_view nom, Automate* proprio, int acces, std::string_view libelle,
               std::string_view format)
    : type_(type),
      nom_(host::upper_name(nom)),
      libelle_(host::text::to_valid_utf8(libelle)),
      format_(format),
      acces_(acces),
      proprio_(proprio) {
  v_.type = type;
  fill_system_variable(nom_, v_);
  enregistrer();
}

// Only the type and the converted value are copied: the copy has no name, owner or link, so it is
// not registered and its destructor unregisters nothing.
Donnee::Donnee(const Donnee& autre) : type_(autre.type_) { v_ = host::convert(autre.valeur(), type_); }

Donnee& Donnee::operator=(const Donnee& autre) {
  // Only the value changes, converted to this variable's type; name, owner and registration stay.
  if (this != &autre) affecter(autre.valeur());
  return *this;
}

Donnee::~Donnee() {
  // A bound output is written back to its event before the variable leaves its owner's list.
  rendre();
  desenregistrer();
}

void Donnee::enregistrer() {
  // Variables without a name or without an owner are not listed; the owner's list keeps
  // construction order.
  if (nom_.empty() || proprio_ == nullptr) return;
  proprio_->etat().variables.push_back(this);
}

void Donnee::desenregistrer() noexcept {
  if (nom_.empty()) return;
  if (proprio_ != nullptr) {
    auto& vars = proprio_->etat().variables;
    // The search runs from the end, where variables destroyed in reverse order of construction are
    // found at once; std::next(it).base() is the forward iterator to that same element.
    auto it = std::find(vars.rbegin(), vars.rend(), this);
    if (it != vars.rend()) vars.erase(std::next(it).base());
  } else if (acces_ == ACCES_GLOBAL) {
    // A global without an owner is held by the Registry instead, so it is removed there.
    host::Registry::instance().forget_global(this);
  }
}

void Donnee::lier(Evt* evt, int indice, bool sortie) {
  // Only output links are kept; an input link leaves any earlier link in place.
  if (!sortie) return;
  lienEvt_ = evt;
  lienIndice_ = indice;
}

void Donnee::rendre() noexcept {
  if (lienEvt_ == nullptr) return;
  Evt* evt = lienEvt_;
  // The link is cleared before writing, so a second call writes nothing.
  lienEvt_ = nullptr;
  try {
    // Called from the destructor, which must not throw, so any exception from the event is
    // swallowed.
    evt->ecrireParam(lienIndice_, valeur());
  } catch (...) {
    // A caller's field that refuses the value: nothing to report to from a destructor.
  }
}

Valeur Donnee::valeur() const { return v_; }

void Donnee::affecter(const Valeur& v) {
  // Same kind: copy in place, so a text reuses the buffer it already has.
  if (v.type == type_) {
    v_ = v;
    return;
  }
  v_ = host::convert(v, type_);
}

std::string Donnee::texte() const { return host::to_text(valeur()); }
long long Donnee::entier() const { return host::to_integer(valeur()); }
double Donnee::decimal() const { return host::to_decimal(valeur()); }

bool Donnee::estVide() const {
  Valeur v = valeur();
  switch (v.type) {
    case TypeDonnee::Chaine: return v.texte.empty();
    case TypeDonnee::Double: return v.decimal == 0;
    // Entier and Date are empty at 0, so an unset Date counts as empty.
    default: return v.entier == 0;
  }
}

// --- Chaine ----------------------------------------------------------------

Chaine::Chaine() : Donnee(TypeDonnee::Chaine) {}
// A null pointer is read as the empty text.
Chaine::Chaine(const char* texte) : Chaine(std::string_view(texte ? texte : "")) {}
Chaine::Chaine(std::string_view texte) : Donnee(TypeDonnee::Chaine) { v_.texte = host::text::to_valid_utf8(texte); }
Chaine::Chaine(const std::string& texte) : Chaine(std::string_view(texte)) {}
// Any kind of value is taken through its text form from texte().
Chaine::Chaine(const Donnee& autre) : Donnee(TypeDonnee::Chaine) { v_.texte = autre.texte(); }
// Copies only the text: the new Chaine is unnamed and unregistered.
Chaine::Chaine(const Chaine& autre) : Donnee(TypeDonnee::Chaine) { v_.texte = autre.v_.texte; }
Chaine::Chaine(std::string_view nom, Automate* proprio, int acces, std::string_view initial, std::string_view libelle,
               std::string_view format)
    : Donnee(TypeDonnee::Chaine, nom, proprio, acces, libelle, format) {
  // An empty initial text keeps the default value.
  if (!initial.empty()) v_.texte = host::text::to_valid_utf8(initial);
}

Chaine& Chaine::operator=(const Chaine& autre) {
  // A Chaine holds its own value, already valid text: no copy through valeur().
  if (this != &autre) affecter(autre.v_);
  return *this;
}
Chaine& Chaine::operator=(const Donnee& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}
Chaine& Chaine::operator=(std::string_view texte) {
  // assign() copies into the buffer in place and copes with a view of this very text.
  if (host::text::is_valid_utf8(texte))
    v_.texte.assign(texte.data(), texte.size());
  else
    v_.texte = host::text::to_valid_utf8(texte);
  return *this;
}

// Counts characters, not bytes.
long Chaine::longueur() const { return static_cast<long>(host::text::length(v_.texte)); }
Chaine Chaine::sousChaine(long debut, long fin) const { return Chaine(host::text::substring(v_.texte, debut, fin)); }
long Chaine::position(std::string_view motif, long depuis) const {
  // A start below 1 is read as 1; the result is 1-based, or 0 when the pattern is absent.
  return static_cast<long>(host::text::position(v_.texte, motif, depuis < 1 ? 1 : static_cast<std::size_t>(depuis)));
}
// A negative count becomes 0, which gives an empty text.
Chaine Chaine::droite(long n) const { return Chaine(host::text::right(v_.texte, n < 0 ? 0 : n)); }
Chaine Chaine::majuscules() const { return Chaine(host::text::upper(v_.texte)); }
Chaine Chaine::minuscules() const { return Chaine(host::text::lower(v_.texte)); }
Chaine& Chaine::operator+=(std::string_view texte) {
  if (host::text::is_valid_utf8(texte))
    v_.texte.append(texte.data(), texte.size());
  else
    v_.texte += host::text::to_valid_utf8(texte);
  return *this;
}

// Each operator builds a new unnamed Chaine; the string_view forms validate the left side in the
// constructor and the right side in +=.
Chaine operator+(const Chaine& a, const Chaine& b) { return Chaine(a.str() + b.str()); }
Chaine operator+(const Chaine& a, const Donnee& b) { return Chaine(a.str() + b.texte()); }
Chaine operator+(const Donnee& a, const Chaine& b) { return Chaine(a.texte() + b.str()); }
// A null pointer counts as the empty text, as in the constructor.
Chaine operator+(const Chaine& a, const char* b) { return a + std::string_view(b ? b : ""); }
Chaine operator+(const char* a, const Chaine& b) { return std::string_view(a ? a : "") + b; }
Chaine operator+(const Chaine& a, std::string_view b) {
  Chaine r(a);
  r += b;
  return r;
}
Chaine operator+(std::string_view a, const Chaine& b) {
  Chaine r(a);
  r += b;
  return r;
}
Chaine operator+(const Donnee& a, std::string_view b) {
  Chaine r(a);
  r += b;
  return r;
}
Chaine operator+(std::string_view a, const Donnee& b) {
  Chaine r(a);
  r += b;
  return r;
}
Chaine operator+(const Chaine& a, const std::string& b) { return a + std::string_view(b); }
Chaine operator+(const std::string& a, const Chaine& b) { return std::string_view(a) + b; }
Chaine operator+(const Donnee& a, const std::string& b) { return a + std::string_view(b); }
Chaine operator+(const std::string& a, const Donnee& b) { return std::string_view(a) + b; }
Chaine operator+(const Donnee& a, const char* b) { return a + std::string_view(b ? b : ""); }
Chaine operator+(const char* a, const Donnee& b) { return std::string_view(a ? a : "") + b; }

namespace {
bool is_number(const Valeur& v) { return v.type == TypeDonnee::Entier || v.type == TypeDonnee::Double; }
}  // namespace

bool operator==(const Donnee& a, const Donnee& b) {
  Valeur x = a.valeur(), y = b.valeur();
  // Two numbers compare as decimals, so Entier 2 equals Double 2.0; two Dates compare by their
  // packed integers; any other pair, such as a text and a number, compares by host::to_text.
  if (is_number(x) && is_number(y)) return host::to_decimal(x) == host::to_decimal(y);
  if (x.type == TypeDonnee::Date && y.type == TypeDonnee::Date) return x.entier == y.entier;
  return host::to_text(x) == host::to_text(y);
}
bool operator==(const Donnee& a, std::string_view b) { return a.texte() == b; }
bool operator==(const Donnee& a, const char* b) { return a.texte() == std::string_view(b ? b : ""); }
bool operator==(const Donnee& a, long long b) {
  Valeur x = a.valeur();
  if (x.type == TypeDonnee::Chaine) {
    // A text that host::parse_number cannot read is never equal to a number.
    auto n = host::parse_number(x.texte);
    return n && *n == static_cast<double>(b);
  }
  return host::to_decimal(x) == static_cast<double>(b);
}
bool operator==(const Donnee& a, int b) { return a == static_cast<long long>(b); }
bool operator<(const Donnee& a, const Donnee& b) {
  Valeur x = a.valeur(), y = b.valeur();
  if (is_number(x) && is_number(y)) return host::to_decimal(x) < host::to_decimal(y);
  // Because dates are packed as year, month and day digits, the integer order is the calendar
  // order.
  if (x.type == TypeDonnee::Date && y.type == TypeDonnee::Date) return x.entier < y.entier;
  return host::to_text(x) < host::to_text(y);
}

// --- Entier, Double, Date -------------------------------------------------

Entier::Entier(long long valeur) : Donnee(TypeDonnee::Entier) { v_.entier = valeur; }
Entier::Entier(const Entier& autre) : Donnee(TypeDonnee::Entier) { v_.entier = autre.entier(); }
Entier::Entier(std::string_view nom, Automate* proprio, int acces, long long initial, std::string_view libelle,
               std::string_view format)
    : Donnee(TypeDonnee::Entier, nom, proprio, acces, libelle, format) {
  // An initial value of 0 keeps the default value.
  if (initial != 0) v_.entier = initial;
}
Entier& Entier::operator=(long long valeur) {
  affecter(host::integer_value(valeur));
  return *this;
}
Entier& Entier::operator=(const Donnee& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}
Entier& Entier::operator=(const Entier& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}

Double::Double(double valeur) : Donnee(TypeDonnee::Double) { v_.decimal = valeur; }
Double::Double(const Double& autre) : Donnee(TypeDonnee::Double) { v_.decimal = autre.decimal(); }
Double::Double(std::string_view nom, Automate* proprio, int acces, double initial, std::string_view libelle,
               std::string_view format)
    : Donnee(TypeDonnee::Double, nom, proprio, acces, libelle, format) {
  if (initial != 0) v_.decimal = initial;
}
Double& Double::operator=(double valeur) {
  affecter(host::decimal_value(valeur));
  return *this;
}
Double& Double::operator=(const Donnee& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}
Double& Double::operator=(const Double& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}

Date::Date() : Donnee(TypeDonnee::Date) {}
Date::Date(int annee, int mois, int jour) : Donnee(TypeDonnee::Date) {
  // Packs year, month and day as decimal digits: month 3, day 7 add 307 to the year times 10000.
  v_.entier = static_cast<long long>(annee) * 10000 + mois * 100 + jour;
}
Date::Date(const Date& autre) : Donnee(TypeDonnee::Date) { v_.entier = autre.valeur().entier; }
Date::Date(std::string_view nom, Automate* proprio, int acces, std::string_view libelle, std::string_view format)
    : Donnee(TypeDonnee::Date, nom, proprio, acces, libelle, format) {}
Date& Date::operator=(const Donnee& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}
Date& Date::operator=(const Date& autre) {
  if (this != &autre) affecter(autre.valeur());
  return *this;
}
// Each accessor unpacks one field: for a packed value ending in 0307, mois() is 3 and jour() is 7.
int Date::annee() const { return static_cast<int>(valeur().entier / 10000); }
int Date::mois() const { return static_cast<int>((valeur().entier / 100) % 100); }
int Date::jour() const { return static_cast<int>(valeur().entier % 100); }

Date Date::dateCourante() {
  // Uses local time, like the $ variables.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Chaine Date::heureCourante() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  // Hours, minutes and seconds, each as two digits.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return Chaine(buf);
}
