// `vntemail templates list|show|preview|export|import`: the mail templates as a table,
// one in full, what one would fill for a document, and as JSON for backup and transfer.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/module_calls.h"
#include "cli/printable.h"
#include "cli/template_edit.h"
#include "cli/templates_json.h"
#include "host/components/file_io.h"
#include "host/components/training_documents.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace st = host::storage;

namespace {

// One struct serves every subcommand, each reading only its own fields; the options are parsed
// into it before the chosen callback runs.
struct TemplatesOptions {
  std::string code;                // show, preview
  std::string component;           // preview: the document's component
  std::string ident;               // preview: the document's identifier
  std::string file;                // import ("-" = standard input)
  std::vector<std::string> codes;  // export: the templates named (all when none)
  std::string output;              // export --output ("" or "-" = standard output)
  bool replace = false;            // import: replace templates already present
  bool training = false;           // new: a training template
};

void fail_on(const st::Error& e) { leverException("table", e.message, e.detail); }

// Reads every record of the GESCOM VNTEMAIL table in cursor order. first() and next() each give a
// result holding true while a record is positioned and false at the end; an empty table gives an
// empty vector and a storage error goes to fail_on.
std::vector<st::Record> all_templates(host::Host& host) {
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  auto cursor = table.select();
  if (!cursor) fail_on(cursor.error());
  std::vector<st::Record> out;
  for (auto more = cursor->first(); ; more = cursor->next()) {
    if (!more) fail_on(more.error());
    if (!*more) break;
    out.push_back(cursor->record());
  }
  return out;
}

// Pads or cuts to `width` characters, for the columns of the list; stored text is escaped.
std::string column(const std::string& stored, std::size_t width) {
  // Widths count characters, not bytes, so accented text lines up, and they apply after escaping.
  // A longer text keeps width - 1 characters from position 1 and ends with an ellipsis:
  // "FACTURES1" in width 8 becomes "FACTURE…", still 8 wide. A shorter one is padded with spaces.
  const std::string s = printable(stored);
  std::size_t n = host::text::length(s);
  if (n > width) return host::text::substring(s, 1, static_cast<long>(width) - 1) + "…";
  return s + std::string(width - n, ' ');
}

int list(host::Host& host) {
  auto records = all_templates(host);
  // The code column is as wide as the longest code: a code is what the user types next.
  std::size_t code_width = 10;
  for (const st::Record& r : records) code_width = std::max(code_width, host::text::length(printable(r.get("CODE"))));
  fmt::print("{} {} {} {}\n", column("CODE", code_width), column("DÉSIGNATION", 44), column("DEST", 8), "OBJET");
  for (const st::Record& r : records)
    fmt::print("{} {} {} {}\n", column(r.get("CODE"), code_width), column(r.get("DESIG"), 44),
               column(r.get("DEST"), 8), printable(r.get("OBJET_EMAIL")));
  fmt::print("{} modèle(s).\n", records.size());
  return 0;
}

// The template of code `code`, typed in any case ("vntefac" finds "VNTEFAC").
st::Result<st::Record> find_template(host::Host& host, const std::string& code) {
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  // An exact read by key comes first; only when it reports NotFound are all templates scanned for
  // a case-insensitive match, the first one winning. Any other read error is returned as it is.
  auto record = table.read(code);
  if (!record && record.error().kind == st::ErrorKind::NotFound) {
    for (st::Record& candidate : all_templates(host))
      if (host::text::iequals(candidate.get("CODE"), code)) return std::move(candidate);
  }
  return record;
}

int show(host::Host& host, const std::string& code) {
  auto record = find_template(host, code);
  if (!record) {
    std::fprintf(stderr, "Erreur : %s\n", record.error().message.c_str());
    return 1;
  }
  // Every stored text is escaped: a template may come from anywhere.
  const st::Record& stored = *record;
  auto r = [&stored](const char* field, int entry = 1) { return printable(stored.get(field, entry)); };
  fmt::print("Code          : {}\nDésignation   : {}\nType          : {}\n", r("CODE"), r("DESIG"), r("TYPE"));
  fmt::print("Destinataires : {}  {}\nCopie         : {}  {}\nCopie cachée  : {}  {}\n", r("DEST"),
             r("EMAIL_DEST"), r("DEST_COPIE"), r("EMAIL_DEST_COPIE"), r("DEST_COPIE_CACHEE"),
             r("EMAIL_DEST_CACHEE"));
  fmt::print("Objet         : {}\nMessage       :\n{}\n", r("OBJET_EMAIL"), printable_lines(template_message(stored)));
  fmt::print("Balises       :\n");
  // Tags sit in entries 1 to 10 of the repeated fields; an entry with an empty name is skipped, so
  // gaps between entries print nothing.
  for (int e = 1; e <= 10; ++e) {
    if (r("NOMTAG", e).empty()) continue;
    fmt::print("  [{}] = {}  ({})\n", r("NOMTAG", e), r("CODECHAMPTAG", e), r("LIBELTAG", e));
  }
  return 0;
}

// True when `name` reads as a file rather than a template code: the older `export FILE`.
bool looks_like_file(const std::string& name) {
  // Examples: "-", "out/modeles" and "sauvegarde.JSON" read as files, "VNTEFAC" does not. The name
  // must be longer than five characters for the suffix test, so ".json" alone is not taken as a
  // file.
  return name == "-" || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         (name.size() > 5 && host::text::iequals(name.substr(name.size() - 5), ".json"));
}

int export_to(host::Host& host, std::vector<std::string> codes, std::string output) {
  // `export FILE` as before: one argument that is no template's code and reads as a file.
  if (codes.size() == 1 && output.empty() && looks_like_file(codes[0]) && !find_template(host, codes[0])) {
    output = codes[0];
    codes.clear();
  }
  std::vector<st::Record> records;
  if (codes.empty()) {
    records = all_templates(host);
  } else {
    // Each named code is resolved before anything is written; the first unknown code returns 2, so
    // nothing is exported at all.
    for (const std::string& code : codes) {
      auto record = find_template(host, code);
      if (!record) {
        std::fprintf(stderr, "Erreur : aucun modèle n'a le code « %s »%s. Rien n'a été exporté.\n", code.c_str(),
                     looks_like_file(code) ? " (pour écrire dans un fichier : --output FICHIER)" : "");
        return 2;
      }
      records.push_back(std::move(*record));
    }
  }
  std::string text = templates_document(records).dump(2) + "\n";
  // Empty or "-" writes to stdout with no count, so the JSON can be piped; the count goes to
  // stderr only after a file write.
  if (output.empty() || output == "-") {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // Written beside, then renamed: an interrupted export never leaves half a backup.
  std::string error;
  if (!host::write_file_atomically(output, text, /*durable=*/true, error)) {
    std::fprintf(stderr, "Erreur : %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "%zu modèle(s) exporté(s) dans %s\n", records.size(), output.c_str());
  return 0;
}

// What the send dialog would fill for one document with one template; nothing is sent.
int preview(host::Host& host, const std::string& code, const std::string& component, const std::string& ident) {
  // The training send dialog fills its recipients its own way: a preview of it would mislead.
  if (host::is_training_document(host::text::upper(component))) {
    std::fprintf(stderr, "Erreur : l'aperçu vaut pour les documents de vente et d'achat, pas pour « %s ».\n",
                 component.c_str());
    return 1;
  }
  // The first three values go in; the last six are for the module to fill.
  Chaine vcode(code), vcomposant(component), vident(ident), a, cc, cci, objet, message, balises;
  // The stored code is looked up first, so a code typed in another case still works; an unknown
  // one is passed to APERCU_MODELE as typed.
  auto found = find_template(host, code);
  if (found) vcode = found->get("CODE");
  int rc = call_interface(host, "APERCU_MODELE", {&vcode, &vcomposant, &vident, &a, &cc, &cci, &objet, &message,
                                                  &balises});
  // The module's result chooses the message: 1 for no template, 2 for no document, any other
  // non-zero for a failure.
  if (rc == 1) {
    std::fprintf(stderr, "Erreur : aucun modèle n'a le code « %s ».\n", code.c_str());
    return 1;
  }
  if (rc == 2) {
    std::fprintf(stderr, "Erreur : le document « %s » du composant %s n'existe pas.\n", ident.c_str(),
                 component.c_str());
    return 1;
  }
  if (rc != 0) {
    std::fprintf(stderr, "Erreur : l'aperçu du modèle %s n'a pas pu être calculé (code %d).\n", code.c_str(), rc);
    return 1;
  }
  fmt::print("À            : {}\nCc           : {}\nCci          : {}\nObjet        : {}\nMessage      :\n{}\n",
             printable(a.str()), printable(cc.str()), printable(cci.str()), printable(objet.str()),
             printable_lines(message.str()));
  if (balises.estVide()) {
    fmt::print("Toutes les balises ont une valeur pour ce document.\n");
  } else {
    fmt::print("Balises sans valeur pour ce document :\n");
    std::string lines = balises.str();
    // balises holds one tag per line; each line, including a last one without a newline, is
    // escaped and printed indented.
    for (std::size_t start = 0; start <= lines.size();) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      fmt::print("  {}\n", printable(lines.substr(start, end - start)));
      start = end + 1;
    }
  }
  fmt::print("(aperçu : rien n'a été envoyé)\n");
  return 0;
}

// The whole input is read and checked before the table is written: invalid JSON, or a document
// templates_from_document refuses, returns 2 with nothing written.
int import_from(host::Host& host, const std::string& file, bool replace) {
  std::stringstream text;
  if (file == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "Erreur : fichier illisible : %s\n", file.c_str());
      return 1;
    }
    text << in.rdbuf();
  }
  // With exceptions turned off the parser returns a discarded value on bad input instead of
  // throwing.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (document.is_discarded()) {
    std::fprintf(stderr, "Erreur : %s n'est pas un fichier JSON valide.\n", file.c_str());
    return 2;
  }
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  auto records = templates_from_document(document, table.new_record());
  if (!records) {
    std::fprintf(stderr, "Erreur : %s\nAucun modèle importé.\n", records.error().message.c_str());
    return 2;
  }
  // Every template commits together: a failure halfway leaves the table as it was.
  auto transaction = host.data().database().begin();
  if (!transaction) fail_on(transaction.error());
  int added = 0, replaced = 0, kept = 0;
  // Per template: present without --replace counts as kept and is skipped; present with --replace
  // is updated; NotFound is inserted; any other read error becomes the write status, so it stops
  // the import like a failed write.
  for (const st::Record& r : *records) {
    auto existing = table.read(r.key());
    st::Status written;
    if (existing) {
      if (!replace) {
        ++kept;
        continue;
      }
      written = table.update(r);
      ++replaced;
    } else if (existing.error().kind == st::ErrorKind::NotFound) {
      written = table.insert(r);
      ++added;
    } else {
      written = existing.error();
    }
    if (!written) {
      std::fprintf(stderr, "Erreur : modèle %s : %s\nAucun modèle importé.\n", r.key().c_str(),
                   written.error().message.c_str());
      return 2;
    }
  }
  if (st::Status s = transaction->commit(); !s) fail_on(s.error());
  // For example "2 modèle(s) ajouté(s), 0 remplacé(s), 1 déjà présent(s)…" with the --replace
  // hint, which is added only when something was kept and --replace was not given.
  fmt::print("{} modèle(s) ajouté(s), {} remplacé(s), {} déjà présent(s) laissé(s) tel(s) quel(s){}.\n", added,
             replaced, kept, kept && !replace ? " (--replace pour les remplacer)" : "");
  return 0;
}

}  // namespace

