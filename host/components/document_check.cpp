#include "host/components/document_check.h"

#include "frame/host_runtime.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/table_def.h"

namespace host {

namespace st = storage;

namespace {

void fail_on(const st::Error& e) { leverException("table", e.message, e.detail); }

// True when a record of `table` has `value` in `field` (the key when `field` is empty).
bool record_exists(Host& host, const std::string& table_name, const std::string& field, const std::string& value) {
  st::StoredTable table = host.data().table("", table_name);
  std::vector<st::Criterion> criteria{{field.empty() ? table.definition().key : field, 1, st::Operator::Equal, value}};
  auto n = table.count(criteria);
  if (!n) {
    // A value the key cannot hold (letters for a number) names no record.
    if (n.error().kind == st::ErrorKind::InvalidValue) return false;
    fail_on(n.error());
  }
  return *n > 0;
}

bool has_template(Host& host, const std::string& code) {
  auto r = host.data().table("GESCOM", "VNTEMAIL").read(code);
  if (r) return true;
  if (r.error().kind != st::ErrorKind::NotFound && r.error().kind != st::ErrorKind::InvalidValue) fail_on(r.error());
  return false;
}

}  // namespace

std::string check_document(Host& host, const std::string& component, const std::string& ident) {
  const std::string code = st::upper_ascii(component);
  if (code.empty()) return "Composant du document manquant.";
  // The fiscal certificate is found by its invoice line, not by its own key.
  if (code == "M_ATTFIS") {
    if (!host.data().find_table("", code)) return "Composant inconnu : " + component + ".";
    if (record_exists(host, code, "VNTLFAC_IDENT", ident)) return {};
    return "Document introuvable : " + component + " " + ident + " n'existe pas.";
  }
  if (host.data().find_table("", code) && host.data().interface("I_" + code) != nullptr) {
    if (record_exists(host, code, "", ident)) return {};
    return "Document introuvable : " + component + " " + ident + " n'existe pas.";
  }
  if (has_template(host, code)) return {};
  return "Composant inconnu : " + component + " (ni document ni modèle de mail de ce nom).";
}

}  // namespace host
