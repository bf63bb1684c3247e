// The training send dialog on the demonstration's training records in a real data folder:
// opened through INTERFACE "ENVOYER_MAIL_DIDACTIS", driven by scripted screen actions, with a
// stand-in dispatch program that records what it is handed and answers a chosen code.
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "host/components/training_demo.h"
#include "host/runtime/storage/stored_table.h"
#include "envoi_fictif.h"

namespace {

class SmailForTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    remplacer_envoi();
    host::seed_training_demo(*host);
    ASSERT_EQ(interface("INIT_PARAM_DIDACTIS"), 0) << logged_errors();
    insert("$$", "PREF", {{"CODE", "marie|EMAIL"}, {"INF1", "formation@durand.fr"}, {"INF2", "SMTP"},
                          {"INF5", "127.0.0.1"}, {"INF7", "3"}});
    // A third trainee without address, a second trainer, one without address.
    insert("GESCOM", "VNTCONTA", {{"IDENT", "STAG-3"}, {"PRENOM", "Léa"}, {"NOM", "Sans"}});
    insert("BP", "LPERS", {{"COFOR", "SEC2026A03"}, {"COFORFOR", "SEC2026A"}, {"CLIEN_COCLI", "DEMO-CLI-ATB"},
                           {"VNTCONTA_IDENT", "STAG-3"}});
    insert("BP", "ANIMA", {{"COANI", "ANI02"}, {"NOM", "Renaud"}, {"PRNOM", "Yves"}, {"EMAIL", "yves@renaud.fr"}});
    insert("BP", "ANIMA", {{"COANI", "ANI03"}, {"NOM", "Vide"}, {"PRNOM", "Eve"}});
    pdf = dir.file("doc.pdf");
    write_file(pdf, "%PDF-1.4 formation");
    host->components().add("SYSGED", "AJOUTER", [this](host::ComponentCall& c) -> int {
      filed.push_back(c.text(0) + " " + c.text(1) + " " + c.text(2));
      return 0;
    });
  }

  /// The template of `code` with these To flags (Cc and Bcc none).
  void flags(const std::string& code, const std::string& dest) { set("GESCOM", "VNTEMAIL", code, "DEST", dest); }

  /// What the training application does once the document is printed.
  void open(const std::string& kind, const std::string& key, const std::string& trainer = "") {
    Chaine folder(dir.path()), file("doc.pdf"), component(kind), ident(key), ani(trainer);
    interface("ENVOYER_MAIL_DIDACTIS", {&folder, &file, &component, &ident, &ani});
  }
  /// Opens the dialog, sends, and answers `answers` to its questions in turn.
  void send(const std::string& kind, const std::string& key, const std::string& trainer = "",
            std::deque<std::string> answers = {"1"}) {
    press("VALIDER");
    dialogs.answers = std::move(answers);
    open(kind, key, trainer);
  }
  void press(const std::string& branch) { dialogs.actions.push_back({host::ScreenAction::Branch, branch, ""}); }
  std::string shown(const std::string& control) const {
    return host->screens().at("VNTEMAIL-SMAIL_FOR").state(control).shown;
  }
  std::vector<std::string> messages() const { return dialogs.texts_of("message"); }

  std::string pdf;
  std::vector<std::string> filed;  // SYSGED AJOUTER calls: component, identifier, path
};

