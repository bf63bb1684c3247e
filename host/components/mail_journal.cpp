#include "host/components/mail_journal.h"

#include <cstdio>
#include <ctime>

#include "host/runtime/host.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;

namespace host {
namespace {

constexpr int kIdentDigits = 12;

st::StoredTable journal(Host& host) { return host.data().table("$$", "JOURNAL_MAIL"); }

// Cut to the field's width in characters, so that a long list never refuses the record.
std::string fitted(const st::TableDef& def, const char* field, const std::string& value) {
  const std::string valid = text::to_valid_utf8(value);
  const st::FieldDef* f = st::find_field(def, field);
  if (!f || f->width <= 0 || text::length(valid) <= static_cast<std::size_t>(f->width)) return valid;
  return text::substring(valid, 1, f->width);
}

st::Result<long long> last_number(st::StoredTable& table) {
  st::Selection newest;
  newest.order = st::Order{"IDENT", 1, true};
  auto cursor = table.select(newest);
  if (!cursor) return cursor.error();
  auto first = cursor->first();
  if (!first) return first.error();
  if (!first.value()) return 0LL;
  return std::atoll(cursor->record().key().c_str());
}

std::string ident_of(long long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", kIdentDigits, n);
  return buf;
}

JournalEntry entry_of(const st::Record& r) {
  JournalEntry e;
  e.ident = r.get("IDENT");
  e.date = r.get("DATE");
  e.time = r.get("HEURE");
  e.user = r.get("UTILISATEUR");
  e.route = r.get("VOIE");
  e.sender = r.get("EXPEDITEUR");
  e.recipients = r.get("DESTINATAIRES");
  e.subject = r.get("OBJET");
  e.attachments = r.get("PIECES");
  e.size = std::atoll(r.get("TAILLE").c_str());
  e.message_id = r.get("MESSAGE_ID");
  e.code = std::atoi(r.get("CODE").c_str());
  e.text = r.get("MESSAGE");
  return e;
}

}  // namespace

st::Status write_journal_entry(Host& host, JournalEntry e) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  if (e.date.empty()) e.date = date;
  if (e.time.empty()) e.time = time;
  if (e.user.empty()) e.user = host.user();

  st::StoredTable table = journal(host);
  st::Record r = table.new_record();
  const st::TableDef& def = r.table();
  const std::pair<const char*, const std::string*> texts[] = {
      {"DATE", &e.date},           {"HEURE", &e.time},         {"UTILISATEUR", &e.user},
      {"VOIE", &e.route},          {"EXPEDITEUR", &e.sender},  {"DESTINATAIRES", &e.recipients},
      {"OBJET", &e.subject},       {"PIECES", &e.attachments}, {"MESSAGE", &e.text},
      {"MESSAGE_ID", &e.message_id}};
  for (const auto& [field, value] : texts)
    if (st::Status s = r.set(field, fitted(def, field, *value)); !s) return s;
  if (st::Status s = r.set("CODE", std::to_string(e.code)); !s) return s;
  if (st::Status s = r.set("TAILLE", std::to_string(e.size)); !s) return s;
  // Another process may take the same number between our read and our insert: take the next.
  st::Status written;
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto last = last_number(table);
    if (!last) return last.error();
    if (st::Status s = r.set("IDENT", ident_of(last.value() + 1)); !s) return s;
    written = table.insert(r);
    if (written || written.error().kind != st::ErrorKind::Duplicate) return written;
  }
  return written;
}

st::Result<std::vector<JournalEntry>> read_journal(Host& host, std::size_t last) {
  std::vector<JournalEntry> out;
  if (last == 0) return out;
  st::StoredTable table = journal(host);
  st::Selection newest;
  newest.order = st::Order{"IDENT", 1, true};
  auto cursor = table.select(newest);
  if (!cursor) return cursor.error();
  for (auto more = cursor->first(); ; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    out.push_back(entry_of(cursor->record()));
    if (out.size() == last) break;
  }
  cursor->close();
  return out;
}

st::Result<long long> journal_size(Host& host) {
  auto n = journal(host).count();
  if (!n) return n.error();
  return static_cast<long long>(n.value());
}

}  // namespace host
