// `vntemail transform`: fills a model for each record of a table of the data folder.
#include <fmt/format.h>

#include "cli/command.h"
#include "cli/progress_line.h"
#include "host/runtime/calls.h"
#include "host/runtime/expr/expression.h"
#include "host/runtime/terminal_dialogs.h"

namespace cli {

namespace {

struct TransformOptions {
  std::string model;
  std::string result;
  std::string base = "GESCOM";
  std::string table;
  std::string filter;
};

// Exit statuses beyond the program's own outcomes (0, 1, 5).
constexpr int kExitBadArgument = 2;    // table, filter or result name refused before the run
constexpr int kExitWriteFailed = 3;    // a result file could not be written
constexpr int kExitBadExpression = 4;  // a token or the filter did not evaluate

// The transformer is a batch program: its messages (a bad token, an unwritable file) go to
// standard error and are counted, so that the exit status tells of them.
class TransformDialogs : public host::TerminalDialogs {
 public:
  TransformDialogs() : host::TerminalDialogs({input_is_terminal(), false, false}, stderr) {}
  void message(std::string_view title, std::string_view text, int type) override {
    ++messages;
    host::TerminalDialogs::message(title, text, type);
  }
  int messages = 0;
};

// The reason an argument is refused before anything is written; "" when all read.
std::string check_arguments(host::Host& host, const TransformOptions& o) {
  if (!host.data().find_table(o.base, o.table)) return fmt::format("table inconnue : {}.{}", o.base, o.table);
  if (!o.filter.empty()) {
    auto parsed = host::expr::Expression::parse(o.filter);
    if (!parsed) return fmt::format("le filtre « {} » ne se lit pas : {}", o.filter, parsed.error().text());
  }
  // A result name with a quote is an expression; one that does not read would become a file
  // name with quotes in it.
  if (o.result.find('"') != std::string::npos) {
    auto parsed = host::expr::Expression::parse(o.result);
    if (!parsed) return fmt::format("le nom du résultat « {} » ne se lit pas : {}", o.result, parsed.error().text());
  }
  return {};
}

int transform(host::Host& host, TransformDialogs& dialogs, const TransformOptions& o) {
  if (std::string refused = check_arguments(host, o); !refused.empty()) {
    std::fprintf(stderr, "Erreur : %s\nAucun fichier écrit.\n", refused.c_str());
    return kExitBadArgument;
  }
  Entier P_ERREUR;
  Chaine P_FICHIER(o.model), P_FICHIER_RESULTAT(o.result), P_BASE(o.base), P_TABLE(o.table), P_FILTRE(o.filter);
  EvtParamRef evt{&P_ERREUR, &P_FICHIER, &P_FICHIER_RESULTAT, &P_BASE, &P_TABLE, &P_FILTRE};
  ProgressLine progress("fiches");
  host.walk_progress = [&](long done, long total) { progress.update(done, total); };
  std::size_t log_before = host.log_entries().size();
  int code = host::run_module(host, nullptr, "VNTEMAIL", "TRANSFORMER", &evt);
  host.walk_progress = nullptr;
  progress.finish();
  long outcome = code != 0 ? code : P_ERREUR.entier();
  // The first failure the run logged (a filter or a token that does not evaluate, a table
  // that cannot be read) is its reason when the outcome does not already tell it.
  std::string logged;
  for (std::size_t i = log_before; i < host.log_entries().size(); ++i)
    if (host.log_entries()[i].level == "erreur") {
      logged = host.log_entries()[i].text;
      break;
    }
  switch (outcome) {
    case 0:
      break;
    case 1:
      std::fprintf(stderr, "Erreur : aucun modèle : le fichier %s est absent ou illisible.\n", o.model.c_str());
      return 1;
    case 5:
      std::fprintf(stderr, "Erreur : une balise du modèle n'est pas fermée : le résultat est incomplet.\n");
      return 5;
    case 6:
      std::fprintf(stderr,
                   "Erreur : un nom de résultat est refusé (il sort du dossier du modèle ou contient un caractère "
                   "nul) ; ce fichier n'est pas écrit.\n");
      return 6;
    default:
      std::fprintf(stderr, "Erreur : un fichier résultat n'a pas pu être écrit%s%s.\n", logged.empty() ? "" : " : ",
                   logged.c_str());
      return kExitWriteFailed;
  }
  if (!logged.empty() || dialogs.messages > 0) {
    std::fprintf(stderr, "Erreur : %s\n",
                 logged.empty() ? "une expression du modèle est invalide ; « [# ERREUR #] » marque sa place dans le résultat."
                                : logged.c_str());
    return kExitBadExpression;
  }
  std::fprintf(stdout, "Transformation terminée.\n");
  return 0;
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
  cmd->footer("Codes de sortie : 0 terminé, 1 modèle absent ou illisible, 2 table, filtre ou nom de résultat\n"
              "refusé (rien n'est écrit), 3 un fichier résultat non écrit, 4 une expression invalide\n"
              "(« [# ERREUR #] » à sa place), 5 balise non fermée, 6 un nom de résultat refusé (hors du dossier).\n"
              "La raison est écrite sur la sortie d'erreur.");
  cmd->callback([&context, o] {
    TransformDialogs dialogs;
    Session session(context.global, &dialogs);
    context.exit_status = session.guarded([&] { return transform(session.host(), dialogs, *o); });
  });
}

}  // namespace cli
