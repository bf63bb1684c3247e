#include "host/components/mail_journal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <system_error>

#include "host/components/file_io.h"
#include "host/components/mail/errors.h"
#include "host/components/record_spool.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace fs = std::filesystem;

namespace host {

const char* const kUncertainText =
    "Le message est peut-être arrivé : vérifiez auprès du destinataire avant de l'envoyer à nouveau.";

const char* state_code(SendState state) {
  switch (state) {
    case SendState::Sent: return "ENVOYE";
    case SendState::Uncertain: return "INCERTAIN";
    case SendState::Failed: break;
  }
  return "ECHEC";
}

const char* state_label(SendState state) {
  switch (state) {
    case SendState::Sent: return "envoyé";
    case SendState::Uncertain: return "INCERTAIN";
    case SendState::Failed: break;
  }
  return "ÉCHEC";
}

SendState state_of_code(int code) {
  if (code == 0) return SendState::Sent;
  if (code == vnt::mail::connection_lost_after_data) return SendState::Uncertain;
  return SendState::Failed;
}

namespace {

constexpr int kIdentDigits = 12;
constexpr const char* kSpoolFolder = "journal-en-attente";

st::StoredTable journal(Host& host) { return host.data().table("$$", "JOURNAL_MAIL"); }

// Cut to the field's width in characters, so that a long subject never refuses the record;
// the lists have no width and are kept whole.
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

SendState state_of_text(const std::string& stored, int code) {
  if (stored == "ENVOYE") return SendState::Sent;
  if (stored == "INCERTAIN") return SendState::Uncertain;
  if (stored == "ECHEC") return SendState::Failed;
  return state_of_code(code);
}

// The text fields of a record: its field in the table, its key in JSON (spool files and the
// command's answer), and the entry's member. One list, so that no copy forgets a field.
struct TextField {
  const char* field;                   // field of $$.JOURNAL_MAIL
  const char* key;                     // JSON key
  std::string JournalEntry::*member;   // where the entry keeps it
};
constexpr TextField kTextFields[] = {
    {"DATE", "date", &JournalEntry::date},
    {"HEURE", "heure", &JournalEntry::time},
    {"UTILISATEUR", "utilisateur", &JournalEntry::user},
    {"VOIE", "voie", &JournalEntry::route},
    {"SERVEUR", "serveur", &JournalEntry::server},
    {"EXPEDITEUR", "expediteur", &JournalEntry::sender},
    {"DESTINATAIRES", "destinataires", &JournalEntry::recipients},
    {"A", "a", &JournalEntry::to},
    {"CC", "cc", &JournalEntry::cc},
    {"CCI", "cci", &JournalEntry::bcc},
    {"OBJET", "objet", &JournalEntry::subject},
    {"PIECES", "pieces", &JournalEntry::attachments},
    {"MESSAGE_ID", "message_id", &JournalEntry::message_id},
    {"MESSAGE", "message", &JournalEntry::text},
    {"COMPOSANT", "composant", &JournalEntry::component},
    {"IDENT_DOC", "ident_doc", &JournalEntry::document},
    {"COPIE", "copie", &JournalEntry::copy},
    {"COPIE_MESSAGE", "copie_message", &JournalEntry::copy_text},
};

JournalEntry entry_of(const st::Record& r) {
  JournalEntry e;
  e.ident = r.get("IDENT");
  for (const TextField& f : kTextFields) e.*f.member = r.get(f.field);
  e.size = std::atoll(r.get("TAILLE").c_str());
  e.code = std::atoi(r.get("CODE").c_str());
  e.state = state_of_text(r.get("ETAT"), e.code);
  return e;
}

// --- spool files: one JSON object per record ---

JournalEntry entry_of_json(const nlohmann::json& j) {
  JournalEntry e;
  for (const TextField& f : kTextFields)
    if (j.contains(f.key) && j[f.key].is_string()) e.*f.member = j[f.key].get<std::string>();
  e.size = j.contains("taille") && j["taille"].is_number_integer() ? j["taille"].get<long long>() : 0;
  e.code = j.contains("code") && j["code"].is_number_integer() ? j["code"].get<int>() : 0;
  e.state = state_of_code(e.code);
  return e;
}

// Date, time and user filled as when the record is written, so a spooled record keeps the
// moment the message left, not the moment it reached the journal.
void complete(Host& host, JournalEntry& e) { stamp_record(host, e.date, e.time, e.user); }

std::vector<fs::path> spool_files(const Host& host) { return spooled_files(host, kSpoolFolder); }

// What the user must note by hand when neither the journal nor the spool folder kept it.
std::string unkept_text(const JournalEntry& e, const std::string& why) {
  return "L'envoi n'a pu être noté ni dans le journal ni en attente (" + why +
         ") : il n'est gardé nulle part. Notez-le : " + e.date + " " + e.time + ", " + state_label(state_of_code(e.code)) +
         ", Message-ID " + (e.message_id.empty() ? "(aucun)" : e.message_id) + ", destinataires " + e.recipients +
         ", objet « " + e.subject + " ».";
}

// True when the journal already holds this hand-over: the spool file of an earlier run whose
// record was written but whose file could not be removed.
st::Result<bool> already_journalled(Host& host, const JournalEntry& e) {
  if (e.message_id.empty()) return false;
  auto n = journal(host).count({{"MESSAGE_ID", 1, st::Operator::Equal, e.message_id},
                                {"DATE", 1, st::Operator::Equal, e.date},
                                {"HEURE", 1, st::Operator::Equal, e.time}});
  if (!n) return n.error();
  return *n > 0;
}

}  // namespace

nlohmann::ordered_json journal_json(const JournalEntry& e) {
  nlohmann::ordered_json j;
  j["ident"] = e.ident;
  // The numbers and the state stand beside the texts they belong with, as the command has always shown them.
  for (const TextField& f : kTextFields) {
    j[f.key] = e.*f.member;
    const std::string_view key = f.key;
    if (key == "serveur") j["etat"] = state_code(e.state);
    if (key == "pieces") j["taille"] = e.size;
    if (key == "message_id") j["code"] = e.code;
  }
  return j;
}

st::Status write_journal_entry(Host& host, JournalEntry e, std::string* ident) {
  complete(host, e);
  e.state = state_of_code(e.code);

  st::StoredTable table = journal(host);
  st::Record r = table.new_record();
  const st::TableDef& def = r.table();
  for (const TextField& f : kTextFields)
    if (st::Status s = r.set(f.field, fitted(def, f.field, e.*f.member)); !s) return s;
  if (st::Status s = r.set("ETAT", state_code(e.state)); !s) return s;
  if (st::Status s = r.set("CODE", std::to_string(e.code)); !s) return s;
  if (st::Status s = r.set("TAILLE", std::to_string(e.size)); !s) return s;
  // Another process may take the same number between our read and our insert: take the next.
  st::Status written;
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto last = last_number(table);
    if (!last) return last.error();
    if (st::Status s = r.set("IDENT", ident_of(last.value() + 1)); !s) return s;
    written = table.insert(r);
    if (written && ident) *ident = ident_of(last.value() + 1);
    if (written || written.error().kind != st::ErrorKind::Duplicate) return written;
  }
  return written;
}

