/*
 * Gives a component procedure access to its call's parameters by rank and to the interface record
 * it fills, and keeps the registry of procedures under upper-case component and procedure names.
 * Without an event, reads yield empty text or zero, and writes are dropped.
 */
#include "host/runtime/components.h"

#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/value_text.h"

namespace host {

// HostData::interface creates the record empty on first use; a null result here becomes a host
// failure instead of a null reference.
InterfaceRecord& ComponentCall::interface() const {
  InterfaceRecord* r = host.data().interface(target);
  if (r == nullptr) leverException("composant", "Table inconnue : " + target);
  return *r;
}

std::string ComponentCall::text(int i) const { return evt ? to_text(evt->valeurParam(i)) : std::string(); }
long long ComponentCall::integer(int i) const { return evt ? to_integer(evt->valeurParam(i)) : 0; }
double ComponentCall::decimal(int i) const { return evt ? to_decimal(evt->valeurParam(i)) : 0; }
void ComponentCall::set_text(int i, std::string_view v) const {
  // A write beyond nbParams() is dropped, so a procedure may set optional outputs without checking
  // count() first.
  if (evt && i < evt->nbParams()) evt->ecrireParam(i, text_value(v));
}
void ComponentCall::set_integer(int i, long long v) const {
  if (evt && i < evt->nbParams()) evt->ecrireParam(i, integer_value(v));
}
void ComponentCall::set_decimal(int i, double v) const {
  if (evt && i < evt->nbParams()) evt->ecrireParam(i, decimal_value(v));
}

// Upper-casing both names makes lookups case-insensitive; adding the same pair twice keeps only
// the later procedure.
void Components::add(std::string_view component, std::string_view procedure, Procedure p) {
  procedures_[upper_name(component)][upper_name(procedure)] = std::move(p);
}

// A known component with an unknown procedure also gives nullptr.
const Procedure* Components::find(std::string_view component, std::string_view procedure) const {
  auto c = procedures_.find(upper_name(component));
  if (c == procedures_.end()) return nullptr;
  auto p = c->second.find(upper_name(procedure));
  return p == c->second.end() ? nullptr : &p->second;
}

bool Components::has_component(std::string_view component) const {
  return procedures_.count(upper_name(component)) != 0;
}

}  // namespace host
