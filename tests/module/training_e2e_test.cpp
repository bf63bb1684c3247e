// A training document on the whole road: the demonstration's training records in a real
// SQLite folder, the default training templates, the real mail and document-store components,
// a capture SMTP server on 127.0.0.1, "ENVOYER_MAIL_DIDACTIS" as the training application calls
// it, and the sent marks in the training tables afterwards.
#include <filesystem>
#include <string>
#include <vector>

#ifndef VNT_SOURCE_DIR
#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#endif
#include "capture_fixture.h"
#include "host/components/demo_data.h"
#include "host/components/mail_journal.h"
#include "host/components/training_demo.h"
#include "tests/mail/mail_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfirm = "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?";

class TrainingE2eTest : public CaptureServerTest {
 protected:
  void SetUp() override {
    CaptureServerTest::SetUp();
    host::seed_demo_data(*host, host::DemoOptions{"127.0.0.1", server->port(), "formation@durand-formation.fr"});
    host::seed_training_demo(*host);
    ASSERT_EQ(interface("INIT_PARAM_DIDACTIS"), 0) << logged_errors();
  }

  void sauvepdf(int value) { set("BP", "PARAMSOC", "1", "SAUVEPDF", std::to_string(value)); }
  /// Prints the convention's PDF; its path.
  std::string print_convention() {
    write_file(pdf_path(), pdf_bytes);
    return pdf_path();
  }
  std::string pdf_path() const { return pdfs.file(kPdf); }
  /// What the training application does once the convention is printed.
  int send_convention() {
    Chaine folder(pdfs.path().string()), file(kPdf), kind("CONVENTION"), key(host::demo::kTraineeLine), trainer("");
    return interface("ENVOYER_MAIL_DIDACTIS", {&folder, &file, &kind, &key, &trainer});
  }
  std::string flag_c() {
    return stored("BP", "FORCLI", std::string(host::demo::kCourse) + "|" + host::demo::kTrainingClientCode, "FLAG_C");
  }
  std::vector<host::JournalEntry> journal() {
    auto entries = host::read_journal(*host, 100);
    EXPECT_TRUE(entries.ok());
    return entries.ok() ? *entries : std::vector<host::JournalEntry>{};
  }
  void press(const std::string& branch) { dialogs.actions.push_back({host::ScreenAction::Branch, branch, ""}); }

  static constexpr const char* kPdf = "Convention SEC2026A01.pdf";
  mail_test::TempDir pdfs;  // where the training application prints its PDFs
  const std::string pdf_bytes = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n" + mail_test::sample_bytes(12 * 1024, 7) + "\n%%EOF\n";
};

TEST_F(TrainingE2eTest, ConventionReachesTheCompanyContactAndIsMarkedAndFiledOrDeleted) {
  for (int save : {1, 0}) {
    SCOPED_TRACE("SAUVEPDF " + std::to_string(save));
    sauvepdf(save);
    print_convention();
    dialogs.shown.clear();
    const std::size_t received_before = mail_test::count_messages(store);
    press("VALIDER");
    dialogs.answers = {"1"};
    EXPECT_EQ(send_convention(), 0) << logged_errors();
    EXPECT_EQ(dialogs.texts_of("question"), std::vector<std::string>{kConfirm});
    EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
    EXPECT_EQ(logged_errors(), "");

    ASSERT_EQ(mail_test::count_messages(store), received_before + 1);
    mail_test::Received got;
    ASSERT_TRUE(mail_test::read_newest(store, got));
    EXPECT_NE(got.envelope.find("\"rcpt_tos\": [\"rh@ateliers-bocage.fr\"]"), std::string::npos) << got.envelope;
    EXPECT_STREQ(g_mime_message_get_subject(got.message), "Convention de formation");
    GMimeObject* attached = mail_test::part_named(got.message, kPdf);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(mail_test::decoded_content(attached), pdf_bytes);

    EXPECT_EQ(flag_c(), "1");
    EXPECT_FALSE(fs::exists(pdf_path()));
    const std::string filed = dir.path() + "/ged/FORMA/" + kPdf;
    if (save == 1) {
      EXPECT_EQ(read_file(filed), pdf_bytes);
    } else {
      EXPECT_FALSE(fs::exists(filed));
    }
    // Reset for the next round, so that the mark is seen again.
    auto t = host->data().table("BP", "FORCLI");
    ASSERT_TRUE(t.remove(std::string(host::demo::kCourse) + "|" + host::demo::kTrainingClientCode).ok());
    if (fs::exists(filed)) fs::remove(filed);
  }
}

TEST_F(TrainingE2eTest, RefusedDispatchMarksNothingAndKeepsThePdf) {
  // Nothing listens any more on the settings' port: the user gives up after the retry question.
  server.reset();
  print_convention();
  press("VALIDER");
  dialogs.answers = {"1", "1"};
  EXPECT_EQ(send_convention(), 0);
  auto questions = dialogs.texts_of("question");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], kConfirm);
  EXPECT_EQ(questions[1].rfind("L'erreur ci-dessous a empêché l'envoi du message :@@", 0), 0u) << questions[1];
  EXPECT_EQ(flag_c(), "(absent)");
  EXPECT_EQ(read_file(pdf_path()), pdf_bytes);
  auto lines = host->data().table("BP", "LPERS").read(host::demo::kTraineeLine);
  ASSERT_TRUE(lines.ok());
  for (const char* f : {"FLAG_A", "FLAG_I", "FLAG_Q", "FLAG_Q2"}) EXPECT_EQ(lines->get(f), "") << f;
}

TEST_F(TrainingE2eTest, SentButNotMarkedIsToldAndTheJournalSaysSent) {
  sauvepdf(0);
  // A first run counts the boundary calls of a whole send; the last one is the mark.
  print_convention();
  host->faults().fail_call(1000000);
  press("VALIDER");
  dialogs.answers = {"1"};
  ASSERT_EQ(send_convention(), 0);
  const long calls = host->faults().calls();
  ASSERT_EQ(flag_c(), "1");
  ASSERT_TRUE(host->data().table("BP", "FORCLI").remove(std::string(host::demo::kCourse) + "|" +
                                                        host::demo::kTrainingClientCode).ok());

  print_convention();
  dialogs.shown.clear();
  const std::size_t received_before = mail_test::count_messages(store);
  host->faults().fail_call(calls);
  press("VALIDER");
  dialogs.answers = {"1"};
  EXPECT_EQ(send_convention(), 0);
  ASSERT_TRUE(host->faults().fired());
  EXPECT_EQ(host->faults().fired_site(), host::FaultSite::TableWrite);
  host->faults().fail_call(0);
  EXPECT_EQ(mail_test::count_messages(store), received_before + 1);
  EXPECT_EQ(dialogs.texts_of("message"),
            std::vector<std::string>{"Le document a bien été envoyé, mais il n'a pas pu être marqué comme envoyé dans "
                                     "le suivi de la formation.@Ne le renvoyez pas : marquez-le comme envoyé "
                                     "vous-même."});
  EXPECT_EQ(flag_c(), "(absent)");
  auto entries = journal();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.front().code, 0);
  EXPECT_EQ(entries.front().recipients, "rh@ateliers-bocage.fr");
}

}  // namespace
