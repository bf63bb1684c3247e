/*
 * Holds the host's table catalog, the database opened on first use, and the interface records of
 * components and contexts. Table lookups go through find_table, which tries a real base first and
 * then any base. interface() builds records on demand from the component's table definition.
 * create_context maps a context to a component and resets its record in place.
 * report_storage_error turns a storage refusal into a method error code.
 */
#include "host/runtime/data.h"

#include "host/runtime/host.h"
#include "host/runtime/program_state.h"

namespace host {

storage::Database& HostData::database() {
  // Later calls reuse the open database; the fault plan and read-only flag count only at this
  // first opening.
  if (database_) return *database_;
  if (folder_.empty()) leverException("table", "Aucun dossier de données n'est choisi.", "data_dir is empty");
  storage::OpenOptions options;
  options.faults = faults_;
  options.read_only = read_only_;
  auto opened = storage::Database::open(folder_, catalog_, std::move(options));
  if (!opened) leverException("table", opened.error().message, opened.error().detail);
  database_.emplace(std::move(opened).value());
  return *database_;
}

std::shared_ptr<const storage::TableDef> HostData::find_table(std::string_view base, std::string_view name) const {
  // A base beginning with '*' is a caller designation, not a real base, so it skips the exact
  // lookup.
  if (!base.empty() && base[0] != '*') {
    if (auto def = catalog_.find(base, name)) return def;
  }
  // A program may name a table without its base, or with the caller's base designation.
  for (const auto& def : catalog_.tables()) {
    if (storage::same_name(def->name, name)) return def;
  }
  return nullptr;
}

storage::StoredTable HostData::table(std::string_view base, std::string_view name) {
  auto def = find_table(base, name);
  if (!def) leverException("table", "Table inconnue : " + std::string(name), "base " + std::string(base));
  auto table = database().table(def->base, def->name);
  if (!table) leverException("table", table.error().message, table.error().detail);
  return std::move(table).value();
}

std::string HostData::component_of(std::string_view module) const {
  std::string name = upper_name(module);
  auto it = contexts_.find(name);
  return it == contexts_.end() ? name : it->second;
}

InterfaceRecord* HostData::interface(std::string_view name) {
  std::string key = upper_name(name);
  if (auto it = interfaces_.find(key); it != interfaces_.end()) return it->second.get();
  // Only "I_" followed by at least one character names an interface record; "I_" alone gives null.
  if (key.size() < 3 || key.compare(0, 2, "I_") != 0) return nullptr;
  // A context maps to its component, so "I_CLI_OPCA" is built from the table definition of
  // "VNTCLI".
  std::string component = component_of(key.substr(2));
  auto def = find_table("", component);
  if (!def) return nullptr;
  auto made = std::make_unique<InterfaceRecord>(InterfaceRecord{component, storage::Record(def)});
  InterfaceRecord* record = made.get();
  interfaces_.emplace(key, std::move(made));
  return record;
}

void HostData::create_context(std::string_view component, std::string_view context) {
  std::string comp = upper_name(component);
  if (!find_table("", comp)) leverException("table", "Composant inconnu : " + comp, "no table for the component");
  std::string ctx = upper_name(context);
  contexts_[ctx] = comp;
  // A context starts empty, even when it was opened before for another component. Its record
  // keeps its address: a program's table bound to it earlier never points at freed memory.
  auto def = find_table("", comp);
  std::string key = "I_" + ctx;
  if (auto it = interfaces_.find(key); it != interfaces_.end()) {
    *it->second = InterfaceRecord{comp, storage::Record(def)};
  } else {
    interface(key);
  }
}

int report_storage_error(const storage::Error& error) {
  if (Host* h = Host::active_or_null()) h->log("erreur", error.message, error.detail);
  // Not found and duplicate give 1; too long, invalid value and unknown name give 2; every other
  // kind gives 3. The log entry is written only when a host is active.
  switch (error.kind) {
    case storage::ErrorKind::NotFound:
    case storage::ErrorKind::Duplicate:
      return 1;
    case storage::ErrorKind::TooLong:
    case storage::ErrorKind::InvalidValue:
    case storage::ErrorKind::UnknownName:
      return 2;
    default:
      return 3;
  }
}

}  // namespace host
