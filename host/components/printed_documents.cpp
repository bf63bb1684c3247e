/*
 * Stores each printed PDF in $$.DOCUMENTS_IMPRIMES under a key joining component, identifier and
 * trainer. register_printed_document validates a document and replaces or inserts its record,
 * find_printed_document reads one by the same key, and printed_documents lists them all. Both
 * register and find upper-case the component, so a lookup in any case matches. Labels join a kind
 * from a fixed map to a number read from the component's GESCOM table.
 */
#include "host/components/printed_documents.h"

#include <chrono>
#include <ctime>
#include <map>

#include "frame/host_runtime.h"
#include "host/components/training_documents.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace host {
namespace {

constexpr const char* kTable = "DOCUMENTS_IMPRIMES";

st::StoredTable table_of(Host& host) { return host.data().table("$$", kTable); }

// The record's key: "|" cannot occur in its parts, so two documents never share one.
std::string key_of(const std::string& component, const std::string& ident, const std::string& trainer) {
  // For "VNTEFAC", "42" and no trainer the key is "VNTEFAC|42|".
  return component + "|" + ident + "|" + trainer;
}

PrintedDocument document_of(const st::Record& r) {
  return PrintedDocument{r.get("COMPOSANT"), r.get("IDENT_DOC"), r.get("ANIMATEUR"),
                         r.get("LIBELLE"),   r.get("CHEMIN"),    r.get("DATE")};
}

std::string today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  // The 16-byte buffer holds the 10 characters of "YYYY-MM-DD" and the terminator.
  return date;
}

// The kind of each document, as its label names it.
std::string kind_of(const std::string& component) {
  static const std::map<std::string, std::string> kinds = {
      {"VNTEDEV", "Devis"},
      {"VNTECOM", "Commande"},
      {"VNTEBL", "Bon de livraison"},
      {"VNTEFAC", "Facture"},
      {"VNTEABO", "Contrat"},
      {"VNTREGL", "Règlement"},
      {"QPREDEV", "Demande de prix"},
      {"QPRECOM", "Commande fournisseur"},
      {"QPREBL", "Réception"},
      {"QPREFAC", "Facture fournisseur"},
      {"M_ATTFIS", "Attestation fiscale"},
      {"CONVENTION", "Convention de formation"},
      {"PRESENCE", "Feuille de présence"},
      {"SIGNALETIQUE", "Fiche signalétique"},
      {"ATTESTATION", "Attestation de formation"},
      {"INVITATION", "Convocation"},
      {"QUESTIONNAIRE", "Questionnaire"},
      {"QUESTIONNAIRE2", "Questionnaire à froid"},
      {"LETTRE", "Lettre de mission"},
      {"QUESTANI", "Questionnaire de l'animateur"},
  };
  auto found = kinds.find(component);
  // An unknown component keeps its own code as its kind, so "ABC" with identifier 12 reads "ABC
  // 12".
  return found == kinds.end() ? component : found->second;
}

st::Error invalid(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

}  // namespace

std::string printed_document_label(Host& host, const std::string& component, const std::string& ident,
                                   const std::string& trainer) {
  const std::string code = text::upper(component);
  std::string number = ident;
  // Training documents skip the table lookup and show their identifier as the number.
  if (!is_training_document(code)) {
    // A component without a table of its own (a template only) keeps the identifier.
    try {
      // The catalog check means a read is only attempted on a table that GESCOM defines.
      if (host.data().catalog().find("GESCOM", code)) {
        auto record = host.data().table("GESCOM", code).read(ident);
        // An empty NUMERO_DOC, or no record, keeps the identifier.
        if (record && !record->get("NUMERO_DOC").empty()) number = record->get("NUMERO_DOC");
      }
    } catch (Exception* e) {
      // The label is a courtesy: an unreadable table leaves the identifier.
      hoteDetruire(e);
    }
  }
  std::string label = kind_of(code) + " " + number;
  // With trainer "X" a mission letter for 17 reads "Lettre de mission 17 (animateur X)".
  if (!trainer.empty()) label += " (animateur " + trainer + ")";
  return label;
}

void add_printed_documents_table(st::Catalog& catalog) {
  catalog.add(st::TableDef{"$$",
                           kTable,
                           {st::text_field("CODE", 130), st::text_field("COMPOSANT", 30), st::text_field("IDENT_DOC", 60),
                            st::text_field("ANIMATEUR", 30), st::text_field("LIBELLE", 255),
                            st::text_field("CHEMIN", 1000), st::date_field("DATE")},
                           "CODE"});
}

st::Status register_printed_document(Host& host, PrintedDocument d) {
  d.component = text::upper(d.component);
  if (d.component.empty()) return invalid("Document imprimé sans composant.");
  if (d.ident.empty()) return invalid("Document imprimé sans identifiant.");
  if (d.pdf.empty()) return invalid("Document imprimé sans fichier PDF.");
  // Without this check, the parts "A|B" and "C" and the parts "A" and "B|C" would both give the
  // key "A|B|C|".
  for (const std::string* part : {&d.component, &d.ident, &d.trainer})
    if (part->find('|') != std::string::npos)
      return invalid("Caractère « | » refusé dans le composant, l'identifiant ou l'animateur : « " + *part + " ».");
  if (d.date.empty()) d.date = today();
  st::StoredTable table = table_of(host);
  st::Record r = table.new_record();
  const std::string key = key_of(d.component, d.ident, d.trainer);
  // The first set that fails, such as a text wider than its field, is returned before any table
  // access, so nothing is written.
  for (auto [field, value] : {std::pair{"CODE", &key}, {"COMPOSANT", &d.component}, {"IDENT_DOC", &d.ident},
                              {"ANIMATEUR", &d.trainer}, {"LIBELLE", &d.label}, {"CHEMIN", &d.pdf},
                              {"DATE", &d.date}})
    if (st::Status s = r.set(field, *value); !s) return s;
  auto existing = table.read(key);
  if (existing) return table.update(r);
  // Errors of the existence check other than NotFound are returned without writing.
  if (existing.error().kind != st::ErrorKind::NotFound) return existing.error();
  return table.insert(r);
}

st::Result<std::vector<PrintedDocument>> printed_documents(Host& host) {
  auto cursor = table_of(host).select();
  if (!cursor) return cursor.error();
  std::vector<PrintedDocument> out;
  for (auto more = cursor->first();; more = cursor->next()) {
    // An error part-way through drops the rows gathered so far and returns the error.
    if (!more) return more.error();
    if (!more.value()) break;
    out.push_back(document_of(cursor->record()));
  }
  return out;
}

st::Result<PrintedDocument> find_printed_document(Host& host, const std::string& component, const std::string& ident,
                                                  const std::string& trainer) {
  // The identifier and trainer are matched as given; only the component is upper-cased, as
  // register does.
  auto record = table_of(host).read(key_of(text::upper(component), ident, trainer));
  if (!record) return record.error();
  return document_of(*record);
}

}  // namespace host
