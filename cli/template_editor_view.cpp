#include "cli/template_editor_view.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/printable.h"
#include "host/runtime/screen.h"
#include "host/runtime/screen_definition.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

struct Role {
  std::string key;    // part of the flag variable's name: VADR_<key>_<list>
  std::string label;  // what the user reads
};

// The three recipient lists: the command's word, the label, the flag suffix, the kind box, the addresses.
struct List {
  const char* word;
  const char* label;
  const char* suffix;
  const char* kind;
  const char* addresses;
};
const List kLists[] = {{"a", "À", "DEST", "VPREDEFINIE_DEST", "EMAIL_DEST"},
                       {"cc", "Cc", "COPIE", "VPREDEFINIE_COPIE", "EMAIL_DEST_COPIE"},
                       {"cci", "Cci", "CACHEE", "VPREDEFINIE_CACHEE", "EMAIL_DEST_CACHEE"}};

const char* const kHelp =
    "Commandes :\n"
    "  code=TEXTE, desig=TEXTE, objet=TEXTE, message=TEXTE   change le champ\n"
    "  a+ N, a- N (de même cc+ N, cc- N, cci+ N, cci- N)    ajoute ou retire le rôle N de la liste\n"
    "  a=ADRESSES (de même cc=, cci=)                      adresses fixes à la place des rôles\n"
    "  var+                                                ajoute une variable (assistant)\n"
    "  var~ N, var- N                                      modifie, supprime la variable N\n"
    "  ins N, insm N                                       insère la variable N dans l'objet, le message\n"
    "  v                                                   valide (enregistre le modèle)\n"
    "  q                                                   abandonne sans enregistrer\n"
    "  suppr                                               supprime le modèle (après confirmation)\n";

// The roles of the editor's screen as its definition lists them: its To flag boxes
// "VADR_<role>_DEST" in screen order, the stored flags' order, with their labels.
std::vector<Role> roles_of(const host::ScreenModel& screen) {
  std::vector<Role> roles;
  const host::ScreenDefinition* definition = host::screen_definition(screen.screen);
  if (definition == nullptr) return roles;
  const std::string prefix = "VADR_", suffix = "_DEST";
  for (const host::ControlDefinition* c : definition->leaves()) {
    const std::string& n = c->name;
    if (c->kind != host::ControlDefinition::Checkbox || n.size() <= prefix.size() + suffix.size() ||
        n.compare(0, prefix.size(), prefix) != 0 || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    roles.push_back({n.substr(prefix.size(), n.size() - prefix.size() - suffix.size()), c->label});
  }
  return roles;
}

std::string value(const host::ScreenModel& screen, const std::string& name) {
  if (!screen.value_of) return {};
  return screen.value_of(name).value_or("");
}

// The value as the form shows it: a stored text may hold anything, the terminal gets it escaped.
std::string shown(const host::ScreenModel& screen, const std::string& name) { return printable(value(screen, name)); }

// "a+ 2" -> the number after the command's word; 0 when there is none.
int number_after(const std::string& line, std::size_t from) {
  while (from < line.size() && line[from] == ' ') ++from;
  if (from >= line.size()) return 0;
  return std::atoi(line.c_str() + from);
}

// "  Label        : ", the label padded to twelve characters, not bytes: "À" is two bytes.
std::string caption(const std::string& label) {
  std::string padded(label);
  const std::size_t n = host::text::length(padded);
  if (n < 12) padded += std::string(12 - n, ' ');
  return "  " + padded + " : ";
}

// The label that the editor's screen definition gives control `name`; `fallback` when none.
std::string label_of(const host::ScreenModel& screen, const char* name, const char* fallback) {
  const host::ScreenDefinition* definition = host::screen_definition(screen.screen);
  const host::ControlDefinition* c = definition != nullptr ? definition->find(name) : nullptr;
  return c != nullptr && !c->label.empty() ? c->label : fallback;
}

}  // namespace

void TemplateEditorView::show_form(const host::ScreenModel& screen) {
  const std::vector<Role> roles = roles_of(screen);
  std::fprintf(out(), "\n── Modèle de mail %s ──\n", shown(screen, "CODE").c_str());
  for (const auto& [name, fallback] : {std::pair{"CODE", "Code"}, std::pair{"DESIG", "Désignation"}})
    std::fprintf(out(), "%s%s\n", caption(label_of(screen, name, fallback)).c_str(), shown(screen, name).c_str());
  for (const List& l : kLists) {
    std::string recipients;
    if (value(screen, l.kind) == "1") {
      for (const Role& r : roles)
        if (value(screen, std::string("VADR_") + r.key + "_" + l.suffix) == "1")
          recipients += (recipients.empty() ? "" : ", ") + r.label;
      if (recipients.empty()) recipients = "(aucun rôle choisi)";
    } else {
      recipients = value(screen, l.addresses);
      recipients = recipients.empty() ? "(personne)" : "adresses fixes : " + printable(recipients);
    }
    std::fprintf(out(), "%s%s\n", caption(l.label).c_str(), recipients.c_str());
  }
  std::fprintf(out(), "%s%s\n", caption(label_of(screen, "OBJET_EMAIL", "Objet")).c_str(),
               shown(screen, "OBJET_EMAIL").c_str());
  std::fprintf(out(), "%s%s\n", caption(label_of(screen, "V_MESSMAIL", "Message")).c_str(),
               printable_lines(host::with_line_breaks(value(screen, "V_MESSMAIL"))).c_str());
  std::fprintf(out(), "  Variables    :%s\n", screen.state("LIBEL1").visible && !screen.state("LIBEL1").label.empty()
                                        ? ""
                                        : " (aucune)");
  for (int i = 1; i <= 10; ++i) {
    host::ControlState line = screen.state("LIBEL" + std::to_string(i));
    if (line.visible && !line.label.empty()) std::fprintf(out(), "    %d. %s\n", i, printable(line.label).c_str());
  }
  std::fprintf(out(), "  Rôles        :");
  for (std::size_t i = 0; i < roles.size(); ++i)
    std::fprintf(out(), " %zu %s%s", i + 1, roles[i].label.c_str(), i + 1 < roles.size() ? "," : "");
  std::fprintf(out(), "\nTapez ? pour les commandes.\n> ");
  std::fflush(out());
}

