// `vntemail templates list|show|export|import`: the mail templates as a table,
// one in full, and as JSON for backup and transfer.
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "cli/templates_json.h"
#include "host/components/file_io.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace st = host::storage;

namespace {

struct TemplatesOptions {
  std::string code;        // show
  std::string file;        // export / import ("-" = standard output / input)
  bool replace = false;    // import: replace templates already present
};

void fail_on(const st::Error& e) { leverException("table", e.message, e.detail); }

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

// Pads or cuts to `width` characters, for the columns of the list.
std::string column(const std::string& s, std::size_t width) {
  std::size_t n = host::text::length(s);
  if (n > width) return host::text::substring(s, 1, static_cast<long>(width) - 1) + "…";
  return s + std::string(width - n, ' ');
}

int list(host::Host& host) {
  auto records = all_templates(host);
  fmt::print("{} {} {} {}\n", column("CODE", 10), column("DÉSIGNATION", 44), column("DEST", 8), "OBJET");
  for (const st::Record& r : records)
    fmt::print("{} {} {} {}\n", column(r.get("CODE"), 10), column(r.get("DESIG"), 44), column(r.get("DEST"), 8),
               r.get("OBJET_EMAIL"));
  fmt::print("{} modèle(s).\n", records.size());
  return 0;
}

int show(host::Host& host, const std::string& code) {
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  auto record = table.read(code);
  if (!record && record.error().kind == st::ErrorKind::NotFound) {
    // "vntefac" finds "VNTEFAC": codes are typed in any case.
    for (st::Record& candidate : all_templates(host))
      if (host::text::iequals(candidate.get("CODE"), code)) {
        record = std::move(candidate);
        break;
      }
  }
  if (!record) {
    std::fprintf(stderr, "Erreur : %s\n", record.error().message.c_str());
    return 1;
  }
  const st::Record& r = *record;
  fmt::print("Code          : {}\nDésignation   : {}\nType          : {}\n", r.get("CODE"), r.get("DESIG"), r.get("TYPE"));
  fmt::print("Destinataires : {}  {}\nCopie         : {}  {}\nCopie cachée  : {}  {}\n", r.get("DEST"),
             r.get("EMAIL_DEST"), r.get("DEST_COPIE"), r.get("EMAIL_DEST_COPIE"), r.get("DEST_COPIE_CACHEE"),
             r.get("EMAIL_DEST_CACHEE"));
  fmt::print("Objet         : {}\nMessage       :\n{}\n", r.get("OBJET_EMAIL"), template_message(r));
  fmt::print("Balises       :\n");
  for (int e = 1; e <= 10; ++e) {
    if (r.get("NOMTAG", e).empty()) continue;
    fmt::print("  [{}] = {}  ({})\n", r.get("NOMTAG", e), r.get("CODECHAMPTAG", e), r.get("LIBELTAG", e));
  }
  return 0;
}

int export_to(host::Host& host, const std::string& file) {
  auto records = all_templates(host);
  std::string text = templates_document(records).dump(2) + "\n";
  if (file.empty() || file == "-") {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // Written beside, then renamed: an interrupted export never leaves half a backup.
  std::string error;
  if (!host::write_file_atomically(file, text, /*durable=*/true, error)) {
    std::fprintf(stderr, "Erreur : %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "%zu modèle(s) exporté(s) dans %s\n", records.size(), file.c_str());
  return 0;
}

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
  fmt::print("{} modèle(s) ajouté(s), {} remplacé(s), {} déjà présent(s) laissé(s) tel(s) quel(s){}.\n", added,
             replaced, kept, kept && !replace ? " (--replace pour les remplacer)" : "");
  return 0;
}

}  // namespace

void add_templates_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<TemplatesOptions>();
  auto* templates = app.add_subcommand("templates", "Modèles de mail : liste, détail, export et import JSON");
  templates->require_subcommand(1);
  auto run = [&context](auto body) {
    Session session(context.global);
    context.exit_status = session.guarded([&] { return body(session.host()); });
  };
  templates->add_subcommand("list", "Liste les modèles")->callback([run] { run([](host::Host& h) { return list(h); }); });
  auto* show_cmd = templates->add_subcommand("show", "Affiche un modèle en entier");
  show_cmd->add_option("code", o->code, "Code du modèle (VNTEFAC...)")->required();
  show_cmd->callback([run, o] { run([&](host::Host& h) { return show(h, o->code); }); });
  auto* export_cmd = templates->add_subcommand("export", "Exporte tous les modèles en JSON");
  export_cmd->add_option("file", o->file, "Fichier JSON (défaut : la sortie standard)");
  export_cmd->callback([run, o] { run([&](host::Host& h) { return export_to(h, o->file); }); });
  auto* import_cmd = templates->add_subcommand("import", "Importe des modèles d'un export JSON");
  import_cmd->add_option("file", o->file, "Fichier JSON (- pour l'entrée standard)")->required();
  import_cmd->add_flag("--replace", o->replace, "Remplace les modèles déjà présents (sinon ils sont gardés)");
  import_cmd->callback([run, o] { run([&](host::Host& h) { return import_from(h, o->file, o->replace); }); });
}

}  // namespace cli
