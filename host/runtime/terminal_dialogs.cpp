/*
 * Implements the Dialogs interface on stdio streams: each dialog writes its text to out_ and, when
 * it needs an answer, reads one line through read_line and turns it into a choice, a path, an
 * index, a text or a screen action. can_answer gates every read, and read_line sets input_closed_
 * at end of input, so every later dialog stops reading. Instead it falls back to the default
 * choice, a cancel or a screen close, and reports that through notice on the notices stream. Text
 * that comes from stored data passes through text::printable or printable_lines before it is
 * written, and bold and dim add ANSI codes only when colour is on.
 */
#include "host/runtime/terminal_dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "host/runtime/screen.h"
#include "host/runtime/screen_rules.h"
#include "host/runtime/text/printable.h"

namespace host {

// A null notices stream falls back to out, so notice always has a stream to write to.
TerminalDialogs::TerminalDialogs(Options options, std::FILE* out, std::FILE* in, std::FILE* notices)
    : options_(options), out_(out), in_(in), notices_(notices != nullptr ? notices : out) {}

// Looks at the process's standard input, not at in_.
bool TerminalDialogs::input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

std::string TerminalDialogs::bold(std::string_view s) const {
  return options_.colour ? "\033[1m" + std::string(s) + "\033[0m" : std::string(s);
}
std::string TerminalDialogs::dim(std::string_view s) const {
  return options_.colour ? "\033[2m" + std::string(s) + "\033[0m" : std::string(s);
}

void TerminalDialogs::notice(const std::string& text) {
  // out_ is flushed first so that a prompt already written shows before the notice, even when the
  // two streams share one terminal.
  std::fflush(out_);
  std::fprintf(notices_, "%s\n", text.c_str());
  std::fflush(notices_);
}

std::optional<std::string> TerminalDialogs::read_line(bool secret) {
  if (!can_answer()) return std::nullopt;
  termios saved{};
  // Echo is hidden only when a secret is asked, in_ is a terminal and its settings could be read;
  // otherwise the line is read with echo as it is.
  bool hide = secret && isatty(fileno(in_)) && tcgetattr(fileno(in_), &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(in_), TCSANOW, &quiet);
  }
  std::string line;
  int c;
  bool got = false;
  // A '\r' is dropped, so a line ending in "\r\n" reads the same as one ending in "\n"; a last
  // line without a newline is still returned.
  while ((c = std::fgetc(in_)) != EOF) {
    got = true;
    if (c == '\n') break;
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
  if (hide) {
    // The saved settings are restored before any return, and a newline is written because the
    // Enter typed was not echoed.
    tcsetattr(fileno(in_), TCSANOW, &saved);
    std::fputs("\n", out_);
  }
  // got stays false only when end of input came before any byte; an empty line "\n" sets it and
  // returns "".
  if (!got) {
    input_closed_ = true;  // closed input: never block, never loop
    std::fputs("\n", out_);
    return std::nullopt;
  }
  return line;
}

void TerminalDialogs::message(std::string_view title, std::string_view text, int) {
  // The type argument is ignored; a title is printed only when it is non-empty.
  if (!title.empty()) std::fprintf(out_, "%s\n", bold(text::printable(title)).c_str());
  std::fprintf(out_, "%s\n", text::printable_lines(message_text(text)).c_str());
  std::fflush(out_);
}

void TerminalDialogs::progress(std::string_view text) {
  // Only the start is written: the next line printed shows that the wait is over.
  if (text.empty()) return;
  std::fprintf(out_, "%s\n", dim(std::string(text)).c_str());
  std::fflush(out_);
}

std::string TerminalDialogs::question(std::string_view title, std::string_view text, int,
                                      const std::vector<Choice>& choices) {
  message(title, text, 0);
  std::string fallback = default_value(choices);
  // With assume_yes, the choice whose value is "1" is taken; when there is none, the question is
  // asked as usual.
  if (options_.assume_yes) {
    for (const Choice& c : choices)
      if (c.value == "1") {
        std::fprintf(out_, "%s\n", dim("(réponse automatique : " + c.label + ")").c_str());
        return c.value;
      }
  }
  // The label is the last choice whose value equals the fallback, or the fallback value itself
  // when no choice has it.
  auto take_default = [&] {
    std::string label = fallback;
    for (const Choice& c : choices)
      if (c.value == fallback) label = c.label;
    notice("(pas de réponse possible : choix par défaut « " + label + " »)");
    return fallback;
  };
  if (!can_answer()) return take_default();
  for (;;) {
    for (const Choice& c : choices)
      std::fprintf(out_, "  [%s] %s%s\n", text::printable(c.value).c_str(), text::printable(c.label).c_str(),
                   c.is_default ? " (par défaut)" : "");
    std::fprintf(out_, "Votre choix : ");
    std::fflush(out_);
    auto line = read_line();
    if (!line) return take_default();
    // An empty answer takes the default silently; only a closed input also writes a notice.
    if (line->empty()) return fallback;
    for (const Choice& c : choices)
      if (*line == c.value || *line == c.label) return c.value;
    std::fprintf(out_, "Réponse non comprise.\n");
  }
}

// start and filters are ignored: the user types a path, and an empty or closed answer cancels.
std::optional<std::string> TerminalDialogs::open_file(std::string_view title, std::string_view, const FileFilters&) {
  if (!can_answer()) {
    notice("(pas de réponse possible : « " + std::string(title) + " » annulé, aucun fichier choisi)");
    return std::nullopt;
  }
  std::fprintf(out_, "%s\nChemin du fichier (vide pour annuler) : ", bold(title).c_str());
  std::fflush(out_);
  auto line = read_line();
  if (!line || line->empty()) return std::nullopt;
  return line;
}

std::optional<std::string> TerminalDialogs::save_file(std::string_view title, std::string_view suggested,
                                                      const FileFilters& filters) {
  if (!can_answer()) {
    notice("(pas de réponse possible : « " + std::string(title) + " » annulé, aucun fichier choisi)");
    return std::nullopt;
  }
  std::fprintf(out_, "%s %s\n", bold(title).c_str(), dim(message_text(suggested)).c_str());
  // The title is already printed, so open_file gets an empty one and prints only an empty title
  // line before the path prompt.
  return open_file("", "", filters);
}

std::optional<std::size_t> TerminalDialogs::choose(std::string_view title, const std::vector<std::string>& items) {
  if (!can_answer()) {
    notice("(pas de réponse possible : « " + std::string(title) + " » annulé)");
    return std::nullopt;
  }
  std::fprintf(out_, "%s\n", bold(title).c_str());
  for (std::size_t i = 0; i < items.size(); ++i) std::fprintf(out_, "  %zu. %s\n", i + 1, text::printable(items[i]).c_str());
  if (items.empty()) std::fprintf(out_, "  (aucun choix possible)\n");
  std::fprintf(out_, "Numéro (vide pour annuler) : ");
  std::fflush(out_);
  auto line = read_line();
  if (!line || line->empty()) return std::nullopt;
  // strtol reads the leading number: "2x" gives 2, a non-number gives 0 and cancels; with three
  // items, "3" returns index 2.
  long n = std::strtol(line->c_str(), nullptr, 10);
  if (n < 1 || static_cast<std::size_t>(n) > items.size()) return std::nullopt;
  return static_cast<std::size_t>(n - 1);
}

std::optional<std::string> TerminalDialogs::ask_text(std::string_view prompt, std::string_view current, bool secret) {
  if (!can_answer()) {
    notice("(pas de réponse possible : « " + std::string(prompt) + " » laissé sans réponse)");
    return std::nullopt;
  }
  // The current value is shown in brackets, but never for a secret.
  if (secret || current.empty()) {
    std::fprintf(out_, "%s : ", std::string(prompt).c_str());
  } else {
    std::fprintf(out_, "%s [%s] : ", std::string(prompt).c_str(), text::printable(current).c_str());
  }
  std::fflush(out_);
  auto line = read_line(secret);
  if (!line) return std::nullopt;
  // An empty answer keeps the current value, except for a secret, where "" is returned.
  if (line->empty() && !secret) return std::string(current);
  return line;
}

bool TerminalDialogs::refuse(const ScreenModel& screen, const ScreenAction& action) {
  // The browser draws such controls disabled or not at all; here the user is told why.
  std::optional<std::string> why = action.kind == ScreenAction::Set      ? typing_refused(screen, action.name)
                                   : action.kind == ScreenAction::Branch ? press_refused(screen, action.name)
                                                                         : std::optional<std::string>{};
  if (!why) return false;
  std::fprintf(out_, "%s\n", why->c_str());
  std::fflush(out_);
  return true;
}

ScreenAction TerminalDialogs::next_action(const ScreenModel& screen) {
  std::fprintf(out_, "\n%s\n", bold("── " + screen.screen + " ──").c_str());
  for (const auto& [name, state] : screen.controls) {
    if (!state.visible || state.shown.empty()) continue;
    std::fprintf(out_, "  %-16s %s\n", name.c_str(), text::printable_lines(with_line_breaks(state.shown)).c_str());
  }
  // List controls: their lines, numbered for LIGNE=n, the current one marked.
  for (const auto& [name, state] : screen.controls) {
    if (!state.visible || state.lines.empty()) continue;
    std::fprintf(out_, "  %s\n", name.c_str());
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
      // current_line is 1-based: with current_line 2, the line at index 1 gets the ">" mark.
      bool current = static_cast<int>(i) + 1 == state.current_line;
      std::fprintf(out_, "   %s%3zu  %s\n", current ? ">" : " ", i + 1, text::printable(state.lines[i]).c_str());
    }
  }
  ScreenAction a;
  if (!can_answer()) {
    notice("(pas de réponse possible : écran " + screen.screen + " fermé sans action)");
    return a;
  }
  std::fprintf(out_, "%s\n", dim("Action (nom d'un bouton, CHAMP=valeur, ou vide pour fermer) :").c_str());
  for (;;) {
    std::fprintf(out_, "> ");
    std::fflush(out_);
    auto line = read_line();
    // A fresh ScreenAction is returned rather than a, which may still hold the fields of a refused
    // attempt.
    if (!line || line->empty()) return ScreenAction{};
    // The split is at the first '=': "NOM=a=b" gives the name "NOM" and the value "a=b".
    auto eq = line->find('=');
    if (eq != std::string::npos) {
      a.kind = ScreenAction::Set;
      a.name = line->substr(0, eq);
      a.value = line->substr(eq + 1);
    } else {
      a.kind = ScreenAction::Branch;
      a.name = *line;
    }
    // A refused action has its reason already printed, and the prompt is shown again.
    if (!refuse(screen, a)) return a;
  }
}

}  // namespace host