TEST_F(SmailForTest, DefaultRecipientsSubjectAndMessageByPositionAndDocumentKind) {
  struct Case {
    const char* kind;
    const char* key;
    const char* trainer;
    const char* dest;  // To flags; "" keeps the template's
    const char* to;    // nullptr: not looked at
    const char* subject = nullptr;  // with the message, read from the course and the trainee line
    const char* message = nullptr;
  } cases[] = {
      // The cold questionnaire falls back to the company's address, listed once.
      {"QUESTIONNAIRE2", "SEC2026A03", "", "10000000", "compta@ateliers-bocage.fr"},
      {"QUESTIONNAIRE2", "SEC2026A03", "", "11000000", "compta@ateliers-bocage.fr"},
      {"QUESTIONNAIRE2", "SEC2026A01", "", "11000000", "marc.leroy@ateliers-bocage.fr; compta@ateliers-bocage.fr"},
      {"QUESTIONNAIRE", "SEC2026A03", "", "10000000", ""},  // no fallback for the other kinds
      // A convention reads the course (eight characters) and the trainee line (the whole key).
      {"CONVENTION", "SEC2026A01", "", "", "rh@ateliers-bocage.fr"},
      {"CONVENTION", "SEC2026A01", "", "10100001",
       "marc.leroy@ateliers-bocage.fr; rh@ateliers-bocage.fr; sophie.dubois@formateurs-bois.fr"},
      // Positions 6 and 7 alone: the training company's person in charge and assistant.
      {"SIGNALETIQUE", "SEC2026A", "", "00000110", "responsable@durand-formation.fr; assistante@durand-formation.fr"},
      // The OPCA and its contact, only for a trainee it funds.
      {"ATTESTATION", "SEC2026A02", "", "00011000", "dossiers@opca-bois.fr; luc.bernard@opca-bois.fr"},
      {"ATTESTATION", "SEC2026A01", "", "00011000", ""},
      // A mission letter goes to the trainer named by the caller, not the course's.
      {"LETTRE", "SEC2026A", "ANI02", "", "yves@renaud.fr"},
      {"LETTRE", "SEC2026A", "", "", ""},
      {"PRESENCE", "SEC2026A", "", "00000001", "sophie.dubois@formateurs-bois.fr"},
      // An unknown kind takes the general training template: nothing by default.
      {"INCONNU", "SEC2026A01", "", "", ""},
      {"CONVENTION", "SEC2026A01", "ANI01", "", nullptr, "Convention de formation",
       "Veuillez trouver ci-joint notre convention de stage n° SEC2026A"},
      {"INVITATION", "SEC2026A02", "ANI01", "", nullptr,
       "invitation au stage SEC2026A pour les dates du 18/01/2027 au 19/01/2027",
       "Veuillez trouver ci-joint votre convocation à la session de formation n° SEC2026A"},
      {"LETTRE", "SEC2026A", "ANI01", "", nullptr, "Lettre de mission de la session n° SEC2026A",
       "Veuillez trouver ci-joint votre lettre de mission pour la formation n° SEC2026A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.key + " " + c.dest);
    if (*c.dest) flags(c.kind, c.dest);
    open(c.kind, c.key, c.trainer);
    if (c.to) {
      EXPECT_EQ(shown("V_DESTINATAIRE"), c.to);
    }
    if (c.subject) {
      EXPECT_EQ(shown("V_OBJET"), c.subject);
      EXPECT_EQ(shown("V_MESSAGE"), c.message);
    }
    write_file(pdf, "%PDF-1.4 formation");  // closing without sending may have consumed it
  }
  EXPECT_EQ(logged_errors(), "");
  // The earlier dialog read an OPCA and its contact: a trainee without OPCA still gets neither.
  open("ATTESTATION", "SEC2026A02");
  flags("ATTESTATION", "00011000");
  open("ATTESTATION", "SEC2026A01");
  EXPECT_EQ(shown("V_DESTINATAIRE"), "");
}

TEST_F(SmailForTest, MarksTheDocumentAsSentAfterASuccessfulDispatchOnly) {
  struct Case {
    const char* kind;
    const char* key;
    const char* trainer;
    const char* table;
    const char* record;
    const char* field;
  } cases[] = {
      {"CONVENTION", "SEC2026A01", "", "FORCLI", "SEC2026A|ATB", "FLAG_C"},
      {"CONVENTION", "SEC2026A02", "", "FORCLI", "SEC2026A|ATB", "FLAG_C"},  // the link exists: updated
      {"LETTRE", "SEC2026A", "ANI02", "FORANI", "SEC2026A|ANI02", "FLAG_L"},
      {"QUESTANI", "SEC2026A", "ANI02", "FORANI", "SEC2026A|ANI02", "FLAG_Q"},
      {"PRESENCE", "SEC2026A", "", "FORMA", "SEC2026A", "FLAG_F"},
      {"SIGNALETIQUE", "SEC2026A01", "", "FORMA", "SEC2026A", "FLAG_S"},
      {"ATTESTATION", "SEC2026A02", "", "LPERS", "SEC2026A02", "FLAG_A"},
      {"INVITATION", "SEC2026A02", "", "LPERS", "SEC2026A02", "FLAG_I"},
      {"QUESTIONNAIRE", "SEC2026A02", "", "LPERS", "SEC2026A02", "FLAG_Q"},
      {"QUESTIONNAIRE2", "SEC2026A01", "", "LPERS", "SEC2026A01", "FLAG_Q2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.key);
    flags(c.kind, "00000010");
    if (stored("BP", c.table, c.record, c.field) == "1") set("BP", c.table, c.record, c.field, "0");
    // A refused dispatch, then "Abandonner": nothing marked, the PDF kept.
    g_codes = {9};
    send(c.kind, c.key, c.trainer, {"1", "1"});
    ASSERT_FALSE(g_envois.empty());
    EXPECT_EQ(g_envois.back().params[1], "assistante@durand-formation.fr");
    std::string before = stored("BP", c.table, c.record, c.field);
    EXPECT_NE(before, "1");
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // Sent: marked.
    send(c.kind, c.key, c.trainer);
    EXPECT_EQ(stored("BP", c.table, c.record, c.field), "1");
    write_file(pdf, "%PDF-1.4 formation");
  }
  EXPECT_EQ(stored("BP", "FORANI", "SEC2026A|ANI02", "COANI"), "ANI02");
  EXPECT_EQ(stored("BP", "FORCLI", "SEC2026A|ATB", "VNTCLI_CODE"), "ATB");
  EXPECT_EQ(stored("BP", "LPERS", "SEC2026A01", "DATE_ENV_QF1"), [] {
    Date d = Date::dateCourante();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.annee(), d.mois(), d.jour());
    return std::string(buf);
  }());
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(SmailForTest, PdfIsFiledUnderTheCourseOrDeleted) {
  // SAUVEPDF on (the demonstration's): sent, then filed under the course, not the document kind.
  send("ATTESTATION", "SEC2026A02");
  EXPECT_EQ(filed, std::vector<std::string>{"FORMA SEC2026A " + dir.path() + "\\doc.pdf"});
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "once filed, the original is consumed";
  // Abandon with the PDF kept: filed under the course too.
  write_file(pdf, "%PDF");
  filed.clear();
  dialogs.answers = {"1"};
  open("LETTRE", "SEC2026A", "ANI01");
  EXPECT_EQ(filed, std::vector<std::string>{"FORMA SEC2026A " + dir.path() + "\\doc.pdf"});
  // SAUVEPDF off: deleted, never filed.
  set("BP", "PARAMSOC", "1", "SAUVEPDF", "0");
  write_file(pdf, "%PDF");
  filed.clear();
  send("CONVENTION", "SEC2026A01");
  EXPECT_TRUE(filed.empty());
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(SmailForTest, TrainerPickerAddsTheTrainerOrSaysWhy) {
  struct Pick {
    const char* code;
    const char* retour;
  };
  std::deque<Pick> picks;
  host->components().add("SAIBASE", "CHOISIR_ANIMA_PDF", [&](host::ComponentCall& c) -> int {
    Pick p = picks.front();
    picks.pop_front();
    c.set_text(0, p.code);
    c.set_text(1, p.retour);
    return 0;
  });
  struct Case {
    const char* code;
    const char* retour;
    const char* button;
    const char* cc;       // Cc list afterwards
    const char* message;  // "" when none
  } cases[] = {
      {"ANI02", "1", "ANIM2", "", ""},  // cancelled
      {"ZZ\"+9", "0", "ANIM2", "", "Animateur <ZZ\"+9> inconnu"},
      {"ANI03", "0", "ANIM2", "", "Vous n'avez pas défini d'adresse email pour cet animateur"},
      {"ANI02", "0", "ANIM2", "yves@renaud.fr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dialogs.shown.clear();
    picks.push_back({c.code, c.retour});
    press(c.button);
    open("LETTRE", "SEC2026A", "ANI01");
    EXPECT_EQ(shown("V_COPIE"), c.cc);
    std::vector<std::string> expected;
    if (*c.message) expected.push_back(c.message);
    EXPECT_EQ(messages(), expected);
    write_file(pdf, "%PDF");
  }
  // An empty code clears the list it targets.
  picks.push_back({"", "0"});
  press("ANIM1");
  open("LETTRE", "SEC2026A", "ANI02");
  EXPECT_EQ(shown("V_DESTINATAIRE"), "");
}

TEST_F(SmailForTest, CallerKeysAreDataNeverExpressionText) {
  // A trainee line and a trainer whose codes hold quotes and "+": read and marked as themselves.
  const std::string line = "SEC2026A\"+\"X'";
  const std::string trainer = "A\"+B";
  insert("GESCOM", "VNTADR", {{"IDENT", "ADR-Q"}, {"EMAIL", "quote@exemple.fr"}});
  insert("GESCOM", "VNTCONTA", {{"IDENT", "STAG-Q"}, {"VNTADR_IDENT", "ADR-Q"}});
  insert("BP", "LPERS", {{"COFOR", line}, {"COFORFOR", "SEC2026A"}, {"VNTCONTA_IDENT", "STAG-Q"}});
  insert("BP", "ANIMA", {{"COANI", trainer}, {"EMAIL", "guillemet@exemple.fr"}});
  send("ATTESTATION", line);
  ASSERT_FALSE(g_envois.empty());
  EXPECT_EQ(g_envois.back().params[1], "quote@exemple.fr");
  EXPECT_EQ(stored("BP", "LPERS", line, "FLAG_A"), "1");
  EXPECT_EQ(stored("BP", "LPERS", "SEC2026A01", "FLAG_A"), "");
  write_file(pdf, "%PDF");
  send("LETTRE", "SEC2026A", trainer);
  EXPECT_EQ(g_envois.back().params[1], "guillemet@exemple.fr");
  EXPECT_EQ(stored("BP", "FORANI", "SEC2026A|" + trainer, "FLAG_L"), "1");
  EXPECT_EQ(logged_errors(), "");
}

}  // namespace
