// Nothing sent goes unrecorded: every envelope recipient in the journal with its kind and
// the size the server received, a link cut after the message went recorded as uncertain, a
// journal that refuses the record (kept in a spool file, or shown whole), a copy to "Sent"
// that hangs, and the send dialog's road walked with each boundary call failing in turn.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Defined before the fixture headers, so any of them that names VNT_SOURCE_DIR gets a std::string
// built from the VNTEMAIL_SOURCE_DIR macro.
#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#include "capture_fixture.h"
#include "tests/mail/mail_fixture.h"

#include "host/components/demo_data.h"
#include "host/components/mail_journal.h"
#include "host/components/sysmail.h"

namespace {

namespace fs = std::filesystem;

// A second process's connection holding the journal's file locked for writing.
class WriteLock {
 public:
  // Opens a separate SQLite connection on the file and starts BEGIN IMMEDIATE, which takes the
  // write lock at once. Until release(), every other connection that tries to write to the same
  // file gets a busy error.
  explicit WriteLock(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Releasing in the destructor ends the lock with the scope that holds the object, even when an
  // assertion leaves the test early.
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  // Rolls back the open transaction, then closes the connection. Nulling db_ makes a second call,
  // such as the destructor after an explicit release(), do nothing.
  void release() {
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  // Null once released; release() checks this, so the rollback and close run at most once.
  sqlite3* db_ = nullptr;
};

class JournalOutcomeTest : public ModuleTest {
 protected:
  // The installed mail component is kept in sysmail so that tests can read its hand_overs().
  // add_company() must run after the base SetUp, because it writes through the host that the base
  // creates.
  void SetUp() override {
    ModuleTest::SetUp();
    sysmail = host::install_sysmail(*host, host::SysmailOptions{std::chrono::seconds(5), std::chrono::seconds(5)});
    add_company();
  }
  // Passes eleven parameters by reference to ENVOI_MAIL: the body is always "Bonjour,", the
  // attachment string is empty, and the priority and route integers are fixed. The procedure's
  // error code is returned as is; the tests treat 0 as a send that went out.
  int envoyer(const std::string& to, const std::string& cc, const std::string& bcc, const std::string& objet) {
    Chaine a(to), c(cc), b(bcc), o(objet), m("Bonjour,"), j("");
    Entier accuse(0), confirm(0), prio(3), modif(0), via(2);
    return interface("ENVOI_MAIL", {&a, &c, &b, &o, &m, &accuse, &confirm, &prio, &j, &modif, &via});
  }
  // The tests read the second argument 0 as "every entry", since read_journal(host, 1) later
  // yields exactly one, and they treat front() as the newest. On a read failure, a non-fatal
  // failure is recorded and an empty list is returned.
  std::vector<host::JournalEntry> journal() {
    auto entries = host::read_journal(*host, 0);
    EXPECT_TRUE(entries.ok());
    return entries.ok() ? *entries : std::vector<host::JournalEntry>{};
  }
  // A capture server as the SMTP route; with `imap_port`, each sent message copied there.
  std::unique_ptr<mail_test::ServerProcess> capture(const mail_test::TempDir& store, int imap_port = 0) {
    auto server = start_capture_server(store);
    EXPECT_NE(server->port(), 0);
    host::MailSettings s = loopback_smtp(server->port());
    // The copy to "Sent" is turned on only when an IMAP port is given. Otherwise imap stays empty.
    s.copy_sent = imap_port != 0;
    s.imap = imap_port ? "imap://127.0.0.1:" + std::to_string(imap_port) : "";
    use_mail_settings(s);
    return server;
  }
  std::shared_ptr<host::MailComponent> sysmail;
};

TEST_F(JournalOutcomeTest, EveryEnvelopeRecipientIsKeptWithItsKind) {
  mail_test::TempDir store;
  auto server = capture(store);
  // 300 addresses of about 90 characters: 27,000 characters of recipients.
  std::vector<std::string> lists[3];
  const char* kinds[] = {"a", "cc", "cci"};
  // Kind and index both go into each address, so all 300 addresses are distinct.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 100; ++i)
      lists[k].push_back(std::string("destinataire-") + kinds[k] + "-" + std::to_string(i) +
                         "-au-nom-particulierement-long@filiale-" + std::to_string(i) + ".exemple-de-domaine.fr");
  // The separator goes only between items: {"x","y"} with ";" gives "x;y", and an empty list gives
  // "".
  auto joined = [](const std::vector<std::string>& v, const std::string& sep) {
    std::string out;
    for (const auto& a : v) out += (out.empty() ? "" : sep) + a;
    return out;
  };
  // The addresses are sent joined by a bare ";". The journal checks below expect them rejoined
  // with "; ".
  ASSERT_EQ(envoyer(joined(lists[0], ";"), joined(lists[1], ";"), joined(lists[2], ";"), "Trois cents"), 0)
      << logged_errors();
  mail_test::Received got;
  ASSERT_TRUE(mail_test::read_newest(store, got));
  // Searching with the quotes included matches each address whole, never as part of a longer one.
  for (const auto& list : lists)
    for (const auto& a : list) ASSERT_NE(got.envelope.find("\"" + a + "\""), std::string::npos) << a;

  auto entries = journal();
  ASSERT_EQ(entries.size(), 1u);
  const host::JournalEntry& e = entries.front();
  EXPECT_EQ(e.state, host::SendState::Sent);
  EXPECT_EQ(e.to, joined(lists[0], "; "));
  EXPECT_EQ(e.cc, joined(lists[1], "; "));
  EXPECT_EQ(e.bcc, joined(lists[2], "; "));
  // The combined recipients field is To, then Cc, then Bcc, in that order. Bcc addresses are kept
  // too.
  EXPECT_EQ(e.recipients, joined(lists[0], "; ") + "; " + joined(lists[1], "; ") + "; " + joined(lists[2], "; "));
  EXPECT_EQ(e.server, "127.0.0.1:" + std::to_string(server->port()));
  // The recorded size must equal the raw byte count the capture server stored, not a size computed
  // before sending.
  EXPECT_EQ(e.size, static_cast<long long>(got.raw.size())) << "the size the server received";
  EXPECT_EQ(e.component, "") << "no send dialog, no document";
  EXPECT_EQ(e.document, "");
}

TEST_F(JournalOutcomeTest, LinkCutAfterTheMessageIsRecordedAsUncertain) {
  struct Case {
    std::string mode;
    int code;
    host::SendState state;
  } cases[] = {
      {"drop-after-data", vnt::mail::connection_lost_after_data, host::SendState::Uncertain},
      {"drop-after-rcpt", vnt::mail::connection_lost, host::SendState::Failed},
      {"554-after-data", vnt::mail::message_rejected, host::SendState::Failed},
  };
  // Only a link dropped after DATA is expected to be Uncertain. A drop after RCPT, or a 554 after
  // DATA, is expected as a plain failure with its own code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case starts its own misbehaving server, which is destroyed at the end of the iteration.
    mail_test::ServerProcess server({mail_test::source_dir + "/tests/mail/bad_smtp.py", "--mode", c.mode});
    ASSERT_NE(server.port(), 0);
    use_mail_settings(loopback_smtp(server.port()));
    EXPECT_EQ(envoyer("client@exemple.fr", "", "", "Facture"), c.code);
    auto entries = journal();
    // The journal keeps the entries of earlier cases, so front(), the newest entry, is this
    // case's.
    ASSERT_FALSE(entries.empty());
    const host::JournalEntry& e = entries.front();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.state, c.state);
    // The hand-over the component records must carry the same state as the journal.
    EXPECT_EQ(sysmail->hand_overs().back().entry.state, c.state);
    if (c.state == host::SendState::Uncertain) {
      EXPECT_TRUE(e.text.ends_with("Le message est peut-être arrivé : vérifiez auprès du destinataire avant de "
                                   "l'envoyer à nouveau."))
          << e.text;
      // rfind(prefix, 0) == 0 is a starts-with test on the journal text.
      EXPECT_EQ(e.text.rfind("Connexion perdue avant la confirmation du serveur SMTP 127.0.0.1:", 0), 0u) << e.text;
      EXPECT_EQ(sysmail->hand_overs().back().entry.text, e.text) << "the user is shown what the journal keeps";
    } else {
      EXPECT_EQ(e.text.find("peut-être arrivé"), std::string::npos) << e.text;
    }
  }
}

TEST_F(JournalOutcomeTest, ARefusedRecordWaitsInASpoolFileOrIsShownWhole) {
  mail_test::ServerProcess imap({mail_test::source_dir + "/tests/mail/fake_imap.py", "--mode", "accept"});
  ASSERT_NE(imap.port(), 0);
  struct Case {
    const char* name;
    bool locked;      // another process holds the database for writing
    long failing;     // boundary calls failing in a row after the hand-over (both journal tries, then the spool)
    host::JournalWrite where;
  } cases[] = {
      {"journal verrouillé", true, 0, host::JournalWrite::Spooled},
      {"journal refusé deux fois", false, 2, host::JournalWrite::Spooled},
      {"journal et dossier d'attente refusés", false, 3, host::JournalWrite::Lost},
  };
  // Counts the journal rows expected so far. A spooled case adds one row, once add_spooled_entries
  // runs; a Lost case adds none. Through the three cases the checks expect 0, then 1, 2 after the
  // first two, and 2 again.
  std::size_t journalled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh store, so count_messages() sees only this case's message.
    mail_test::TempDir store;
    auto server = capture(store, imap.port());
    const std::string subject = std::string("Facture — ") + c.name;
    // Standard error is captured because a Lost record must be printed there whole.
    testing::internal::CaptureStderr();
    {
      // The lock lives only in this inner block, so it is dropped before journal() and the spool
      // checks read the database.
      std::optional<WriteLock> lock;
      if (c.locked) lock.emplace(dir.path() + "/vntemail.sqlite");
      host->faults().fail_calls(2, c.failing);  // call 1 is the hand-over itself
      // The server accepts: the outcome is a success whatever the journal says.
      EXPECT_EQ(envoyer("client@exemple.fr", "compta@exemple.fr", "", subject), 0) << logged_errors();
      // Disarms the injected faults, as the walk does after its send, so the checks below run
      // unfaulted.
      host->faults().fail_call(0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mail_test::count_messages(store), 1u);
    const host::HandOver& h = sysmail->hand_overs().back();
    EXPECT_EQ(h.entry.state, host::SendState::Sent);
    // ASSERT, because the branches below depend on where the record went.
    ASSERT_EQ(h.journal.where, c.where);
    // The journal row count is unchanged by this send: its record went to the spool or nowhere.
    EXPECT_EQ(journal().size(), journalled);
    if (c.where == host::JournalWrite::Lost) {
      // Nothing kept it: the user is shown the record itself, on standard error and in the log.
      for (const std::string& part : {h.entry.date + " " + h.entry.time, h.entry.message_id,
                                      std::string("client@exemple.fr; compta@exemple.fr"), "« " + subject + " »"}) {
        EXPECT_NE(h.journal.unkept.find(part), std::string::npos) << part << "\n" << h.journal.unkept;
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
      }
      EXPECT_NE(h.journal.unkept.find("il n'est gardé nulle part"), std::string::npos) << h.journal.unkept;
      EXPECT_NE(logged_errors().find(h.journal.unkept), std::string::npos) << logged_errors();
      EXPECT_TRUE(std::any_of(dialogs.shown.begin(), dialogs.shown.end(),
                              [&](const auto& d) { return d.kind == "message" && d.text == h.journal.unkept; }))
          << "the dialog shows it too";
      // A lost record must leave no spool file behind.
      EXPECT_EQ(host::spooled_entry_count(*host), 0u);
      continue;
    }
    // Spool files live in the data folder's "journal-en-attente" directory.
    EXPECT_EQ(fs::path(h.journal.spool_file).parent_path(), fs::path(dir.path()) / "journal-en-attente");
    EXPECT_EQ(host::spooled_entry_count(*host), 1u);
    // The next run takes it into the journal once, with the copy's outcome noted in the spool file.
    auto added = host::add_spooled_entries(*host);
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(*added, 1u);
    // A second pass adds nothing, so a spooled record is never journalled twice.
    EXPECT_EQ(*host::add_spooled_entries(*host), 0u);
    EXPECT_EQ(host::spooled_entry_count(*host), 0u);
    auto entries = journal();
    // journalled is incremented before the comparison, so it now counts this case's row.
    ASSERT_EQ(entries.size(), ++journalled);
    const host::JournalEntry& e = entries.front();
    EXPECT_EQ(e.state, host::SendState::Sent);
    EXPECT_EQ(e.subject, subject);
    EXPECT_EQ(e.to, "client@exemple.fr");
    EXPECT_EQ(e.cc, "compta@exemple.fr");
    EXPECT_EQ(e.user, "marie");
    EXPECT_EQ(e.message_id, h.entry.message_id);
    EXPECT_EQ(e.date, h.entry.date);
    EXPECT_EQ(e.time, h.entry.time);
    // COPIE with the folder name "Sent" is the IMAP copy's outcome, read back from the spool file.
    EXPECT_EQ(e.copy, "COPIE");
    EXPECT_EQ(e.copy_text, "Sent");
  }
}

TEST_F(JournalOutcomeTest, ACopyToSentThatHangsIsCutAtItsLimitAfterTheSendIsJournalled) {
  // Reinstalled with a third duration of 2 seconds. This is the limit the abandoned copy's text
  // and the progress dialog are expected to report.
  sysmail = host::install_sysmail(
      *host, host::SysmailOptions{std::chrono::seconds(5), std::chrono::seconds(30), std::chrono::seconds(2)});
  mail_test::TempDir store, marks;
  // The hang-append mode writes the mark file once the APPEND command arrives, then never answers
  // it.
  mail_test::ServerProcess imap({mail_test::source_dir + "/tests/mail/fake_imap.py", "--mode", "hang-append", "--mark",
                                 marks.file("append")});
  ASSERT_NE(imap.port(), 0);
  auto server = capture(store, imap.port());
  // Cleared, so that only this send's dialogs are searched for the progress message.
  dialogs.shown.clear();
  EXPECT_EQ(envoyer("client@exemple.fr", "", "", "Facture"), 0) << logged_errors();
  EXPECT_TRUE(fs::exists(marks.file("append"))) << "the copy reached the APPEND";
  auto entries = journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().state, host::SendState::Sent);
  // The send stays Sent while the copy alone is marked ECHEC, with the limit and the IMAP server
  // named in its text.
  EXPECT_EQ(entries.front().copy, "ECHEC");
  const std::string where = "127.0.0.1:" + std::to_string(imap.port());
  EXPECT_EQ(entries.front().copy_text, "Copie dans le dossier « Envoyés » abandonnée (ajout au dossier « Sent », "
                                       "serveur IMAP " + where + ") : pas terminée en 2 s ; le message est parti, sa "
                                       "copie n'y est peut-être pas.");
  bool shown = false;
  for (const auto& d : dialogs.shown)
    shown |= d.kind == "progress" && d.text.starts_with("Copie dans le dossier « Envoyés » en cours (serveur IMAP " +
                                                         where + ", 2 s au plus)");
  EXPECT_TRUE(shown) << "the wait is shown";
}

