/*
 * Keeps one process-wide registry of libraries, program records and global variables. Before a
 * library's load function runs, load records how many records and globals exist, so that unload
 * can pop back exactly what that library added, newest first. Registre forwards each of its calls
 * to this instance.
 */
#include "host/runtime/registry.h"

#include <algorithm>

#include "host/runtime/host.h"
#include "host/runtime/program_state.h"
#include "host/runtime/text/utf8.h"

namespace host {
namespace {
void log_notice(const std::string& text) {
  if (Host* h = Host::active_or_null()) h->log("erreur", text);
}
}  // namespace

Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

void Registry::add_library(const std::string& name, bool (*load)(), void (*unload)()) {
  // Adding a library again replaces its functions but keeps its loaded state and its marks.
  Library& lib = libraries_[upper_name(name)];
  lib.load = load;
  lib.unload = unload;
}

bool Registry::load(const std::string& name) {
  auto it = libraries_.find(upper_name(name));
  // An unknown or already loaded library is not loaded, and false is returned.
  if (it == libraries_.end() || it->second.is_loaded) return false;
  Library& lib = it->second;
  lib.first_record = records_.size();
  lib.first_global = globals_.size();
  // loading_ names the library only while its load function runs.
  loading_ = it->first;
  bool ok = lib.load();
  loading_.clear();
  lib.is_loaded = ok;
  return ok;
}

void Registry::unload(const std::string& name) {
  auto it = libraries_.find(upper_name(name));
  if (it == libraries_.end() || !it->second.is_loaded) return;
  Library& lib = it->second;
  if (lib.unload) lib.unload();
  // Reverse order of creation.
  while (records_.size() > lib.first_record) records_.pop_back();
  while (globals_.size() > lib.first_global) {
    Donnee* d = globals_.back();
    globals_.pop_back();
    hoteDetruire(d);
  }
  lib.is_loaded = false;
}

bool Registry::loaded(const std::string& name) const {
  auto it = libraries_.find(upper_name(name));
  return it != libraries_.end() && it->second.is_loaded;
}

bool Registry::add(const Module& m) {
  // Program names are compared case-insensitively; a duplicate is logged and refused, whereas
  // Global and Source records are always added.
  if (find(m.nom) != nullptr) {
    log_notice("Programme déjà enregistré : " + m.nom);
    return false;
  }
  records_.emplace_back(m);
  return true;
}

void Registry::add(const Global& g) { records_.emplace_back(g); }
void Registry::add(const Source& s) { records_.emplace_back(s); }

void Registry::add_global(Donnee* variable) {
  if (variable != nullptr) globals_.push_back(variable);
}

const Module* Registry::find(const std::string& program) const {
  for (const Record& r : records_)
    if (const Module* m = std::get_if<Module>(&r); m && text::iequals(m->nom, program)) return m;
  return nullptr;
}

Donnee* Registry::global(const std::string& name) const {
  // Newest global first, with an exact name match.
  for (auto it = globals_.rbegin(); it != globals_.rend(); ++it)
    if ((*it)->nom() == name) return *it;
  return nullptr;
}

void Registry::forget_global(Donnee* variable) {
  // Removes every occurrence of the pointer without destroying the variable.
  globals_.erase(std::remove(globals_.begin(), globals_.end(), variable), globals_.end());
}

}  // namespace host

bool Registre::enregistrer(const Module& m) { return host::Registry::instance().add(m); }
void Registre::enregistrer(const Global& g) { host::Registry::instance().add(g); }
void Registre::enregistrer(const Source& s) { host::Registry::instance().add(s); }
void Registre::enregistrerGlobale(Donnee* variable) { host::Registry::instance().add_global(variable); }
