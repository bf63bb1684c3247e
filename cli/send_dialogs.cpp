#include "cli/send_dialogs.h"

#include <array>
#include <cstring>

#include "host/runtime/screen.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

struct Field {
  const char* control;  // program variable shown
  const char* label;    // what the user reads
  const char* command;  // what the user types to change it
  bool list;            // an address list: "+a" appends to it
  bool efac;            // also on the e-invoice screen
};

// The send screens show the same fields; the e-invoice screen only the recipient and the PDF.
constexpr std::array<Field, 6> kFields = {{
    {"V_DESTINATAIRE", "À", "a", true, true},
    {"V_COPIE", "Cc", "cc", true, false},
    {"V_COPIECACHEE", "Cci", "cci", true, false},
    {"V_OBJET", "Objet", "objet", false, false},
    {"V_MESSAGE", "Message", "message", false, false},
    {"VLISTEJOINT", "Pièces jointes", "", false, true},
}};

struct Button {
  const char* command;
  const char* branch;
  const char* label;
};

// The e-invoice screen: the invoice goes to the platform, to a single client address.
constexpr std::array<Button, 6> kEfacButtons = {{
    {"e", "VALID_EFAC", "Envoyer la facture à la plateforme de facturation électronique"},
    {"c", "CLIENT1", "Choisir l'adresse d'un client"},
    {"k", "CONT1", "Choisir un contact du client"},
    {"w", "EFAC_BOUT", "Ouvrir la page web de la facturation électronique"},
    {"v", "BCONSULT", "Ouvrir le PDF"},
    {"q", "", "Fermer sans envoyer"},
}};

bool is_efac(const host::ScreenModel& screen) { return screen.screen == "SENDEFAC"; }

constexpr std::array<Button, 14> kButtons = {{
    {"e", "VALIDER", "Envoyer le message"},
    {"c", "CLIENT1", "Ajouter l'adresse d'un client (À ; CLIENT2 en Cc, CLIENT3 en Cci)"},
    {"k", "CONT1", "Ajouter un contact du client (À ; CONT2, CONT3)"},
    {"kf", "CONTF1", "Ajouter un contact du fournisseur (À ; CONTF2, CONTF3)"},
    {"f", "FOUR1", "Ajouter l'adresse d'un fournisseur (À ; FOUR2, FOUR3)"},
    {"r", "REPR1", "Ajouter un représentant (À ; REPR2, REPR3)"},
    {"ap", "APPOR1", "Ajouter un apporteur (À ; APPOR2, APPOR3)"},
    {"ach", "ACHETEUR1", "Ajouter un acheteur (À ; ACHETEUR2, ACHETEUR3)"},
    {"dem", "DEMANDEUR1", "Ajouter un demandeur (À ; DEMANDEUR2, DEMANDEUR3)"},
    {"an", "ANIM1", "Ajouter un animateur (À ; ANIM2, ANIM3)"},
    {"j", "BADD_JOINT", "Joindre un fichier"},
    {"jr", "BINIT_JOINT", "Retirer les fichiers ajoutés"},
    {"v", "BCONSULT", "Ouvrir le PDF"},
    {"q", "", "Fermer sans envoyer"},
}};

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

bool allowed(const host::ScreenModel& screen, const std::string& name) { return screen.state(name).allowed; }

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