JournalRecord record_hand_over(Host& host, JournalEntry& e) {
  complete(host, e);
  JournalRecord out;
  st::Error failure;
  // Each attempt already waits out the database's busy timeout; one more covers a writer
  // that held the file a little longer, or a write that failed once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    st::Status s = guarded_write([&] { return write_journal_entry(host, e, &out.ident); });
    if (s) return out;
    failure = s.error();
  }
  out.error = failure.message;
  host.log("erreur", "Le journal des envois n'a pas pu être complété : " + failure.message, failure.detail);

  auto spooled = spool_record(host, kSpoolFolder, journal_json(e));
  if (spooled) {
    out.where = JournalWrite::Spooled;
    out.spool_file = *spooled;
    host.log("info", "L'envoi est noté dans « " + out.spool_file + " » ; il sera ajouté au journal au prochain lancement.");
    return out;
  }
  const std::string problem = spooled.error().message;
  out.where = JournalWrite::Lost;
  out.unkept = unkept_text(e, failure.message + " ; " + problem);
  // The screen may be all that is left of it: standard error carries it whatever the front-end.
  std::fprintf(stderr, "%s\n", out.unkept.c_str());
  std::fflush(stderr);
  host.log("erreur", out.unkept, "code " + std::to_string(e.code));
  return out;
}