// Exactly one subcommand is required. run_with opens a Session with the given data access only
// when a callback runs and stores the body's result as the exit status; read and run fix the
// access. edit and new go through edit_template instead, with no Session opened here.
void add_templates_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<TemplatesOptions>();
  auto* templates =
      app.add_subcommand("templates", "Modèles de mail : liste, détail, aperçu, édition, export et import JSON");
  templates->require_subcommand(1);
  auto run_with = [&context](DataAccess access, auto body) {
    Session session(context.global, nullptr, access);
    context.exit_status = session.guarded([&] { return body(session.host()); });
  };
  // What only reads the templates works on a read-only data folder too.
  auto read = [run_with](auto body) { run_with(DataAccess::ReadOnly, body); };
  auto run = [run_with](auto body) { run_with(DataAccess::ReadWrite, body); };
  // list, show, preview and export open the data read-only; only import opens it read-write.
  templates->add_subcommand("list", "Liste les modèles")->callback([read] { read([](host::Host& h) { return list(h); }); });
  auto* show_cmd = templates->add_subcommand("show", "Affiche un modèle en entier");
  show_cmd->add_option("code", o->code, "Code du modèle (VNTEFAC...)")->required();
  show_cmd->callback([read, o] { read([&](host::Host& h) { return show(h, o->code); }); });
  auto* preview_cmd = templates->add_subcommand(
      "preview", "Montre ce que la fenêtre d'envoi remplirait pour un document, sans rien envoyer");
  preview_cmd->add_option("code", o->code, "Code du modèle (VNTEFAC...)")->required();
  preview_cmd->add_option("component", o->component, "Composant du document (VNTEFAC...)")->required();
  preview_cmd->add_option("ident", o->ident, "Identifiant du document")->required();
  preview_cmd->callback([read, o] { read([&](host::Host& h) { return preview(h, o->code, o->component, o->ident); }); });
  auto* edit_cmd = templates->add_subcommand("edit", "Modifie un modèle dans l'éditeur (au terminal)");
  edit_cmd->add_option("code", o->code, "Code du modèle (VNTEFAC...)")->required();
  // edit passes the typed code; new passes an empty code and the --formation flag.
  edit_cmd->callback([&context, o] { context.exit_status = edit_template(context.global, o->code, false); });
  auto* new_cmd = templates->add_subcommand("new", "Crée un modèle dans l'éditeur (au terminal)");
  new_cmd->add_flag("--formation", o->training, "Modèle d'un document de formation (8 rôles de destinataires)");
  new_cmd->callback([&context, o] { context.exit_status = edit_template(context.global, "", o->training); });
  auto* export_cmd = templates->add_subcommand("export", "Exporte en JSON les modèles nommés, ou tous");
  export_cmd->add_option("codes", o->codes, "Codes des modèles à exporter (défaut : tous)");
  export_cmd->add_option("--output,-o", o->output, "Fichier JSON (défaut : la sortie standard)");
  export_cmd->callback([read, o] { read([&](host::Host& h) { return export_to(h, o->codes, o->output); }); });
  auto* import_cmd = templates->add_subcommand("import", "Importe des modèles d'un export JSON");
  import_cmd->add_option("file", o->file, "Fichier JSON (- pour l'entrée standard)")->required();
  import_cmd->add_flag("--replace", o->replace, "Remplace les modèles déjà présents (sinon ils sont gardés)");
  import_cmd->callback([run, o] { run([&](host::Host& h) { return import_from(h, o->file, o->replace); }); });
}

}  // namespace cli
