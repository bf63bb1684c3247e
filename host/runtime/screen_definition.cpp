/*
 * Turns the JSON screen definition files into ScreenDefinition trees and serves them by upper-case
 * screen name. parse_screen_definition reads the top-level object and hands each control to
 * Reader::control. That method recurses into children, and the Reader keeps one set of names
 * across every nesting level, so a duplicate is caught anywhere in the screen, not only among
 * siblings. The built-in files are parsed once, on the first call to screen_definition or
 * screen_names, into a static map. find and leaves then walk the parsed tree depth first, in file
 * order.
 */
#include "host/runtime/screen_definition.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "host/runtime/screen_files.h"
#include "host/runtime/text/utf8.h"

namespace host {

namespace {

using json = nlohmann::json;

std::string up(const std::string& s) { return host::text::upper(s); }

// Lookup is exact: "Field", or an absent "kind" read as "", is not found and the control fails as
// an unknown kind.
const std::map<std::string, ControlDefinition::Kind>& kinds() {
  static const std::map<std::string, ControlDefinition::Kind> names = {
      {"section", ControlDefinition::Section}, {"row", ControlDefinition::Row},
      {"tabs", ControlDefinition::Tabs},       {"page", ControlDefinition::Page},
      {"field", ControlDefinition::Field},     {"memo", ControlDefinition::Memo},
      {"checkbox", ControlDefinition::Checkbox}, {"radio", ControlDefinition::Radio},
      {"button", ControlDefinition::Button},   {"list", ControlDefinition::List},
      {"text", ControlDefinition::Text},       {"progress", ControlDefinition::Progress},
  };
  return names;
}

// Boxes are the only kinds that may hold children and, with Text, the only ones that may go
// unnamed; leaves() skips them.
bool is_box(ControlDefinition::Kind k) {
  return k == ControlDefinition::Section || k == ControlDefinition::Row || k == ControlDefinition::Tabs ||
         k == ControlDefinition::Page;
}

// file names the file in every error message; names holds each non-empty control name read so far
// in this file.
struct Reader {
  std::string file;
  std::set<std::string> names;

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("Définition d'écran " + file + " illisible : " + what);
  }
  // An absent key reads as "", and a key of any other JSON type throws, so optional texts need no
  // check by the caller.
  std::string text(const json& j, const char* key) const {
    if (!j.contains(key)) return "";
    if (!j[key].is_string()) fail(std::string("« ") + key + " » doit être un texte");
    return j[key].get<std::string>();
  }
  // An absent flag reads as false; true/false must be JSON booleans, so "true" as a string throws.
  bool flag(const json& j, const char* key) const {
    if (!j.contains(key)) return false;
    if (!j[key].is_boolean()) fail(std::string("« ") + key + " » doit valoir true ou false");
    return j[key].get<bool>();
  }

