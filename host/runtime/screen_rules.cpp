/*
 * Decides, the same way for every front-end, whether typing, a button press or a typed value is
 * refused, and returns the French message to show or nullopt. Typing and pressing combine the
 * built-in definition with the program's ScreenModel. paths collects every place where a matching
 * control sits, with its enclosing boxes, and usable checks the model's allowed/visible state
 * along each path. One passing path is enough to allow the action. A control or branch the
 * definition does not draw is never refused by the definition.
 */
#include "host/runtime/screen_rules.h"

#include <functional>
#include <vector>

#include "host/runtime/screen.h"
#include "host/runtime/screen_definition.h"
#include "host/runtime/text/printable.h"
#include "host/runtime/text/utf8.h"

namespace host {
namespace {

using Path = std::vector<const ControlDefinition*>;

// Every path from the screen's top to a control that `match` takes: the boxes around it,
// outermost first, then the control.
void paths_to(const std::vector<ControlDefinition>& controls, const std::function<bool(const ControlDefinition&)>& match,
              Path& path, std::vector<Path>& out) {
  // The path is pushed and popped around each visit, so it is back to its entry state after the
  // loop. A match is copied out before its children are searched, so a control can match at any
  // depth.
  for (const ControlDefinition& c : controls) {
    path.push_back(&c);
    if (match(c)) out.push_back(path);
    paths_to(c.children, match, path, out);
    path.pop_back();
  }
}

std::vector<Path> paths(const ScreenModel& model, const std::function<bool(const ControlDefinition&)>& match) {
  std::vector<Path> out;
  // A screen with no built-in definition yields no paths, which the callers treat as nothing to
  // refuse.
  if (const ScreenDefinition* definition = screen_definition(model.screen)) {
    Path path;
    paths_to(definition->controls, match, path, out);
  }
  return out;
}

// False when the program hid or forbade the control or a box around it.
bool usable(const ScreenModel& model, const Path& path) {
  for (const ControlDefinition* c : path) {
    // An unnamed box has no state the program can set, so it never blocks its contents.
    if (c->name.empty()) continue;
    ControlState state = model.state(text::upper(c->name));
    if (!state.allowed || !state.visible) return false;
  }
  return true;
}

bool is_value_control(const ControlDefinition& c) {
  return c.kind == ControlDefinition::Field || c.kind == ControlDefinition::Memo ||
         c.kind == ControlDefinition::Checkbox || c.kind == ControlDefinition::Radio;
}

std::string quoted(std::string_view s) { return "« " + text::printable(s) + " »"; }

// A refused character named without a backslash: message boxes read "\\" as a path's separator.
std::string named(const std::string& escape) {
  if (escape == "\\e") return "Échap";
  if (escape == "\\n") return "saut de ligne";
  if (escape == "\\r") return "retour chariot";
  if (escape == "\\t") return "tabulation";
  // Other escapes longer than two characters keep their text after the first two: "\\x07" becomes
  // "0x07".
  return escape.size() > 2 ? "0x" + escape.substr(2) : escape;
}

}  // namespace

std::string control_label(std::string_view screen, std::string_view name) {
  const ScreenDefinition* definition = screen_definition(screen);
  const ControlDefinition* c = definition != nullptr ? definition->find(text::upper(name)) : nullptr;
  return c != nullptr && !c->label.empty() ? c->label : text::upper(name);
}

std::optional<std::string> typing_refused(const ScreenModel& model, std::string_view name) {
  const std::string upper = text::upper(name);
  const std::string refused = "Le champ " + quoted(control_label(model.screen, upper)) + " ne peut pas être modifié ici.";
  // The program may forbid a control that the screen's definition does not draw.
  ControlState own = model.state(upper);
  // The model's own state is checked before the definition, so a control forbidden by the program
  // is refused even when no screen draws it.
  if (!own.allowed || !own.visible) return refused;
  std::vector<Path> found =
      paths(model, [&](const ControlDefinition& c) { return is_value_control(c) && text::upper(c.name) == upper; });
  if (found.empty()) return std::nullopt;
  // One usable, editable occurrence is enough: a field drawn twice, once read-only, still takes
  // typing.
  for (const Path& p : found)
    if (usable(model, p) && !p.back()->read_only) return std::nullopt;
  return refused;
}

std::optional<std::string> press_refused(const ScreenModel& model, std::string_view branch) {
  const std::string upper = text::upper(branch);
  std::vector<Path> found = paths(model, [&](const ControlDefinition& c) {
    // An empty branch counts as the button's own name, the same default the reader applies.
    return c.kind == ControlDefinition::Button && text::upper(c.branch.empty() ? c.name : c.branch) == upper;
  });
  if (found.empty()) return std::nullopt;
  for (const Path& p : found)
    if (usable(model, p)) return std::nullopt;
  // The message uses the first matching button's label, or the upper-cased branch when it has
  // none.
  const ControlDefinition& button = *found.front().back();
  return "Le bouton " + quoted(button.label.empty() ? upper : button.label) + " n'est pas disponible pour le moment.";
}

std::optional<std::string> value_refused(std::string_view screen, std::string_view name, std::string_view value) {
  const ScreenDefinition* definition = screen_definition(screen);
  const ControlDefinition* c = definition != nullptr ? definition->find(text::upper(name)) : nullptr;
  // Only a Memo counts as multi-line; an unknown screen or control is checked as one-line, which
  // refuses more characters.
  const bool multi_line = c != nullptr && c->kind == ControlDefinition::Memo;
  const std::string bad = text::forbidden_character(value, multi_line);
  if (bad.empty()) return std::nullopt;
  return "Le champ " + quoted(control_label(screen, name)) + " ne peut pas contenir de caractère de contrôle (" +
         named(bad) + ") : la saisie est refusée.";
}

}  // namespace host
