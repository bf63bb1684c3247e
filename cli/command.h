// The subcommands of `vntemail`: each file adds one to the application and
// runs it from the subcommand's callback.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/session.h"

namespace cli {

/// What every subcommand shares: the global options and the exit status it leaves.
struct Context {
  GlobalOptions global;
  int exit_status = 0;
};

/// Exit status for a method error code: 0 for success, the code itself when it fits
/// in 1..125 (scripts test it), 1 otherwise.
int exit_status_of(int code);

void add_call_commands(CLI::App& app, Context& context);       // call, run
void add_init_command(CLI::App& app, Context& context);        // init [--demo]
void add_templates_command(CLI::App& app, Context& context);   // templates list|show|export|import
void add_transform_command(CLI::App& app, Context& context);   // transform
void add_send_command(CLI::App& app, Context& context);        // send
void add_settings_command(CLI::App& app, Context& context);    // settings
void add_journal_command(CLI::App& app, Context& context);     // journal
void add_demo_command(CLI::App& app, Context& context);        // demo
void add_efacture_command(CLI::App& app, Context& context);    // efacture, efacture status
void add_ui_command(CLI::App& app, Context& context);          // ui
void add_company_command(CLI::App& app, Context& context);     // company

/// `efacture status [IDENT]`: the platform's current status of each submitted invoice (of one
/// invoice when `ident` is given), written into the e-invoice journal and printed. Returns 0, or
/// 1 when the platform cannot be asked or, for one invoice, when it was never submitted.
int efacture_status(Context& context, const std::string& ident, bool json = false);
/// `efacture encaissee IDENT [--date] [--montant]`: the 212 status sent and recorded; 1 when refused.
int efacture_cashed(Context& context, const std::string& ident, const std::string& date, const std::string& amount);

/// Adds `efacture annuaire SIREN|IDENT-CLIENT` (the directory's answer, printed and kept) under
/// the `efacture` command and returns it.
CLI::App* add_efacture_directory_command(CLI::App& efacture, Context& context);

}  // namespace cli
