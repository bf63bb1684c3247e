// The template editors (GESTION, GES_FORM) on a terminal: the form read as a person reads
// it (recipients by role name, the variables as a numbered list) and short French commands
// turned into the editor's own screen actions. Other screens (the add-variable wizard)
// keep the generic terminal rendering.
#pragma once

#include <deque>
#include <string>

#include "host/runtime/terminal_dialogs.h"

namespace cli {

class TemplateEditorView : public host::TerminalDialogs {
 public:
  using host::TerminalDialogs::TerminalDialogs;

  /// The editor's form and the next command; the generic rendering for other screens.
  host::ScreenAction next_action(const host::ScreenModel& screen) override;

 private:
  /// Shows the form of the editor.
  void show_form(const host::ScreenModel& screen);
  /// Turns one typed command into screen actions (queued); false when it is not understood.
  bool understand(const host::ScreenModel& screen, const std::string& line);

  std::deque<host::ScreenAction> pending_;  // actions of a command not yet handed over
};

}  // namespace cli
