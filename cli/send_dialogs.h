// The send dialog on a terminal: the message's fields as a person reads them,
// the buttons as short commands, and the host's questions and pickers.
#pragma once

#include <cstdio>
#include <string>

#include "host/runtime/terminal_dialogs.h"

namespace cli {

class SendDialogs : public host::TerminalDialogs {
 public:
  struct Options {
    bool assume_yes = false;  // press "Envoyer" at once and answer "Oui" until the screen closes
    bool colour = false;      // ANSI colours
  };
  explicit SendDialogs(Options options, std::FILE* out = stdout, std::FILE* in = stdin);

  std::string question(std::string_view title, std::string_view text, int icon,
                       const std::vector<host::Choice>& choices) override;
  host::ScreenAction next_action(const host::ScreenModel& screen) override;

 private:
  void show_screen(const host::ScreenModel& screen);
  void show_help(const host::ScreenModel& screen);
  std::string paint(std::string_view text, const char* code) const;

  Options options_;
  std::FILE* out_;
  bool validated_ = false;  // --yes: "Envoyer" was pressed
  bool closing_ = false;    // the screen is being closed: questions take their default
};

}  // namespace cli
