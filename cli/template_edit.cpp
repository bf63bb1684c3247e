/*
 * Runs the template editor on the terminal: it refuses without a terminal, opens a session with
 * `TemplateEditorView` as its screen handler, finds the stored template when a code is given, and
 * runs the VNTEMAIL module's editor program. The template's JSON form is compared before and after
 * the run to report whether anything was saved.
 */
#include "cli/template_edit.h"

#include <cstdio>

#include "cli/printable.h"
#include "cli/template_editor_view.h"
#include "cli/templates_json.h"
#include "host/runtime/calls.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

namespace st = host::storage;

// The stored template of `code`, typed in any case; nullopt when there is none.
std::optional<st::Record> stored_template(host::Host& host, const std::string& code) {
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  // Tried first as typed, then in upper case: "abc" finds a template stored as "ABC".
  if (auto r = table.read(code)) return *r;
  if (auto r = table.read(host::text::upper(code))) return *r;
  return std::nullopt;
}

std::string as_text(const std::optional<st::Record>& record) {
  // A missing record gives an empty text, so any template that exists after a creation compares as
  // changed.
  return record ? template_to_json(*record).dump() : std::string();
}

}  // namespace

int edit_template(const GlobalOptions& global, const std::string& code, bool training) {
  const bool creating = code.empty();
  // An editor waits for its user: without a terminal it would close at once, having done nothing.
  if (!host::TerminalDialogs::input_is_terminal()) {
    std::fprintf(stderr,
                 "Erreur : l'éditeur de modèles a besoin d'un terminal, et l'entrée standard n'en est pas un. "
                 "Aucun modèle n'a été modifié.\n"
                 "Sans terminal : vntemail templates export CODE --output FICHIER, puis vntemail templates "
                 "import --replace FICHIER.\n");
    return 1;
  }
  TemplateEditorView view(host::TerminalDialogs::Options{});
  Session session(global, &view);
  return session.guarded([&]() -> int {
    host::Host& host = session.host();
    std::optional<st::Record> before;
    std::string program = training ? "GES_FORM" : "GESTION";
    if (!creating) {
      before = stored_template(host, code);
      if (!before) {
        std::fprintf(stderr, "Erreur : aucun modèle n'a le code « %s ». Pour en créer un : vntemail templates new\n",
                     code.c_str());
        return 1;
      }
      // For an existing template the stored TYPE decides the program, whatever `training` says:
      // "A" opens GES_FORM.
      program = before->get("TYPE") == "A" ? "GES_FORM" : "GESTION";
    }
    // `ident` goes to the module by pointer; afterwards it holds the code of the saved template,
    // or stays empty when none was saved.
    Chaine ident(creating ? std::string() : before->get("CODE")), mode(creating ? "cVMCA" : "mVMCA"), request;
    EvtParamRef evt{&ident, &mode, &request};
    host::run_module(host, nullptr, "VNTEMAIL", program, &evt);
    std::optional<st::Record> after = ident.str().empty() ? std::nullopt : stored_template(host, ident.str());
    // Comparing the JSON dumps detects changes to any field, the message joined over its three
    // slices.
    if (after && as_text(after) != as_text(before)) {
      std::printf("Modèle %s enregistré.\n", printable(after->get("CODE")).c_str());
    } else {
      std::printf("Aucun modèle %s.\n", creating ? "créé" : "modifié");
    }
    return 0;
  });
}

}  // namespace cli