st::Status record_copy_outcome(Host& host, const JournalRecord& record, const JournalEntry& e) {
  st::Status s;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (record.where == JournalWrite::Written) {
      s = guarded_write([&]() -> st::Status {
        st::StoredTable table = journal(host);
        auto row = table.read(record.ident);
        if (!row) return row.error();
        const st::TableDef& def = row->table();
        if (st::Status set = row->set("COPIE", e.copy); !set) return set;
        if (st::Status set = row->set("COPIE_MESSAGE", fitted(def, "COPIE_MESSAGE", e.copy_text)); !set) return set;
        return table.update(*row);
      });
    } else if (record.where == JournalWrite::Spooled) {
      // Rewritten only while it waits: once in the journal, the next run has taken it.
      std::error_code ec;
      std::string error;
      if (!fs::exists(record.spool_file, ec)) return {};
      s = write_file_atomically(record.spool_file, journal_json(e).dump(2) + "\n", true, error)
              ? st::Status{}
              : st::Status{st::Error{st::ErrorKind::Failure, error, "spooled journal record"}};
    } else {
      return {};  // nowhere to write it: the record itself was shown
    }
    if (s) return s;
  }
  host.log("erreur", "L'issue de la copie dans « Envoyés » n'a pas pu être notée au journal : " + s.error().message,
           s.error().detail);
  return s;
}

namespace {

st::Result<std::size_t> add_spooled(Host& host) {
  std::size_t added = 0;
  for (const fs::path& file : spool_files(host)) {
    auto j = read_spooled_record(host, file);
    if (!j) return j.error();
    if (j->is_null()) continue;
    const JournalEntry e = entry_of_json(*j);
    auto present = already_journalled(host, e);
    if (!present) return present.error();
    if (!*present) {
      if (st::Status s = write_journal_entry(host, e); !s) return s.error();
      ++added;
    }
    remove_spooled_record(host, file);
  }
  return added;
}

}  // namespace

st::Result<std::size_t> add_spooled_entries(Host& host) {
  try {
    return add_spooled(host);
  } catch (Exception* x) {  // the database could not be opened
    st::Error e{st::ErrorKind::Failure, x->message(), x->detail()};
    hoteDetruire(x);
    return e;
  }
}

std::size_t spooled_entry_count(const Host& host) { return spool_files(host).size(); }

st::Result<std::vector<JournalEntry>> read_journal(Host& host, const JournalQuery& q) {
  std::vector<JournalEntry> out;
  st::StoredTable table = journal(host);
  st::Selection newest;
  newest.order = st::Order{"IDENT", 1, true};
  if (!q.since.empty()) newest.criteria.push_back({"DATE", 1, st::Operator::GreaterOrEqual, q.since});
  if (!q.until.empty()) newest.criteria.push_back({"DATE", 1, st::Operator::LessOrEqual, q.until});
  if (!q.component.empty())
    newest.criteria.push_back({"COMPOSANT", 1, st::Operator::Equal, st::upper_ascii(q.component)});
  if (!q.document.empty()) newest.criteria.push_back({"IDENT_DOC", 1, st::Operator::Equal, q.document});
  if (q.result != JournalQuery::Result::Any)
    newest.criteria.push_back({"ETAT", 1, q.result == JournalQuery::Result::Sent ? st::Operator::Equal : st::Operator::Differs,
                               state_code(SendState::Sent)});
  const std::string recipient = text::lower(q.recipient);
  std::size_t skipped = 0;
  auto cursor = table.select(newest);
  if (!cursor) return cursor.error();
  for (auto more = cursor->first();; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    JournalEntry e = entry_of(cursor->record());
    // Older records keep every recipient in one list only: all the lists are searched.
    const std::string lists = e.recipients + "\n" + e.to + "\n" + e.cc + "\n" + e.bcc;
    if (!recipient.empty() && text::lower(lists).find(recipient) == std::string::npos) continue;
    if (skipped < q.skip) {
      ++skipped;
      continue;
    }
    out.push_back(std::move(e));
    if (q.last != 0 && out.size() == q.last) break;
  }
  cursor->close();
  return out;
}

st::Result<std::vector<JournalEntry>> read_journal(Host& host, std::size_t last) {
  JournalQuery q;
  q.last = last;
  return read_journal(host, q);
}

st::Result<long long> journal_size(Host& host) {
  auto n = journal(host).count();
  if (!n) return n.error();
  return static_cast<long long>(n.value());
}

}  // namespace host