  ControlDefinition control(const json& j) {
    if (!j.is_object()) fail("un contrôle doit être un objet");
    ControlDefinition c;
    std::string kind = text(j, "kind");
    auto k = kinds().find(kind);
    if (k == kinds().end()) fail("genre de contrôle inconnu « " + kind + " »");
    c.kind = k->second;
    c.name = up(text(j, "name"));
    c.label = text(j, "label");
    c.help = text(j, "help");
    c.branch = up(text(j, "branch"));
    c.on_change = up(text(j, "on_change"));
    c.command = text(j, "command");
    c.line_variable = up(text(j, "line_variable"));
    c.navigation = text(j, "navigation");
    c.address_list = flag(j, "address_list");
    c.secret = flag(j, "secret");
    c.read_only = flag(j, "read_only");
    if (j.contains("rows")) {
      if (!j["rows"].is_number_integer()) fail("« rows » doit être un nombre");
      c.rows = j["rows"].get<int>();
    }
    // An unnamed control is never put in names, so any number of unnamed boxes may coexist. Names
    // were upper-cased first, so "envoi" and "ENVOI" collide.
    if (c.name.empty() && !is_box(c.kind) && c.kind != ControlDefinition::Text) fail("un contrôle « " + kind + " » sans nom");
    if (!c.name.empty() && !names.insert(c.name).second) fail("le contrôle " + c.name + " est défini deux fois");
    // A button with no branch presses the branch named like itself:
    // {"kind":"button","name":"envoi"} gets the branch ENVOI.
    if (c.kind == ControlDefinition::Button && c.branch.empty()) c.branch = c.name;
    // navigation is compared as written, not upper-cased, so "User" fails.
    if (c.kind == ControlDefinition::Tabs && c.navigation != "user" && c.navigation != "program")
      fail("le groupe d'onglets " + c.name + " doit dire « navigation » : user ou program");
    if (j.contains("options")) {
      if (!j["options"].is_array()) fail("« options » doit être une liste");
      for (const json& o : j["options"]) {
        if (!o.is_array() || o.size() != 2 || !o[0].is_string() || !o[1].is_string())
          fail("chaque option de " + c.name + " est [valeur, libellé]");
        c.options.emplace_back(o[0].get<std::string>(), o[1].get<std::string>());
      }
    }
    if (c.kind == ControlDefinition::Radio && c.options.empty()) fail("le choix " + c.name + " n'a aucune option");
    if (j.contains("children")) {
      if (!is_box(c.kind)) fail("le contrôle " + c.name + " ne peut pas contenir d'autres contrôles");
      if (!j["children"].is_array()) fail("« children » doit être une liste");
      // Children go through the same Reader, so their names join the same duplicate set; a Tabs
      // child's kind is checked only after the child was fully read.
      for (const json& child : j["children"]) {
        c.children.push_back(control(child));
        if (c.kind == ControlDefinition::Tabs && c.children.back().kind != ControlDefinition::Page)
          fail("le groupe d'onglets " + c.name + " ne contient que des pages");
      }
    }
    return c;
  }
};

// Depth first, parent before children; a box is not listed itself but its children are still
// visited.
void collect(const std::vector<ControlDefinition>& controls, std::vector<const ControlDefinition*>& out) {
  for (const ControlDefinition& c : controls) {
    if (!is_box(c.kind)) out.push_back(&c);
    collect(c.children, out);
  }
}

const ControlDefinition* search(const std::vector<ControlDefinition>& controls, const std::string& name) {
  for (const ControlDefinition& c : controls) {
    if (c.name == name) return &c;
    if (const ControlDefinition* inner = search(c.children, name)) return inner;
  }
  return nullptr;
}

// Every built-in file, parsed once; the ones that do not parse are left out.
const std::map<std::string, ScreenDefinition>& builtin() {
  // Files are keyed by their "screen" value, not by their file name; emplace keeps the first of
  // two files that name the same screen.
  static const std::map<std::string, ScreenDefinition> screens = [] {
    std::map<std::string, ScreenDefinition> parsed;
    for (const auto& [file, bytes] : builtin_screen_files()) {
      try {
        ScreenDefinition d = parse_screen_definition(file, bytes);
        std::string key = d.name;
        parsed.emplace(std::move(key), std::move(d));
      } catch (const std::exception&) {
        // Left out: the unit test over every file names the fault.
      }
    }
    return parsed;
  }();
  return screens;
}

}  // namespace

// Control names were upper-cased when read, so upper-casing here makes the lookup ignore the
// caller's case.
const ControlDefinition* ScreenDefinition::find(std::string_view name) const {
  return search(controls, up(std::string(name)));
}

std::vector<const ControlDefinition*> ScreenDefinition::leaves() const {
  std::vector<const ControlDefinition*> out;
  collect(controls, out);
  return out;
}

ScreenDefinition parse_screen_definition(std::string_view file_name, std::string_view bytes) {
  Reader r{std::string(file_name), {}};
  // With exceptions off, bad JSON yields a discarded value instead of throwing, so every fault
  // comes out as the same runtime_error from fail.
  json j = json::parse(bytes, nullptr, false);
  if (j.is_discarded() || !j.is_object()) r.fail("ce n'est pas un objet JSON");
  ScreenDefinition d;
  d.name = up(r.text(j, "screen"));
  if (d.name.empty()) r.fail("« screen » (le nom de l'écran) manque");
  d.title = r.text(j, "title");
  // The list must be present but may be empty.
  if (!j.contains("controls") || !j["controls"].is_array()) r.fail("« controls » (la liste des contrôles) manque");
  for (const json& c : j["controls"]) d.controls.push_back(r.control(c));
  if (j.contains("menus")) {
    if (!j["menus"].is_object()) r.fail("« menus » doit être un objet");
    for (const auto& [menu, entries] : j["menus"].items()) {
      if (!entries.is_array()) r.fail("le menu " + menu + " doit être une liste");
      // The entry list is created even when entries is empty. Two menu keys that differ only in
      // case merge into one list.
      auto& list = d.menus[up(menu)];
      for (const json& e : entries) {
        if (!e.is_object()) r.fail("une entrée du menu " + menu + " doit être un objet");
        MenuEntryDefinition m{up(r.text(e, "name")), r.text(e, "label"),
                              up(r.text(e, "branch")), up(r.text(e, "lines"))};
        if (m.name.empty()) r.fail("une entrée du menu " + menu + " sans nom");
        if (m.branch.empty()) m.branch = m.name;
        list.push_back(std::move(m));
      }
    }
  }
  return d;
}

// The pointer refers into the static map and stays valid for the rest of the program.
const ScreenDefinition* screen_definition(std::string_view name) {
  const auto& all = builtin();
  auto it = all.find(up(std::string(name)));
  return it == all.end() ? nullptr : &it->second;
}

std::vector<std::string> screen_names() {
  std::vector<std::string> names;
  // std::map iterates in key order, so the upper-case names come out sorted.
  for (const auto& [name, d] : builtin()) names.push_back(name);
  return names;
}

}  // namespace host
