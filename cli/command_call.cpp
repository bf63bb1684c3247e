// `vntemail call` and `vntemail run`: any procedure or program by name, with
// parameters by reference printed back afterwards.
#include <cstdio>

#include "cli/call_args.h"
#include "cli/command.h"
#include "host/runtime/calls.h"

namespace cli {

int exit_status_of(int code) { return code == 0 ? 0 : (code > 0 && code <= 125 ? code : 1); }

namespace {

struct CallOptions {
  std::string module, program, procedure;
  bool json = false;
};

int run_call(Context& context, const CallOptions& o, const std::vector<std::string>& args, bool procedure) {
  Session session(context.global);
  auto params = make_arguments(args);
  std::vector<Donnee*> refs;
  for (auto& p : params) refs.push_back(p.get());
  return session.guarded([&]() -> int {
    auto evt = make_event(refs);
    int code = procedure
                   ? host::call_procedure(session.host(), nullptr, "*", o.module, o.program, o.procedure, evt.get())
                   : host::run_module(session.host(), nullptr, o.module, o.program, evt.get());
    std::fputs(format_outcome(code, params, o.json).c_str(), stdout);
    return exit_status_of(code);
  });
}

}  // namespace

void add_call_commands(CLI::App& app, Context& context) {
  auto o = std::make_shared<CallOptions>();
  auto* call = app.add_subcommand("call", "Appelle une procédure : MODULE PROGRAMME PROCEDURE [ARG...]");
  call->add_option("module", o->module, "Module (VNTEMAIL, ou un composant comme SYSMAIL)")->required();
  call->add_option("program", o->program, "Programme (INTERFACE...)")->required();
  call->add_option("procedure", o->procedure, "Procédure")->required();
  // The parameters are taken as they stand: an option would read "[X]" as a list.
  call->allow_extras();
  call->footer("Paramètres par référence après la procédure : texte, int:N, dec:N, text:... pour un texte\n"
               "qui commence comme un nombre. Affiche le code d'erreur puis chaque paramètre après l'appel ;\n"
               "le code de sortie est le code d'erreur de la procédure.");
  call->add_flag("--json", o->json, "Résultat en JSON");
  call->callback([&context, o, call] { context.exit_status = run_call(context, *o, call->remaining(), true); });

  auto* run = app.add_subcommand("run", "Exécute un programme jusqu'à sa fin : MODULE PROGRAMME [ARG...]");
  run->add_option("module", o->module, "Module")->required();
  run->add_option("program", o->program, "Programme")->required();
  run->allow_extras();
  run->footer("Paramètres par référence après le programme : texte, int:N, dec:N");
  run->add_flag("--json", o->json, "Résultat en JSON");
  run->callback([&context, o, run] { context.exit_status = run_call(context, *o, run->remaining(), false); });
}

}  // namespace cli
