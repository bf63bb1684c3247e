#include "cli/send_dialogs.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "cli/printable.h"
#include "host/runtime/screen.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

using host::ControlDefinition;

// A control of the definition as the screen has it now: what the program forbade or hid on
// a box holds for everything in it.
struct Placed {
  const ControlDefinition* control;
  bool allowed;
  bool visible;
  bool usable() const { return allowed && visible; }
};

bool is_box(const ControlDefinition& c) {
  return c.kind == ControlDefinition::Section || c.kind == ControlDefinition::Row ||
         c.kind == ControlDefinition::Tabs || c.kind == ControlDefinition::Page;
}

// Controls bound to a program variable: the user reads and types their value.
bool is_bound(const ControlDefinition& c) {
  return c.kind == ControlDefinition::Field || c.kind == ControlDefinition::Memo ||
         c.kind == ControlDefinition::Checkbox || c.kind == ControlDefinition::Radio;
}

void place(const std::vector<ControlDefinition>& controls, const host::ScreenModel& screen, bool allowed,
           bool visible, std::vector<Placed>& out) {
  for (const ControlDefinition& c : controls) {
    host::ControlState state = c.name.empty() ? host::ControlState{} : screen.state(c.name);
    bool a = allowed && state.allowed;
    bool v = visible && state.visible;
    if (is_box(c))
      place(c.children, screen, a, v, out);
    else
      out.push_back({&c, a, v});
  }
}

// Every control that is not a box, in screen order.
std::vector<Placed> leaves(const host::ScreenDefinition& definition, const host::ScreenModel& screen) {
  std::vector<Placed> out;
  place(definition.controls, screen, true, true, out);
  return out;
}

const Placed* named(const std::vector<Placed>& all, const std::string& name) {
  for (const Placed& p : all)
    if (p.control->name == name) return &p;
  return nullptr;
}

