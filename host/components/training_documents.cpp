/*
 * Maps each training document kind to the table that holds its key, and checks a document and an
 * optional trainer against base BP. Kinds are matched after ASCII upper-casing, so "lettre" finds
 * LETTRE. A lookup returns false only when the record is not found; any other read error goes to
 * leverException.
 */
#include "host/components/training_documents.h"

#include "frame/host_runtime.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/table_def.h"
#include "host/runtime/text/utf8.h"

namespace host {

namespace {

struct Kind {
  const char* code;
  const char* table;  // where its key is found: the course, or the trainee line
};
// Searched in order by kind_of; each kind appears once.
constexpr Kind kKinds[] = {
    {"CONVENTION", "FORMA"}, {"PRESENCE", "FORMA"},   {"SIGNALETIQUE", "FORMA"},  {"ATTESTATION", "LPERS"},
    {"INVITATION", "LPERS"}, {"QUESTIONNAIRE", "LPERS"}, {"QUESTIONNAIRE2", "LPERS"}, {"LETTRE", "FORMA"},
    {"QUESTANI", "FORMA"},
};

const Kind* kind_of(const std::string& code) {
  std::string upper = storage::upper_ascii(code);
  for (const Kind& k : kKinds)
    if (upper == k.code) return &k;
  return nullptr;
}

// Any read error other than NotFound is passed to leverException instead of returning false, so an
// unreadable folder is not reported as a missing document.
bool exists(Host& host, const char* table, const std::string& key) {
  auto r = host.data().table("BP", table).read(key);
  if (r) return true;
  if (r.error().kind != storage::ErrorKind::NotFound) leverException("table", r.error().message, r.error().detail);
  return false;
}

}  // namespace

bool is_training_document(const std::string& kind) { return kind_of(kind) != nullptr; }

std::string check_training_document(Host& host, const std::string& kind, const std::string& key,
                                    const std::string& trainer) {
  const Kind* k = kind_of(kind);
  if (k == nullptr) return "Document de formation inconnu : " + kind + ".";
  // A course document names its course by the first eight characters of its key.
  std::string found = std::string(k->table) == "FORMA" ? text::substring(key, 1, 8) : key;
  // For example, CONVENTION with the key "SEC2026A01" is looked up in FORMA as "SEC2026A". An
  // empty key fails before any read.
  if (found.empty() || !exists(host, k->table, found))
    return "Document introuvable : " + kind + " " + key + " n'existe pas.";
  // The trainer is checked in ANIMA only when one is given, and only after the document itself was
  // found.
  if (!trainer.empty() && !exists(host, "ANIMA", trainer)) return "Animateur inconnu : " + trainer + ".";
  return {};
}

}  // namespace host