// --- the send dialog's road with each boundary call failing in turn ---

constexpr const char* kSender = "facturation@menuiserie-durand.fr";

class FaultWalkTest : public CaptureServerTest {
 protected:
  void SetUp() override {
    CaptureServerTest::SetUp();
    // The demonstration data points at this fixture's capture server and uses kSender as the
    // sender.
    host::seed_demo_data(*host, host::DemoOptions{"127.0.0.1", server->port(), kSender});
    set("GESCOM", "VNTSTE", "1", "SAUVEPDF", "1");
    ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0) << logged_errors();
    // Each sent message is also filed in "Sent": the copy and its journal update are in the walk.
    ASSERT_NE(imap.port(), 0);
    // The settings the demonstration wrote are kept, and only the copy-to-Sent fields change.
    host::MailSettings s = host::read_mail_settings(*host);
    s.copy_sent = true;
    s.imap = "imap://127.0.0.1:" + std::to_string(imap.port());
    use_mail_settings(s);
  }
  int send_invoice(const std::string& name) {
    Chaine folder(pdfs.path().string()), file(name), component("VNTEFAC"), ident(host::demo::kInvoice);
    Entier ui(0);
    return interface("ENVOYER_MAIL", {&folder, &file, &component, &ident, &ui});
  }
  // Records the journal holds as sent, and those waiting in the spool folder.
  std::size_t recorded_as_sent() {
    auto entries = host::read_journal(*host, 0);
    EXPECT_TRUE(entries.ok());
    std::size_t n = 0;
    if (entries.ok())
      for (const auto& e : *entries) n += e.state == host::SendState::Sent;
    return n;
  }
  std::size_t filed_rows(const std::string& name) {
    // Counts the SYSGED rows of base "$$" whose NOM equals the file name.
    auto n = host->data().table("$$", "SYSGED").count({{"NOM", 1, host::storage::Operator::Equal, name}});
    EXPECT_TRUE(n.ok());
    return n.ok() ? static_cast<std::size_t>(*n) : 0;
  }
  // Temporary files of an interrupted write: hidden names in the data folder's tree.
  std::vector<std::string> leftovers() {
    // The data folder is searched recursively, the print folder only at its top level.
    std::vector<std::string> out;
    for (const auto& f : fs::recursive_directory_iterator(dir.path()))
      if (f.is_regular_file() && f.path().filename().string()[0] == '.') out.push_back(f.path().string());
    for (const auto& f : fs::directory_iterator(pdfs.path()))
      if (f.path().filename().string()[0] == '.') out.push_back(f.path().string());
    return out;
  }

  mail_test::TempDir pdfs;
  // As a member, the IMAP server starts when the fixture is constructed, before SetUp reads its
  // port.
  mail_test::ServerProcess imap{{mail_test::source_dir + "/tests/mail/fake_imap.py", "--mode", "accept"}};
};