// The button the terminal presses for a short command.
const Placed* button_of(const std::vector<Placed>& all, const std::string& command) {
  for (const Placed& p : all)
    if (p.control->kind == ControlDefinition::Button && p.control->command == command) return &p;
  return nullptr;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

bool screen_has(const host::ScreenModel& screen, const std::string& branch) {
  for (const std::string& b : screen.branches)
    if (host::text::iequals(b, branch)) return true;
  return false;
}

// "CLIENT1" belongs to the row "CLIENT(1,3)".
bool screen_offers(const host::ScreenModel& screen, const std::string& branch) {
  if (branch.empty() || screen_has(screen, branch)) return true;
  std::string row = branch;
  while (!row.empty() && row.back() >= '0' && row.back() <= '9') row.pop_back();
  return row != branch && screen_has(screen, row + "(1,3)");
}

// A bound control's value as the terminal shows it on one or more lines.
std::string shown_value(const ControlDefinition& c, const std::string& value) {
  switch (c.kind) {
    case ControlDefinition::Checkbox:
      return value == "1" ? "oui" : "non";
    case ControlDefinition::Radio:
      for (const auto& [v, label] : c.options)
        if (v == value) return label;
      return value;
    case ControlDefinition::Memo: {
      if (!c.read_only) return host::with_line_breaks(value);
      // A read-only list (the attachments): its lines on one line.
      std::string joined;
      for (char ch : value) {
        if (ch == '\r') continue;
        joined += ch == '\n' ? std::string(", ") : std::string(1, ch);
      }
      return joined;
    }
    default:
      return value;
  }
}

// The values a checkbox or a choice takes, as the user types them ("1|0").
std::vector<std::pair<std::string, std::string>> typed_values(const ControlDefinition& c) {
  if (c.kind == ControlDefinition::Checkbox) return {{"1", "oui"}, {"0", "non"}};
  return c.options;
}

// Why a typed value is refused, or nullopt when the control takes it.
std::optional<std::string> refusal(const ControlDefinition& c, const std::string& value) {
  if (c.kind != ControlDefinition::Checkbox && c.kind != ControlDefinition::Radio) return std::nullopt;
  std::string accepted;
  for (const auto& [v, label] : typed_values(c)) {
    if (v == value) return std::nullopt;
    accepted += (accepted.empty() ? "" : " ou ") + v + " (" + label + ")";
  }
  return "Valeur refusée : « " + c.label + " » vaut " + accepted + ".";
}

// The label the program gave the control (libelle), else the definition's.
std::string label_of(const ControlDefinition& c, const host::ScreenModel& screen) {
  std::string given = c.name.empty() ? std::string() : screen.state(c.name).label;
  return given.empty() ? c.label : given;
}

std::string padded(const std::string& label, std::size_t width) {
  std::size_t length = host::text::length(label);
  return label + std::string(length < width ? width - length : 1, ' ');
}

// A line that types a value: its control and value, or why it is refused.
struct Typed {
  const ControlDefinition* target = nullptr;  // null: the line types no value
  std::string value;
  std::string refused;  // French reason, "" when taken
};

// "+a addr" appends to an address list, "a= text" replaces a field, "NAME=value" sets any
// control that takes a value.
Typed typed_value(const std::vector<Placed>& all, const host::ScreenModel& screen, const std::string& line) {
  Typed t;
  const Placed* target = nullptr;
  for (const Placed& p : all) {
    const ControlDefinition& c = *p.control;
    if (c.command.empty() || c.read_only || (c.kind != ControlDefinition::Field && c.kind != ControlDefinition::Memo))
      continue;
    std::string plus = "+" + c.command + " ";
    std::string set = c.command + "=";
    if (line.rfind(plus, 0) == 0) {
      if (!c.address_list) {
        t.refused = "Rien ne s'ajoute au champ " + c.label + " : « " + set + " TEXTE » le remplace.";
        return t;
      }
      std::string current = screen.value_of ? screen.value_of(c.name).value_or("") : "";
      std::string added = trim(line.substr(plus.size()));
      target = &p;
      t.value = current.empty() ? added : current + (current.back() == ';' ? "" : ";") + added;
      break;
    }
    if (line.rfind(set, 0) == 0) {
      target = &p;
      t.value = trim(line.substr(set.size()));
      break;
    }
  }
  if (target == nullptr) {
    auto eq = line.find('=');
    if (eq == std::string::npos) return t;
    const Placed* p = named(all, host::text::upper(trim(line.substr(0, eq))));
    if (p == nullptr || !is_bound(*p->control) || p->control->read_only || p->control->secret) return t;
    target = p;
    t.value = trim(line.substr(eq + 1));
  }
  if (!target->usable()) {
    t.refused = "Ce champ n'est pas modifiable pour le moment.";
  } else if (auto why = refusal(*target->control, t.value)) {
    t.refused = *why;
  } else {
    t.target = target->control;
  }
  return t;
}

// A line that presses a button: by its short command, else by its name.
struct Pressed {
  std::string branch;
  bool available = true;  // false: the program forbade or hid it (or its box)
};

Pressed pressed_button(const std::vector<Placed>& all, const host::ScreenModel& screen, const std::string& line) {
  Pressed b;
  if (const Placed* p = button_of(all, line)) {
    b.branch = p->control->branch;
    b.available = p->usable();
    return b;
  }
  if (line == "q") {
    b.branch = "ABANDON";  // the dialog's own ABANDON asks its question: "Non" keeps it open
    return b;
  }
  b.branch = host::text::upper(line);
  if (const Placed* p = named(all, b.branch); p != nullptr && p->control->kind == ControlDefinition::Button) {
    b.branch = p->control->branch;
    b.available = p->usable();
  }
  b.available = b.available && screen.state(b.branch).allowed;
  return b;
}

// The branch that sends: the button typed "e".
std::string send_branch(const host::ScreenDefinition& definition) {
  for (const ControlDefinition* c : definition.leaves())
    if (c->kind == ControlDefinition::Button && c->command == "e") return c->branch;
  return "VALIDER";
}

}  // namespace

