// The send dialogs on a terminal: each screen drawn from its definition (screens/), its
// fields as a person reads them, its buttons as short commands, and the host's questions
// and pickers.
#pragma once

#include <cstdio>
#include <string>

#include "host/runtime/screen_definition.h"
#include "host/runtime/terminal_dialogs.h"

namespace cli {

class SendDialogs : public host::TerminalDialogs {
 public:
  struct Options {
    bool assume_yes = false;  // press the send button at once and answer "Oui" until the screen closes
    bool colour = false;      // ANSI colours
  };
  explicit SendDialogs(Options options, std::FILE* out = stdout, std::FILE* in = stdin);

  std::string question(std::string_view title, std::string_view text, int icon,
                       const std::vector<host::Choice>& choices) override;
  /// Shows the screen from its definition and reads one command. A screen without a
  /// definition is left to the plain terminal dialogs. Never fails: an unknown or refused
  /// command is said and read again; closed input closes the screen.
  host::ScreenAction next_action(const host::ScreenModel& screen) override;

 private:
  void show_screen(const host::ScreenModel& screen, const host::ScreenDefinition& definition);
  void show_help(const host::ScreenModel& screen, const host::ScreenDefinition& definition);
  std::string paint(std::string_view text, const char* code) const;

  Options options_;
  std::FILE* out_;
  bool validated_ = false;  // --yes: the send button was pressed
  bool closing_ = false;    // the screen is being closed: questions take their default
  std::string after_set_;   // branch to press after the value just typed (the control's on_change)
};

}  // namespace cli
