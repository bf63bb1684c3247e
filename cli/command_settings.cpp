// `vntemail settings`: the current user's mail settings record.
#include "cli/command.h"

namespace cli {

void add_settings_command(CLI::App& app, Context& context) {
  (void)app;
  (void)context;
}

}  // namespace cli
