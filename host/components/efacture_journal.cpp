/*
 * Keeps the journal of e-invoice submissions in $$.JOURNAL_EFACTURE, one record per attempt under
 * a zero-padded ten-digit key. The kFields table ties each column to an EfactureEntry member, so
 * reading records, writing them and spooling them as JSON all follow one list.
 * record_efacture_entry writes through guarded_write and, when two tries fail, spools the entry as
 * JSON. add_spooled_efacture_entries later replays the spool, skipping entries already journalled.
 * Readers list records in the order the select returns, and the last accepted one counts as the
 * invoice's submission.
 */
#include "host/components/efacture_journal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "host/components/record_spool.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace host {
namespace {

// Keys are padded so they sort as text in numeric order: after 41 comes "0000000042".
constexpr int kIdentDigits = 10;
constexpr const char* kSpoolFolder = "journal-efacture-en-attente";

st::StoredTable journal(Host& host) { return host.data().table("$$", "JOURNAL_EFACTURE"); }

struct Field {
  const char* name;
  // A pointer to member lets one loop read or write any of the string fields.
  std::string EfactureEntry::*member;
};
constexpr Field kFields[] = {{"IDENT", &EfactureEntry::ident},           {"FACTURE", &EfactureEntry::invoice},
                             {"NUMERO", &EfactureEntry::number},         {"FLOW_ID", &EfactureEntry::flow_id},
                             {"TRACKING_ID", &EfactureEntry::tracking_id}, {"DATE", &EfactureEntry::date},
                             {"HEURE", &EfactureEntry::time},            {"UTILISATEUR", &EfactureEntry::user},
                             {"DESTINATAIRE", &EfactureEntry::recipient}, {"ETAT", &EfactureEntry::status},
                             {"MESSAGE", &EfactureEntry::message}};

// Cut to the field's width, so that a long platform message never refuses the record.
std::string fitted(const st::TableDef& def, const char* field, const std::string& value) {
  const std::string valid = text::to_valid_utf8(value);
  const st::FieldDef* f = st::find_field(def, field);
  // Only Text fields are cut, and width is counted in characters, not bytes. An unknown field or a
  // value that fits comes back unchanged. With width 80, characters 1 to 80 are kept (substring
  // counts from 1).
  if (!f || f->kind != st::FieldKind::Text || text::length(valid) <= static_cast<std::size_t>(f->width)) return valid;
  return text::substring(valid, 1, f->width);
}

EfactureEntry entry_of(const st::Record& r) {
  EfactureEntry e;
  for (const Field& f : kFields) e.*f.member = r.get(f.name);
  return e;
}

nlohmann::json json_of(const EfactureEntry& e) {
  nlohmann::json j = nlohmann::json::object();
  for (const Field& f : kFields) j[f.name] = e.*f.member;
  return j;
}

EfactureEntry entry_of_json(const nlohmann::json& j) {
  EfactureEntry e;
  for (const Field& f : kFields)
    if (j.contains(f.name) && j[f.name].is_string()) e.*f.member = j[f.name].get<std::string>();
  // The old key is dropped so that the replayed entry gets a fresh number when it is added.
  e.ident.clear();
  return e;
}

// Stamped before retries and spooling, so every copy of the entry carries the same moment;
// already_journalled later matches on that moment.
void stamp(Host& host, EfactureEntry& e) { stamp_record(host, e.date, e.time, e.user); }

// True when the journal already holds the spooled record: same flow, or same moment and invoice.
st::Result<bool> already_journalled(Host& host, const EfactureEntry& e) {
  std::vector<st::Criterion> where;
  // A flow identifier is enough to recognise the record. Without one, the record is matched on
  // invoice, date and time together.
  if (!e.flow_id.empty()) where.push_back({"FLOW_ID", 1, st::Operator::Equal, e.flow_id});
  else where = {{"FACTURE", 1, st::Operator::Equal, e.invoice}, {"DATE", 1, st::Operator::Equal, e.date},
                {"HEURE", 1, st::Operator::Equal, e.time}};
  auto n = journal(host).count(where);
  if (!n) return n.error();
  return *n > 0;
}

}  // namespace

// Statuses under which the platform holds the flow; "Error", "Refusé" and "incertain" are not
// among them.
bool is_held_status(const std::string& status) { return status == "Pending" || status == "Ok"; }

// An uncertain row that has a flow identifier is still not accepted until its status is settled.
bool is_accepted(const EfactureEntry& e) { return !e.flow_id.empty() && is_held_status(e.status); }

