/*
 * Stores the lifecycle statuses of e-invoices in the table $$.STATUTS_EFACTURE, keyed by flow
 * identifier. A pointer-to-member table maps each text column to its EfactureStatus field, so
 * writing and reading go through the same list, while CODE is converted separately as a number.
 * Inserts are deduplicated on the flow identifier, and the newest updatedAt of received statuses
 * marks where the next lifecycle look starts.
 */
#include "host/components/efacture_statuses.h"

#include <algorithm>

#include "host/runtime/host.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace host {
namespace {

st::StoredTable table_of(Host& host) { return host.data().table("$$", "STATUTS_EFACTURE"); }

struct Field {
  const char* name;
  std::string EfactureStatus::*member;
};
// The mapping covers every text member; CODE is missing because the member is an int.
constexpr Field kFields[] = {{"FLOW_ID", &EfactureStatus::flow_id},     {"NUMERO", &EfactureStatus::number},
                             {"DATE_FACTURE", &EfactureStatus::invoice_date}, {"DATE", &EfactureStatus::date},
                             {"AUTEUR", &EfactureStatus::author},       {"MOTIF_CODE", &EfactureStatus::reason_code},
                             {"MOTIF", &EfactureStatus::reason},        {"MONTANT", &EfactureStatus::amount},
                             {"MAJ", &EfactureStatus::updated_at},      {"SENS", &EfactureStatus::direction}};

// Values are made valid UTF-8 and then cut to the text field's width, taking the first `width`
// characters. For example, a 1200-character reason keeps the first 1000 characters that MOTIF
// holds.
std::string fitted(const st::TableDef& def, const char* field, const std::string& value) {
  const std::string valid = text::to_valid_utf8(value);
  const st::FieldDef* f = st::find_field(def, field);
  if (!f || f->kind != st::FieldKind::Text || text::length(valid) <= static_cast<std::size_t>(f->width)) return valid;
  return text::substring(valid, 1, f->width);
}

}  // namespace

void add_efacture_status_table(st::Catalog& catalog) {
  catalog.add(st::TableDef{"$$",
                           "STATUTS_EFACTURE",
                           {st::text_field("FLOW_ID", 100), st::text_field("NUMERO", 30), st::text_field("DATE_FACTURE", 10),
                            st::text_field("CODE", 3), st::text_field("DATE", 19), st::text_field("AUTEUR", 200),
                            st::text_field("MOTIF_CODE", 40), st::text_field("MOTIF", 1000), st::text_field("MONTANT", 20),
                            st::text_field("MAJ", 40), st::text_field("SENS", 10)},
                           "FLOW_ID"});
}

st::Result<bool> add_efacture_status(Host& host, const EfactureStatus& s) {
  st::StoredTable table = table_of(host);
  // The count catches a flow already stored, and the Duplicate error below catches one inserted
  // between the count and the insert.
  auto n = table.count({{"FLOW_ID", 1, st::Operator::Equal, s.flow_id}});
  if (!n) return n.error();
  if (*n > 0) return false;
  st::Record r = table.new_record();
  for (const Field& f : kFields)
    if (st::Status set = r.set(f.name, fitted(r.table(), f.name, s.*f.member)); !set) return set.error();
  // The code is stored as decimal text, for example 212 becomes "212".
  if (st::Status set = r.set("CODE", std::to_string(s.code)); !set) return set.error();
  st::Status written = table.insert(r);
  if (!written) {
    if (written.error().kind == st::ErrorKind::Duplicate) return false;  // another process recorded it first
    return written.error();
  }
  return true;
}

st::Result<std::vector<EfactureStatus>> efacture_statuses(Host& host, const std::string& number) {
  st::StoredTable table = table_of(host);
  st::Selection selection;
  // An empty number means no criterion, so every status is selected.
  if (!number.empty()) selection.criteria.push_back({"NUMERO", 1, st::Operator::Equal, number});
  auto cursor = table.select(selection);
  if (!cursor) return cursor.error();
  std::vector<EfactureStatus> out;
  for (auto more = cursor->first();; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    EfactureStatus s;
    for (const Field& f : kFields) s.*f.member = cursor->record().get(f.name);
    // atoi turns an empty or non-numeric CODE into 0.
    s.code = std::atoi(cursor->record().get("CODE").c_str());
    out.push_back(std::move(s));
  }
  // The dates are "YYYY-MM-DDTHH:MM:SS", so comparing them as text orders them in time. The stable
  // sort keeps the cursor order for statuses with the same date.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  return out;
}

st::Result<std::string> last_status_look(Host& host) {
  auto all = efacture_statuses(host, "");
  if (!all) return all.error();
  std::string last;
  for (const EfactureStatus& s : *all)
    if (s.direction == "reçu") last = std::max(last, s.updated_at);
  return last;
}

std::string status_reason(const EfactureStatus& s) {
  // For example, code "R1" and text "Montant erroné" give "R1 : Montant erroné"; a code alone
  // gives "R1"; no code gives the text, possibly "".
  if (s.reason_code.empty()) return s.reason;
  return s.reason.empty() ? s.reason_code : s.reason_code + " : " + s.reason;
}

}  // namespace host
