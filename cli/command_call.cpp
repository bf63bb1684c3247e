// `vntemail call` and `vntemail run`: any procedure or program by name, with
// parameters by reference printed back afterwards.
#include <cstdio>

#include "cli/call_args.h"
#include "cli/command.h"
#include "host/runtime/calls.h"
#include "host/runtime/terminal_dialogs.h"
#include "host/runtime/text/utf8.h"

namespace cli {

int exit_status_of(int code) { return code == 0 ? 0 : (code > 0 && code <= 125 ? code : 1); }

namespace {

struct CallOptions {
  std::string module, program, procedure;
  bool json = false;
};

// The French text of a non-zero code: the mail component's own text for a mail call, else
// the last failure the call logged, else the bare code.
std::string failure_text(host::Host& host, const CallOptions& o, bool procedure, int code, std::size_t log_before) {
  namespace text = host::text;
  bool mail = text::iequals(o.module, "SYSMAIL") || text::iequals(procedure ? o.procedure : o.program, "ENVOI_MAIL");
  if (mail) {
    Chaine message;
    Entier error(code);
    EvtParamRef evt{&message, &error};
    if (host::call_procedure(host, nullptr, "*", "SYSMAIL", "INTERFACE", "TEXTE_ERREUR", &evt) == 0 &&
        !message.texte().empty())
      return message.texte();
  }
  const auto& entries = host.log_entries();
  for (std::size_t i = entries.size(); i > log_before; --i)
    if (entries[i - 1].level == "erreur") return entries[i - 1].text;
  return "l'appel s'est terminé avec le code " + std::to_string(code) + ".";
}

int run_call(Context& context, const CallOptions& o, const std::vector<std::string>& args, bool procedure) {
  std::string error;
  auto params = make_arguments(args, error);
  if (!error.empty()) {
    std::fprintf(stderr, "Erreur : %s\n", error.c_str());
    return 2;
  }
  // With --json, standard output carries the answer alone: the dialogs speak on stderr.
  // Without a terminal nothing is asked: the dialogs take their defaults and say so.
  host::TerminalDialogs dialogs({host::TerminalDialogs::input_is_terminal(), false, false}, o.json ? stderr : stdout);
  Session session(context.global, &dialogs);
  std::vector<Donnee*> refs;
  for (auto& p : params) refs.push_back(p.get());
  bool answered = false;
  std::string failure;
  int status = session.guarded(
      [&]() -> int {
        host::Host& host = session.host();
        std::size_t log_before = host.log_entries().size();
        auto evt = make_event(refs);
        int code = procedure
                       ? host::call_procedure(host, nullptr, "*", o.module, o.program, o.procedure, evt.get())
                       : host::run_module(host, nullptr, o.module, o.program, evt.get());
        std::string message = code != 0 ? failure_text(host, o, procedure, code, log_before) : std::string();
        std::fflush(stderr);
        std::fputs(format_outcome(code, params, o.json, message).c_str(), stdout);
        std::fflush(stdout);
        answered = true;
        if (code != 0) std::fprintf(stderr, "Erreur (code %d) : %s\n", code, message.c_str());
        return exit_status_of(code);
      },
      &failure);
  // A host failure still answers in JSON, so that a program reading it is never left without one.
  if (!answered && o.json) std::fputs(format_outcome(status, params, true, failure).c_str(), stdout);
  return status;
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
               "le code de sortie est le code d'erreur de la procédure, 2 pour un paramètre illisible.\n"
               "Avec --json, la sortie standard ne porte que la réponse JSON ; les messages vont sur\n"
               "la sortie d'erreur. Sans terminal, aucune question n'attend : la réponse par défaut est prise.");
  call->add_flag("--json", o->json, "Résultat en JSON");
  call->callback([&context, o, call] { context.exit_status = run_call(context, *o, call->remaining(), true); });

  auto* run = app.add_subcommand("run", "Exécute un programme jusqu'à sa fin : MODULE PROGRAMME [ARG...]");
  run->add_option("module", o->module, "Module")->required();
  run->add_option("program", o->program, "Programme")->required();
  run->allow_extras();
  run->footer("Paramètres par référence après le programme : texte, int:N, dec:N. Sorties et codes\n"
              "comme pour call.");
  run->add_flag("--json", o->json, "Résultat en JSON");
  run->callback([&context, o, run] { context.exit_status = run_call(context, *o, run->remaining(), false); });
}

}  // namespace cli