TEST_F(FaultWalkTest, EachFailingCallEndsInSuccessOrAnAllowedErrorWithNothingLostOrMisrecorded) {
  const std::string pdf_bytes = "%PDF-1.4\n" + mail_test::sample_bytes(8 * 1024, 5) + "\n%%EOF\n";
  // n is the number of the boundary call made to fail. The loop ends at the first run in which the
  // armed fault never fires, meaning the road made fewer than n calls.
  long n = 1;
  bool complete = false;
  std::set<host::FaultSite> failed_sites;
  for (; n <= 100 && !complete; ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " fails");
    // Each run gets its own file name, so one run's moved or left-behind PDF cannot affect the
    // next.
    const std::string name = "F2026-0042-" + std::to_string(n) + ".pdf";
    const std::string pdf = pdfs.file(name);
    write_file(pdf, pdf_bytes);
    dialogs.shown.clear();
    dialogs.actions.clear();
    dialogs.answers.clear();
    dialogs.actions.push_back({host::ScreenAction::Branch, "VALIDER", ""});
    // Confirm; after a failed dispatch, give up (the PDF stays) and keep it unsent.
    dialogs.answers = {"1", "1", "1"};
    const std::size_t received_before = mail_test::count_messages(store);

    host->faults().fail_call(n);
    const int code = send_invoice(name);
    // Complete means no fault fired. In that case fired_site() is not read.
    complete = !host->faults().fired();
    if (!complete) failed_sites.insert(host->faults().fired_site());
    host->faults().fail_call(0);

    // The dialog's own outcome is always 0: failures are shown to the user, not returned.
    EXPECT_EQ(code, 0) << logged_errors();
    // Only this run's messages are counted, against the baseline taken before the send.
    const std::size_t received = mail_test::count_messages(store) - received_before;
    EXPECT_LE(received, 1u);
    // The PDF is whole, in its folder or in the store, and filed at most once.
    const std::string stored = dir.path() + "/ged/VNTEFAC/" + name;
    const bool in_folder = fs::exists(pdf), in_store = fs::exists(stored);
    EXPECT_TRUE(in_folder || in_store) << "the PDF is lost";
    if (in_folder) {
      EXPECT_EQ(read_file(pdf), pdf_bytes);
    }
    if (in_store) {
      EXPECT_EQ(read_file(stored), pdf_bytes);
      EXPECT_EQ(filed_rows(name), 1u) << "a stored PDF is indexed";
    }
    if (received == 0) {
      EXPECT_TRUE(in_folder) << "an unsent PDF stays where it was printed";
    }
    // What reached the server is what the journal (or its spool) says was sent, and nothing else;
    // every hand-over is recorded exactly once.
    EXPECT_EQ(recorded_as_sent() + host::spooled_entry_count(*host), mail_test::count_messages(store));
    auto size = host::journal_size(*host);
    ASSERT_TRUE(size.ok());
    // journal_size counts entries of every state. With the spool, it must match one record per
    // hand-over, failed ones included.
    EXPECT_EQ(static_cast<std::size_t>(*size) + host::spooled_entry_count(*host), sysmail->hand_overs().size());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    if (complete) {
      EXPECT_EQ(received, 1u);
      EXPECT_TRUE(in_store && !in_folder);
      // The journal names the document the dialog carried.
      auto newest = host::read_journal(*host, 1);
      ASSERT_TRUE(newest.ok());
      ASSERT_EQ(newest->size(), 1u);
      EXPECT_EQ(newest->front().component, "VNTEFAC");
      EXPECT_EQ(newest->front().document, host::demo::kInvoice);
      EXPECT_EQ(newest->front().attachments, name);
      EXPECT_EQ(newest->front().copy, "COPIE");
    }
  }
  EXPECT_TRUE(complete) << "the road did not complete within 100 failing calls";
  // After the loop, n is one past the completing run, n - 1, which failed no call. So n - 2 calls
  // were walked: with a 10-call road, runs 1 to 10 fire, run 11 completes, and 10 is recorded.
  RecordProperty("failing_calls_walked", static_cast<int>(n - 2));
  // Every one of these four fault sites must have been hit at least once during the walk.
  EXPECT_EQ(failed_sites, (std::set<host::FaultSite>{host::FaultSite::FileWrite, host::FaultSite::TableWrite,
                                                     host::FaultSite::MailSend, host::FaultSite::MailCopy}))
      << "the walk fails the hand-over, the journal, the copy to Sent, the document store's copy and its index";
}

}  // namespace
