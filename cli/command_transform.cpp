// `vntemail transform`: fills a model for each record of a table of the data folder.
#include <fmt/format.h>

#include "cli/command.h"
#include "cli/progress_line.h"
#include "host/runtime/calls.h"

namespace cli {

namespace {

struct TransformOptions {
  std::string model;
  std::string result;
  std::string base = "GESCOM";
  std::string table;
  std::string filter;
};

std::string outcome_text(long code) {
  switch (code) {
    case 0: return "Transformation terminée.";
    case 1: return "Aucun modèle : le fichier est absent ou illisible.";
    case 5: return "Une balise du modèle n'est pas fermée : le résultat est incomplet.";
    default: return "Un fichier résultat n'a pas pu être écrit (voir le journal des erreurs).";
  }
}

int transform(host::Host& host, const TransformOptions& o) {
  Entier P_ERREUR;
  Chaine P_FICHIER(o.model), P_FICHIER_RESULTAT(o.result), P_BASE(o.base), P_TABLE(o.table), P_FILTRE(o.filter);
  EvtParamRef evt{&P_ERREUR, &P_FICHIER, &P_FICHIER_RESULTAT, &P_BASE, &P_TABLE, &P_FILTRE};
  ProgressLine progress("fiches");
  host.walk_progress = [&](long done, long total) { progress.update(done, total); };
  int code = host::run_module(host, nullptr, "VNTEMAIL", "TRANSFORMER", &evt);
  host.walk_progress = nullptr;
  progress.finish();
  long outcome = code != 0 ? code : P_ERREUR.entier();
  std::fprintf(outcome == 0 ? stdout : stderr, "%s%s\n", outcome == 0 ? "" : "Erreur : ", outcome_text(outcome).c_str());
  return exit_status_of(static_cast<int>(outcome));
}

}  // namespace

void add_transform_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<TransformOptions>();
  auto* cmd = app.add_subcommand("transform", "Remplit un modèle HTML ou texte pour chaque fiche d'une table");
  cmd->add_option("model", o->model, "Fichier modèle ; ses jetons [#expression#] sont remplacés")->required();
  cmd->add_option("--table,-t", o->table, "Table parcourue (VNTEFAC, VNTCLI...)")->required();
  cmd->add_option("--base,-b", o->base, "Base de la table")->capture_default_str();
  cmd->add_option("--result,-r", o->result,
                  "Nom du fichier résultat, ou expression qui le donne pour chaque fiche "
                  "(défaut : le modèle suivi de .TR1, .TR2...)");
  cmd->add_option("--filter,-f", o->filter, "Expression qu'une fiche doit vérifier (défaut : toutes)");
  cmd->footer("Codes de sortie : 0 terminé, 1 modèle absent ou illisible, 5 balise non fermée,\n"
              "autre : un fichier résultat non écrit.");
  cmd->callback([&context, o] {
    Session session(context.global);
    context.exit_status = session.guarded([&] { return transform(session.host(), *o); });
  });
}

}  // namespace cli