bool TemplateEditorView::understand(const host::ScreenModel& screen, const std::string& line) {
  using A = host::ScreenAction;
  auto set = [&](const std::string& name, const std::string& v) { pending_.push_back({A::Set, name, v}); };
  auto press = [&](const std::string& name) { pending_.push_back({A::Branch, name, ""}); };
  for (const auto& [word, branch] : {std::pair{"v", "VALIDATION"}, std::pair{"q", "ABANDON"},
                                     std::pair{"var+", "AJOUT_VAR_PRED"}, std::pair{"suppr", "SUPPRESSION"}}) {
    if (line != word) continue;
    press(branch);
    return true;
  }
  if (line.rfind("var~", 0) == 0 || line.rfind("var-", 0) == 0) {
    int n = number_after(line, 4);
    if (n < 1 || n > 10) return false;
    press(std::string(line[3] == '~' ? "MODVAR_PRED" : "SUPVAR_PRED") + "(" + std::to_string(n) + ")");
    return true;
  }
  if (line.rfind("insm", 0) == 0 || line.rfind("ins", 0) == 0) {
    bool message = line.rfind("insm", 0) == 0;
    int n = number_after(line, message ? 4 : 3);
    if (n < 1 || n > 10) return false;
    // The variable goes into the text that has the focus: the one typed last.
    std::string target = message ? "V_MESSMAIL" : "OBJET_EMAIL";
    set(target, value(screen, target));
    press("VAR_PRED(" + std::to_string(n) + ")");
    return true;
  }
  for (const auto& [word, field] : {std::pair{"code=", "CODE"}, std::pair{"desig=", "DESIG"},
                                    std::pair{"objet=", "OBJET_EMAIL"}, std::pair{"message=", "V_MESSMAIL"}}) {
    std::string w(word);
    if (line.rfind(w, 0) != 0) continue;
    set(field, line.substr(w.size()));
    // The field's own check runs when it is left, as on the screen.
    if (std::string(field) == "CODE" || (std::string(field) == "DESIG" && screen.screen == "GES_FORM")) press(field);
    return true;
  }
  for (const List& l : kLists) {
    std::string w(l.word);
    if (line.rfind(w + "=", 0) == 0) {
      set(l.kind, "0");
      press(l.kind);
      set(l.addresses, line.substr(w.size() + 1));
      return true;
    }
    if (line.rfind(w + "+", 0) == 0 || line.rfind(w + "-", 0) == 0) {
      int n = number_after(line, w.size() + 1);
      const std::vector<Role> roles = roles_of(screen);
      if (n < 1 || n > static_cast<int>(roles.size())) return false;
      if (value(screen, l.kind) != "1") {
        set(l.kind, "1");
        press(l.kind);
      }
      set(std::string("VADR_") + roles[static_cast<std::size_t>(n - 1)].key + "_" + l.suffix,
          line[w.size()] == '+' ? "1" : "0");
      return true;
    }
  }
  return false;
}

host::ScreenAction TemplateEditorView::next_action(const host::ScreenModel& screen) {
  if (screen.screen != "GESTION" && screen.screen != "GES_FORM") return TerminalDialogs::next_action(screen);
  if (!pending_.empty()) {
    host::ScreenAction a = pending_.front();
    pending_.pop_front();
    // Each step is checked as the screen stands after the one before (ticking a list's box
    // may forbid some of its roles): what the program forbids or hides is refused, and the
    // rest of the command with it.
    if (!refuse(screen, a)) return a;
    pending_.clear();
  }
  if (!can_answer()) {
    notice("(pas de réponse possible : écran " + screen.screen + " fermé sans enregistrer)");
    return {};
  }
  show_form(screen);
  for (;;) {
    auto line = read_line();
    if (!line) return {};
    if (*line == "?" || line->empty()) {
      std::fprintf(out(), "%s> ", kHelp);
      std::fflush(out());
      continue;
    }
    if (understand(screen, *line)) return next_action(screen);
    std::fprintf(out(), "Commande non comprise : %s (? pour l'aide)\n> ", line->c_str());
    std::fflush(out());
  }
}

}  // namespace cli
