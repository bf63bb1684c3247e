// The sent-mail journal: one record of $$.JOURNAL_MAIL per message handed to a
// route, sent or not, so that a user can later show what left and what failed.
// A record that cannot be written when the message leaves waits in a spool file of
// the data folder, added to the journal by the next run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// What became of a hand-over, as the journal records it (field ETAT).
enum class SendState {
  Sent,       ///< "ENVOYE": the route accepted the message
  Failed,     ///< "ECHEC": refused or never transferred; nothing left
  Uncertain,  ///< "INCERTAIN": the link was cut after the message was transferred; it may have arrived
};

/// The stored form of a state: "ENVOYE", "ECHEC", "INCERTAIN".
const char* state_code(SendState state);
/// How the journal and the command show a state: "envoyé", "ÉCHEC", "INCERTAIN".
const char* state_label(SendState state);
/// The state of a mail error code: 0 sent, connection_lost_after_data uncertain, any other failed.
SendState state_of_code(int code);

/// What follows the transport's text of an uncertain hand-over, wherever it is shown or
/// recorded: the message may have arrived.
extern const char* const kUncertainText;

/// One hand-over of a message. CODE 0 means the route accepted the message.
struct JournalEntry {
  std::string ident;        // "000000000001", increasing; given by write_journal_entry
  std::string date;         // "YYYY-MM-DD" (local time); filled when empty
  std::string time;         // "HH:MM:SS"; filled when empty
  std::string user;         // the host's user; filled when empty
  std::string route;        // "SMTP", "SENDMAIL" (the local program) or "BROUILLON" (draft opened)
  std::string server;       // "smtp.exemple.fr:587" for SMTP, "" for the other routes
  std::string sender;       // From address
  std::string recipients;   // every envelope recipient (To, Cc, Bcc), "; "-separated, never cut
  std::string to;           // To addresses, "; "-separated
  std::string cc;           // Cc addresses
  std::string bcc;          // Bcc addresses (envelope only)
  std::string subject;      // as given by the program
  std::string attachments;  // attached file names, "; "-separated, never cut
  long long size = 0;       // bytes of the message as the server received it, 0 when never written
  std::string message_id;   // Message-ID header, "" when the message was never written
  int code = 0;             // 0 = accepted, otherwise the mail error code
  SendState state = SendState::Sent;  // derived from code by write_journal_entry
  std::string text;         // French text of the failure, "" on success
  std::string component;    // component of the document the mail carried ("VNTEFAC"), "" when none
  std::string document;     // identifier of that document, "" when none
  std::string copy;         // the copy in the IMAP "Sent" folder: "" none asked, "COPIE" filed, "ECHEC" failed
  std::string copy_text;    // the folder it went to, or the French text of its failure
};

/// Appends `entry` with the next identifier (and date, time, user when empty; the state
/// from the code); the subject and error text are cut to their field's width, the lists
/// never. `ident`, when given, gets the record's identifier. Fails with the storage error
/// (Busy, Failure).
storage::Status write_journal_entry(Host& host, JournalEntry entry, std::string* ident = nullptr);

/// Where a hand-over's record went.
enum class JournalWrite {
  Written,  ///< in the journal
  Spooled,  ///< in a spool file of the data folder, added to the journal by the next run
  Lost,     ///< neither: the journal and the spool folder both refused it (logged)
};

/// The outcome of record_hand_over.
struct JournalRecord {
  JournalWrite where = JournalWrite::Written;  // where the record went
  std::string ident;                           // the journal's identifier when Written
  std::string spool_file;                      // the spool file when Spooled
  std::string error;                           // French text of the journal's failure, "" when Written
  std::string unkept;                          // when Lost: the record itself, in French, for the user to note
};

/// Writes `entry` to the journal, trying again once when the file is busy or refuses the
/// write; failing that, keeps it in a spool file (<data folder>/journal-en-attente/). Fills
/// the entry's date, time and user when empty, as recorded. Never fails: the outcome says where the record went, and a failure is logged. When both
/// refuse it, the record itself (date, Message-ID, recipients, subject) is logged, written
/// to standard error and kept in `unkept`, so that it survives on the user's screen.
JournalRecord record_hand_over(Host& host, JournalEntry& entry);

/// Puts the copy columns of `entry` (COPIE, COPIE_MESSAGE) into the record that
/// record_hand_over wrote from it: the journal's row, or its spool file. Tries twice; fails
/// with the storage error (logged), the record then keeps the copy state it had.
storage::Status record_copy_outcome(Host& host, const JournalRecord& record, const JournalEntry& entry);

/// Adds the spooled records to the journal, oldest first, removing each spool file once
/// its record is written (a record already in the journal is not added twice). Stops at
/// the first record the journal refuses and returns that error; the rest stay spooled.
/// The number of records added on success.
storage::Result<std::size_t> add_spooled_entries(Host& host);
/// How many records wait in the spool folder.
std::size_t spooled_entry_count(const Host& host);

/// Which journal records read_journal returns.
struct JournalQuery {
  std::size_t last = 20;   // newest first, at most this many; 0 = no limit
  std::string since;       // "YYYY-MM-DD": records of that day and later; "" = any
  std::string until;       // "YYYY-MM-DD": records of that day and earlier; "" = any
  std::string component;   // document component ("VNTEFAC", any case); "" = any
  std::string document;    // document identifier; "" = any
  std::string recipient;   // records with a To, Cc or Bcc address containing this text (any case); "" = any
  enum class Result { Any, Sent, NotSent } result = Result::Any;  // NotSent: failed or uncertain
  std::size_t skip = 0;    // matching records passed over first, newest first (paging)
};

/// The records matching `query`, newest first. Fails with the storage error.
storage::Result<std::vector<JournalEntry>> read_journal(Host& host, const JournalQuery& query);
/// The `last` newest entries, newest first. Fails with the storage error.
storage::Result<std::vector<JournalEntry>> read_journal(Host& host, std::size_t last);

/// An entry as JSON, one key per field ("date", "a", "cci", "etat", "code"...): the form of
/// the spool files and of `vntemail journal --json`.
nlohmann::ordered_json journal_json(const JournalEntry& entry);

/// How many entries the journal holds. Fails with the storage error.
storage::Result<long long> journal_size(Host& host);

}  // namespace host
