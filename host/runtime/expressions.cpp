// Expressions evaluated for a program: its variables, its tables, the walked
// record, the interface records and the globals, through the host's language.
#include <optional>

#include "host/runtime/expr/expression.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/registry.h"
#include "host/runtime/table_binding.h"
#include "host/runtime/value_text.h"

namespace st = host::storage;
namespace ex = host::expr;

namespace host {
namespace {

ex::Value to_expr(const Valeur& v) {
  switch (v.type) {
    case TypeDonnee::Entier:
      return ex::Value(static_cast<std::int64_t>(v.entier));
    case TypeDonnee::Double:
      return ex::Value(v.decimal);
    case TypeDonnee::Date:
      return ex::Value(ex::Date{static_cast<int>(v.entier / 10000), static_cast<int>(v.entier / 100 % 100),
                                static_cast<int>(v.entier % 100)});
    case TypeDonnee::Chaine:
      break;
  }
  return ex::Value(v.texte);
}

Valeur to_host(const ex::Value& v) {
  switch (v.kind()) {
    case ex::Value::Kind::Integer:
      return integer_value(*v.as_integer());
    case ex::Value::Kind::Decimal:
      return decimal_value(*v.as_decimal());
    case ex::Value::Kind::Date: {
      ex::Date d = *v.as_date();
      return date_value(d.year * 10000LL + d.month * 100 + d.day);
    }
    case ex::Value::Kind::Text:
      break;
  }
  return text_value(*v.if_text());
}

// Component named by a link descriptor "C VNTCLI(1,6)=CTX": from character 3 up to "(" or "=".
std::string link_component(std::string_view link) {
  if (link.size() < 3) return {};
  std::string_view rest = link.substr(2);
  return upper_name(rest.substr(0, rest.find_first_of("(=")));
}

class ProgramResolver : public ex::Resolver {
 public:
  ProgramResolver(Host& host, Automate* program) : host_(host), program_(program) {}

  std::optional<ex::Value> lookup(const ex::Name& name) override {
    switch (name.kind) {
      case ex::Name::Plain:
        return plain(name.first);
      case ex::Name::Field:
        if (auto* r = record_of(name.first)) return field(*r, name.field);
        return std::nullopt;
      case ex::Name::Link:
        return linked(name);
    }
    return std::nullopt;
  }

 private:
  std::optional<ex::Value> plain(const std::string& n) {
    if (program_) {
      auto& s = program_->etat();
      if (Donnee* d = s.variable(n)) return to_expr(d->valeur());
      // Within a table walk the walked record's fields are named alone.
      if (s.walk) {
        if (auto v = field(s.walk->etat().record(), n)) return v;
      }
    }
    if (Donnee* g = Registry::instance().global(n)) return to_expr(g->valeur());
    return std::nullopt;
  }

  static std::optional<ex::Value> field(const st::Record& record, const std::string& name) {
    const st::FieldDef* f = st::find_field(record.table(), name);
    if (f == nullptr) return std::nullopt;
    return to_expr(field_value(record, *f, 1));
  }

  // The current record a table name stands for: a table of the program, the walked
  // table, or an interface record.
  const st::Record* record_of(const std::string& table) {
    if (program_) {
      auto& s = program_->etat();
      if (Table* t = s.open_table(table)) return &t->etat().record();
      if (s.walk && upper_name_is(s.walk->nom(), table)) return &s.walk->etat().record();
    }
    if (table.size() > 2 && table.compare(0, 2, "I_") == 0) {
      if (InterfaceRecord* r = host_.data().interface(table)) return &r->record;
    }
    return nullptr;
  }

  // "A->B.F": the record of B whose key is the value of A's field that links to B.
  std::optional<ex::Value> linked(const ex::Name& name) {
    const st::Record* from = record_of(name.first);
    if (from == nullptr) return std::nullopt;
    const st::FieldDef* link = nullptr;
    for (const auto& f : from->table().fields) {
      if (link_component(f.link) == name.second || f.name == name.second + "_IDENT" || f.name == name.second) {
        link = &f;
        break;
      }
    }
    auto def = host_.data().find_table("", name.second);
    if (link == nullptr || def == nullptr || st::find_field(*def, name.field) == nullptr) return std::nullopt;
    auto table = host_.data().table(def->base, def->name);
    auto target = table.read(from->get(link->name));
    if (!target) return to_expr(field_value(table.new_record(), *st::find_field(*def, name.field), 1));
    return field(*target, name.field);
  }

  Host& host_;
  Automate* program_;
};

constexpr std::size_t kCachedExpressions = 4096;

// The parsed expression, from the host's cache; the syntax error otherwise.
ex::Result<std::shared_ptr<const ex::Expression>> parsed(Host& host, std::string_view text) {
  auto& cache = host.parsed_expressions;
  std::string key(text);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto result = ex::Expression::parse(text);
  if (!result) return result.error();
  if (cache.size() >= kCachedExpressions) cache.clear();
  auto shared = std::make_shared<const ex::Expression>(std::move(result).value());
  cache.emplace(std::move(key), shared);
  return shared;
}

}  // namespace
}  // namespace host

// A text checked once per record is parsed once: the check and the evaluation share the cache.
bool Donnee::analyse(std::string_view expression) {
  if (host::Host* h = host::Host::active_or_null()) return static_cast<bool>(host::parsed(*h, expression));
  return ex::analyse(expression);
}

bool Execute::execute(Automate* programme, std::string_view expression, Donnee& resultat, std::string& erreur) {
  host::Host& h = host::Host::active();
  auto expr = host::parsed(h, expression);
  if (!expr) {
    erreur = expr.error().text();
    return false;
  }
  host::ProgramResolver resolver(h, programme);
  auto value = (*expr)->evaluate(resolver);
  if (!value) {
    erreur = value.error().text();
    return false;
  }
  Valeur v = host::to_host(*value);
  resultat = Donnee(v.type);
  resultat.affecter(v);
  return true;
}

Donnee Execute::execute(Automate* programme, std::string_view expression) {
  Donnee result;
  std::string error;
  if (!execute(programme, expression, result, error)) leverException("expression", error, std::string(expression));
  return result;
}