void SendDialogs::show_screen(const host::ScreenModel& screen) {
  std::string title = is_efac(screen) ? "── Envoi de la facture électronique (" + screen.screen + ") ──"
                                      : "── Envoi par e-mail (" + screen.screen + ") ──";
  std::fprintf(out_, "\n%s\n", paint(title, "1;36").c_str());
  for (const Field& f : kFields) {
    if (is_efac(screen) && !f.efac) continue;
    std::optional<std::string> value = screen.value_of ? screen.value_of(f.control) : std::nullopt;
    if (!value) continue;
    std::string shown = *value;
    if (std::strcmp(f.control, "VLISTEJOINT") == 0) {
      for (char& c : shown)
        if (c == '\r') c = ' ';
      std::string joined;
      for (char c : shown) joined += c == '\n' ? std::string(", ") : std::string(1, c);
      shown = joined;
    }
    if (std::strcmp(f.control, "V_MESSAGE") == 0) shown = host::with_line_breaks(shown);
    std::string label = std::string(f.label) + std::string(16 - host::text::length(f.label), ' ');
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

void SendDialogs::show_help(const host::ScreenModel& screen) {
  std::fprintf(out_, "%s\n", paint("Commandes :", "1").c_str());
  auto list = [&](const auto& buttons) {
    for (const Button& b : buttons) {
      if (!screen_offers(screen, b.branch) || (*b.branch && !allowed(screen, b.branch))) continue;
      std::fprintf(out_, "  %-5s %s\n", b.command, b.label);
    }
  };
  if (is_efac(screen)) {
    list(kEfacButtons);
    std::fprintf(out_, "  a= ADRESSE      remplacer l'adresse du destinataire (une seule)\n");
    return;
  }
  list(kButtons);
  std::fprintf(out_,
               "  +a ADRESSE      ajouter une adresse au champ À (+cc, +cci de même)\n"
               "  a= LISTE        remplacer le champ À (cc=, cci=, objet=, message=)\n"
               "  NOM_DE_BRANCHE  appuyer sur un bouton par son nom (CLIENT2, CORR_ADMAIL...)\n");
}

host::ScreenAction SendDialogs::next_action(const host::ScreenModel& screen) {
  host::ScreenAction action;
  if (options_.assume_yes) {
    show_screen(screen);
    if (!validated_) {
      validated_ = true;
      std::fprintf(out_, "%s\n", paint("(envoi automatique)", "2").c_str());
      action.kind = host::ScreenAction::Branch;
      action.name = is_efac(screen) ? "VALID_EFAC" : "VALIDER";
      return action;
    }
    closing_ = true;
    return action;  // Close
  }
  if (!can_answer()) {
    show_screen(screen);
    notice("(pas de réponse possible : fenêtre fermée sans envoi ; --yes envoie sans rien demander)");
    closing_ = true;
    return action;  // Close
  }
  for (;;) {
    show_screen(screen);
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
      show_help(screen);
      continue;
    }
    if (line == "q") {
      // The dialog's own ABANDON asks its question: "Non" keeps the dialog open.
      action.kind = host::ScreenAction::Branch;
      action.name = "ABANDON";
      return action;
    }
    // "+a addr": appended to a list; "a= list": replaced.
    for (const Field& f : kFields) {
      if (!*f.command || (is_efac(screen) && !f.efac)) continue;
      std::string plus = std::string("+") + f.command + " ";
      std::string set = std::string(f.command) + "=";
      if (f.list && line.rfind(plus, 0) == 0) {
        std::string current = screen.value_of ? screen.value_of(f.control).value_or("") : "";
        std::string added = trim(line.substr(plus.size()));
        action.kind = host::ScreenAction::Set;
        action.name = f.control;
        action.value = current.empty() ? added : current + (current.back() == ';' ? "" : ";") + added;
        return action;
      }
      if (line.rfind(set, 0) == 0) {
        action.kind = host::ScreenAction::Set;
        action.name = f.control;
        action.value = trim(line.substr(set.size()));
        return action;
      }
    }
    std::string branch = host::text::upper(line);
    if (is_efac(screen)) {
      for (const Button& b : kEfacButtons)
        if (line == b.command && *b.branch) branch = b.branch;
    } else {
      for (const Button& b : kButtons)
        if (line == b.command && *b.branch) branch = b.branch;
    }
    if (screen_offers(screen, branch) && !allowed(screen, branch)) {
      std::fprintf(out_, "Ce bouton n'est pas disponible pour le moment.\n");
      continue;
    }
    if (screen_offers(screen, branch)) {
      action.kind = host::ScreenAction::Branch;
      action.name = branch;
      return action;
    }
    std::fprintf(out_, "Commande inconnue : %s (tapez ? pour l'aide)\n", line.c_str());
  }
}

}  // namespace cli