st::Status add_efacture_entry(Host& host, EfactureEntry e) {
  stamp(host, e);

  st::StoredTable table = journal(host);
  st::Record r = table.new_record();
  for (const Field& f : kFields)
    if (st::Status s = r.set(f.name, fitted(r.table(), f.name, e.*f.member)); !s) return s;
  // Another process may take the same number between our read and our insert: take the next.
  st::Status written;
  // Each try reads the highest key afresh: the select is ordered on IDENT and its first record is
  // the newest. An empty table gives 0, so the first key is "0000000001". Only a Duplicate refusal
  // leads to another try; after five, that Duplicate is returned.
  for (int attempt = 0; attempt < 5; ++attempt) {
    st::Selection newest;
    newest.order = st::Order{"IDENT", 1, true};
    auto cursor = table.select(newest);
    if (!cursor) return cursor.error();
    auto first = cursor->first();
    if (!first) return first.error();
    const long long last = first.value() ? std::atoll(cursor->record().key().c_str()) : 0;
    // The cursor is closed before the insert that follows.
    cursor->close();
    char ident[32];
    std::snprintf(ident, sizeof ident, "%0*lld", kIdentDigits, last + 1);
    if (st::Status s = r.set("IDENT", ident); !s) return s;
    written = table.insert(r);
    if (written || written.error().kind != st::ErrorKind::Duplicate) return written;
  }
  return written;
}

st::Status record_efacture_entry(Host& host, EfactureEntry e) {
  stamp(host, e);
  st::Error failure;
  // Each of the two tries goes through guarded_write; only the second failure is kept for the
  // messages.
  for (int attempt = 0; attempt < 2; ++attempt) {
    st::Status s = guarded_write([&] { return add_efacture_entry(host, e); });
    if (s) return s;
    failure = s.error();
  }
  host.log("erreur", "Le journal des factures électroniques n'a pas pu être complété : " + failure.message, failure.detail);
  auto spooled = spool_record(host, kSpoolFolder, json_of(e));
  if (spooled) {
    host.log("info", "Le dépôt de la facture " + e.number + " est noté dans « " + *spooled +
                         " » ; il sera ajouté au journal au prochain lancement.");
    // A spooled entry counts as recorded, so the caller goes on as if the journal held it.
    return {};
  }
  const std::string unkept = "Le dépôt de la facture " + e.number + " (flux " + (e.flow_id.empty() ? "aucun" : e.flow_id) +
                             ", état " + e.status + ", le " + e.date + " à " + e.time +
                             ") n'a pu être noté ni dans le journal ni en attente : notez-le.";
  // Also written to stderr, since neither the journal nor the spool could keep it.
  std::fprintf(stderr, "%s\n", unkept.c_str());
  host.log("erreur", unkept, failure.message + " ; " + spooled.error().message);
  return st::Error{st::ErrorKind::Failure, unkept, failure.detail};
}

st::Result<std::size_t> add_spooled_efacture_entries(Host& host) {
  std::size_t added = 0;
  st::Status done = guarded_write([&]() -> st::Status {
    // All replays run inside one guarded_write. A file is removed only once its entry is found
    // present or has been added, so a failure leaves it, and the files after it, for the next run.
    for (const std::filesystem::path& file : spooled_files(host, kSpoolFolder)) {
      auto j = read_spooled_record(host, file);
      if (!j) return j.error();
      if (j->is_null()) continue;
      const EfactureEntry e = entry_of_json(*j);
      auto present = already_journalled(host, e);
      if (!present) return present.error();
      if (!*present) {
        if (st::Status s = add_efacture_entry(host, e); !s) return s;
        ++added;
      }
      remove_spooled_record(host, file);
    }
    return {};
  });
  if (!done) return done.error();
  return added;
}

st::Status update_efacture_entry(Host& host, const EfactureEntry& e) {
  st::StoredTable table = journal(host);
  auto found = table.read(e.ident);
  if (!found) return found.error();
  st::Record r = std::move(found.value());
  const std::pair<const char*, const std::string*> fields[] = {
      {"FLOW_ID", &e.flow_id}, {"ETAT", &e.status}, {"MESSAGE", &e.message}};
  for (const auto& [field, value] : fields)
    if (st::Status s = r.set(field, fitted(r.table(), field, *value)); !s) return s;
  return table.update(r);
}

st::Result<std::vector<EfactureEntry>> efacture_entries(Host& host, const std::string& invoice) {
  st::StoredTable table = journal(host);
  st::Selection selection;
  if (!invoice.empty()) selection.criteria.push_back({"FACTURE", 1, st::Operator::Equal, invoice});
  auto cursor = table.select(selection);
  if (!cursor) return cursor.error();
  std::vector<EfactureEntry> out;
  // first() and next() give false at the end and an error on failure; either ends the loop.
  for (auto more = cursor->first(); ; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    out.push_back(entry_of(cursor->record()));
  }
  return out;
}

st::Result<std::optional<EfactureEntry>> accepted_submission(Host& host, const std::string& invoice) {
  auto entries = efacture_entries(host, invoice);
  if (!entries) return entries.error();
  std::optional<EfactureEntry> latest;
  // When several entries are accepted, the last one in list order wins.
  for (const EfactureEntry& e : *entries)
    if (is_accepted(e)) latest = e;
  return latest;
}

}  // namespace host
