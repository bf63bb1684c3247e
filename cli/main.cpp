// vntemail: the command people and scripts run.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/error_codes.h"
#include "cli/parse_errors.h"

// Declares the global options and registers every subcommand on one Context; parsing runs the
// chosen subcommand's callback, which stores its result in context.exit_status, returned at the
// end.
int main(int argc, char** argv) {
  CLI::App app{"VNTEMAIL : envoi des documents par e-mail"};
  // Exactly one subcommand must be given; none, or an unknown word, is turned into a parse error.
  app.require_subcommand(1);
  cli::Context context;
  // When the option is absent from the command line, the environment variable supplies it.
  app.add_option("--data", context.global.data_dir,
                 "Dossier des données (variable VNTEMAIL_DATA ; défaut : ~/.local/share/vntemail)")
      ->envname("VNTEMAIL_DATA");
  app.add_option("--user", context.global.user, "Utilisateur courant (variable VNTEMAIL_USER, défaut : le nom de connexion)")
      ->envname("VNTEMAIL_USER");
  app.add_flag("--verbose,-v", context.global.verbose, "Affiche le détail technique des erreurs");
  app.footer(cli::error_codes_footer());
  app.set_version_flag("--version", std::string("vntemail ") + VNTEMAIL_VERSION, "Affiche la version");
  app.set_help_flag("--help,-h", "Affiche cette aide");

  cli::add_init_command(app, context);
  cli::add_send_command(app, context);
  cli::add_settings_command(app, context);
  cli::add_templates_command(app, context);
  cli::add_transform_command(app, context);
  cli::add_journal_command(app, context);
  cli::add_call_commands(app, context);
  cli::add_demo_command(app, context);
  cli::add_efacture_command(app, context);
  cli::add_ui_command(app, context);
  cli::add_company_command(app, context);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The help and version flags also arrive here, as parse errors carrying a success exit code.
    return cli::report_parse_error(app, e);
  }
  return context.exit_status;
}
