// `vntemail journal`: the messages handed to a mail server or program.
#include "cli/command.h"

namespace cli {

void add_journal_command(CLI::App& app, Context& context) {
  (void)app;
  (void)context;
}

}  // namespace cli