SendDialogs::SendDialogs(Options options, std::FILE* out, std::FILE* in)
    // Standard input answers only when it is a terminal; --yes never reads it.
    : host::TerminalDialogs({/*interactive=*/!options.assume_yes && (in != stdin || input_is_terminal()),
                             /*assume_yes=*/false, options.colour},
                            out, in),
      options_(options),
      out_(out) {}

std::string SendDialogs::paint(std::string_view text, const char* code) const {
  if (!options_.colour) return std::string(text);
  return std::string("\033[") + code + "m" + std::string(text) + "\033[0m";
}

std::string SendDialogs::question(std::string_view title, std::string_view text, int icon,
                                  const std::vector<host::Choice>& choices) {
  // --yes answers "Oui" while sending; once the screen closes, every question takes its
  // default, so an automatic run never deletes a PDF it did not send.
  if (options_.assume_yes && !closing_) {
    for (const host::Choice& c : choices)
      if (c.value == "1") {
        message(title, text, icon);
        std::fprintf(out_, "%s\n", paint("(réponse automatique : " + c.label + ")", "2").c_str());
        return c.value;
      }
  }
  return host::TerminalDialogs::question(title, text, icon, choices);
}

void SendDialogs::show_screen(const host::ScreenModel& screen, const host::ScreenDefinition& definition) {
  std::string title = "── " + definition.title + " (" + screen.screen + ") ──";
  std::fprintf(out_, "\n%s\n", paint(title, "1;36").c_str());
  for (const Placed& p : leaves(definition, screen)) {
    const ControlDefinition& c = *p.control;
    // What the user can neither read nor change now is left out, and a secret never shows.
    if (!is_bound(c) || c.secret || !p.usable()) continue;
    std::optional<std::string> value = screen.value_of ? screen.value_of(c.name) : std::nullopt;
    if (!value) continue;
    // A subject or a message from a template may hold anything: the terminal gets it escaped.
    std::string shown = printable_lines(shown_value(c, *value));
    std::string label = padded(label_of(c, screen), 16);
    if (shown.find('\n') != std::string::npos) {
      std::fprintf(out_, "  %s\n", paint(label, "1").c_str());
      std::size_t start = 0;
      while (start <= shown.size()) {
        std::size_t end = shown.find('\n', start);
        std::fprintf(out_, "      %s\n", shown.substr(start, end - start).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
      }
    } else {
      std::fprintf(out_, "  %s%s\n", paint(label, "1").c_str(), shown.empty() ? paint("—", "2").c_str() : shown.c_str());
    }
  }
  std::fprintf(out_, "%s\n", paint("Tapez ? pour l'aide, e pour envoyer, q pour fermer.", "2").c_str());
}

void SendDialogs::show_help(const host::ScreenModel& screen, const host::ScreenDefinition& definition) {
  std::fprintf(out_, "%s\n", paint("Commandes :", "1").c_str());
  auto line = [&](const std::string& typed, const std::string& what) {
    std::fprintf(out_, "  %s%s\n", padded(typed, 16).c_str(), what.c_str());
  };
  std::vector<const ControlDefinition*> lists, texts, choices;
  std::vector<std::string> by_name;  // buttons reached by their name only
  for (const Placed& p : leaves(definition, screen)) {
    const ControlDefinition& c = *p.control;
    if (!p.usable()) continue;
    if (c.kind == ControlDefinition::Button) {
      if (!screen_offers(screen, c.branch)) continue;
      if (c.command.empty())
        by_name.push_back(c.name);
      else
        std::fprintf(out_, "  %-5s %s\n", c.command.c_str(), (c.help.empty() ? label_of(c, screen) : c.help).c_str());
      continue;
    }
    if (!is_bound(c) || c.read_only || c.secret) continue;
    if (!c.command.empty() && (c.kind == ControlDefinition::Field || c.kind == ControlDefinition::Memo)) {
      texts.push_back(&c);
      if (c.address_list) lists.push_back(&c);
    } else if (c.kind == ControlDefinition::Checkbox || c.kind == ControlDefinition::Radio) {
      choices.push_back(&c);
    }
  }
  if (!lists.empty()) {
    std::string others;
    for (std::size_t i = 1; i < lists.size(); ++i) others += (i > 1 ? ", +" : "+") + lists[i]->command;
    line("+" + lists[0]->command + " ADRESSE",
         "ajouter une adresse au champ " + lists[0]->label + (others.empty() ? "" : " (" + others + " de même)"));
  }
  if (!texts.empty()) {
    std::string others;
    for (std::size_t i = 1; i < texts.size(); ++i) others += (i > 1 ? ", " : "") + texts[i]->command + "=";
    line(texts[0]->command + "= TEXTE",
         "remplacer le champ " + texts[0]->label + (others.empty() ? "" : " (" + others + ")"));
  }
  for (const ControlDefinition* c : choices) {
    std::string values, meaning;
    for (const auto& [v, label] : typed_values(*c)) {
      values += (values.empty() ? "" : "|") + v;
      meaning += (meaning.empty() ? "" : ", ") + v + " " + label;
    }
    line(c->name + "=" + values, c->label + " : " + meaning);
  }
  std::string examples;
  for (std::size_t i = 0; i < by_name.size() && i < 2; ++i) examples += (i ? ", " : "") + by_name[i];
  line("NOM_DE_BRANCHE",
       "appuyer sur un bouton par son nom" + (examples.empty() ? std::string() : " (" + examples + "...)"));
}

host::ScreenAction SendDialogs::next_action(const host::ScreenModel& screen) {
  const host::ScreenDefinition* definition = host::screen_definition(screen.screen);
  if (definition == nullptr) return host::TerminalDialogs::next_action(screen);
  host::ScreenAction action;
  if (!after_set_.empty()) {
    // The value typed just before asks its control's branch to follow (the route's controls).
    action.kind = host::ScreenAction::Branch;
    action.name = std::exchange(after_set_, std::string());
    return action;
  }
  if (options_.assume_yes) {
    show_screen(screen, *definition);
    if (!validated_) {
      validated_ = true;
      std::fprintf(out_, "%s\n", paint("(envoi automatique)", "2").c_str());
      action.kind = host::ScreenAction::Branch;
      action.name = send_branch(*definition);
      return action;
    }
    closing_ = true;
    return action;  // Close
  }
  if (!can_answer()) {
    show_screen(screen, *definition);
    notice("(pas de réponse possible : fenêtre fermée sans envoi ; --yes envoie sans rien demander)");
    closing_ = true;
    return action;  // Close
  }
  for (;;) {
    show_screen(screen, *definition);
    std::fprintf(out_, "%s ", paint(">", "1;33").c_str());
    std::fflush(out_);
    std::optional<std::string> typed = read_line();
    if (!typed) {
      closing_ = true;
      return action;  // input closed: the screen closes, nothing is sent
    }
    std::string line = trim(*typed);
    if (line.empty()) continue;
    if (line == "?" || line == "aide" || line == "h") {
      show_help(screen, *definition);
      continue;
    }
    const std::vector<Placed> all = leaves(*definition, screen);
    Typed t = typed_value(all, screen, line);
    if (!t.refused.empty()) {
      std::fprintf(out_, "%s\n", t.refused.c_str());
      continue;
    }
    if (t.target != nullptr) {
      after_set_ = t.target->on_change;
      action.kind = host::ScreenAction::Set;
      action.name = t.target->name;
      action.value = t.value;
      return action;
    }
    Pressed b = pressed_button(all, screen, line);
    if (screen_offers(screen, b.branch) && !b.available) {
      std::fprintf(out_, "Ce bouton n'est pas disponible pour le moment.\n");
      continue;
    }
    if (screen_offers(screen, b.branch)) {
      action.kind = host::ScreenAction::Branch;
      action.name = b.branch;
      return action;
    }
    std::fprintf(out_, "Commande inconnue : %s (tapez ? pour l'aide)\n", line.c_str());
  }
}

}  // namespace cli
