/*
 * Tests the interactive mail settings editor reached through the VNTPARAM component's
 * PARAMETRER_SMTP event, driving it with scripted text answers. The fixture queues answers, calls
 * the event with no parameters, then reads back the user's EMAIL preference record, the separate
 * secrets file and the log file. Answers are consumed in prompt order, so each test queues exactly
 * what the editor will ask for, including a retry after every refused value.
 */
#include <fstream>
#include <sstream>

#include "component_fixture.h"
#include "host/runtime/data.h"

class MailSettingsTest : public ComponentTest {
 protected:
  // Returns the event's status: the tests expect 0 after a completed edit and 1 when a prompt is
  // cancelled.
  int edit() {
    EvtParamRef none(std::vector<Donnee*>{});
    return call("VNTPARAM", "PARAMETRER_SMTP", &none);
  }
  // Each entry answers one text prompt in order; std::nullopt stands for cancelling that prompt.
  void answer(std::initializer_list<std::optional<std::string>> texts) {
    for (const auto& t : texts) dialogs.texts.push_back(t);
  }
  // The whole record as "INF1=..|INF2=..", for comparisons that show every field.
  std::string settings() {
    // "(none)" makes a comparison fail readably when no record has been written.
    auto r = host->data().table("$$", "PREF").read("marie|EMAIL");
    if (!r.ok()) return "(none)";
    std::string out;
    // INF1 to INF10 are always listed, empty ones included, so a stray or missing write changes
    // the string.
    for (int i = 1; i <= 10; ++i) out += "INF" + std::to_string(i) + "=" + r->get("INF" + std::to_string(i)) + "|";
    return out;
  }
  // The user's secrets file, where the password goes instead of the table.
  std::string secrets() {
    // A file that cannot be opened gives an empty string, since the stream copy then inserts
    // nothing.
    std::ifstream in(dir.file("secrets/marie.json"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log_file_text() {
    std::ifstream in(dir.file("vntemail.log"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Shows the normalisation: "smtp" is stored as SMTP, INF4 stays empty because the password goes to
// the secrets file, and INF7 to INF9 get their defaults.
TEST_F(MailSettingsTest, ValidEditWritesEveryFieldOnceWithDefaults) {
  // No record yet: one prompt per field, in order, then one record.
  answer({"marie@menuiserie.fr", "smtp", "marie", "s3cret!", "smtp.menuiserie.fr", "587", "STARTTLS"});
  ASSERT_EQ(edit(), 0);
  EXPECT_EQ(settings(),
            "INF1=marie@menuiserie.fr|INF2=SMTP|INF3=marie|INF4=|INF5=smtp.menuiserie.fr|INF6=587|"
            "INF7=3|INF8=0|INF9=0|INF10=starttls|");
  EXPECT_EQ(dialogs.texts_of("ask_text"),
            (std::vector<std::string>{"Adresse de l'expéditeur", "Mode d'envoi (SMTP ou MAPI)",
                                      "Compte SMTP (vide : sans authentification)",
                                      "Mot de passe SMTP (vide : inchangé)", "Serveur SMTP", "Port SMTP",
                                      "Sécurité SMTP (none, starttls, tls ou auto : TLS direct sur le port 465, "
                                      "sinon STARTTLS si proposé)"}));
  EXPECT_TRUE(dialogs.texts_of("message").empty());
  EXPECT_NE(secrets().find("\"s3cret!\""), std::string::npos) << "the password is kept apart from the table";

  // Editing again: an empty password keeps the stored one; the settings the editor does not ask for stay.
  put("$$", "PREF", {{"CODE", "paul|EMAIL"}, {"INF1", "paul@x.fr"}});
  // INF7 is changed in storage behind the editor's back, to prove a field it never asks for
  // survives the next edit.
  auto t = host->data().table("$$", "PREF");
  auto r = t.read("marie|EMAIL");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->set("INF7", "1").ok());
  ASSERT_TRUE(t.update(*r).ok());
  // The blank account is stored empty while the blank password keeps the stored secret; the
  // server's spaces are trimmed and the blank security answer becomes "auto".
  answer({"marie@menuiserie.fr", "MAPI", "", "", " 127.0.0.1 ", "465", ""});
  ASSERT_EQ(edit(), 0);
  EXPECT_EQ(settings(),
            "INF1=marie@menuiserie.fr|INF2=MAPI|INF3=|INF4=|INF5=127.0.0.1|INF6=465|"
            "INF7=1|INF8=0|INF9=0|INF10=auto|");
  EXPECT_EQ(stored("$$", "PREF", "paul|EMAIL").get("INF1"), "paul@x.fr");
  EXPECT_NE(secrets().find("\"s3cret!\""), std::string::npos);
}

TEST_F(MailSettingsTest, BadValuesAreAskedAgainWithTheirMessage) {
  // Seven prompts take sixteen answers here, because every refused value is followed by its retry.
  answer({"marie.menuiserie.fr", "marie@menuiserie.fr",  // no "@"
          "POP", "SMTP",                                  // unknown route
          "marie", "pw",                                  //
          "", "smtp evil", "smtp.menuiserie.fr",          // empty, then a blank inside
          "0", "65536", "25\r\nRCPT", "abc", "2525",      // out of range, injected line, not a number
          "ssl", "tls"});
  ASSERT_EQ(edit(), 0);
  EXPECT_EQ(settings(),
            "INF1=marie@menuiserie.fr|INF2=SMTP|INF3=marie|INF4=|INF5=smtp.menuiserie.fr|INF6=2525|"
            "INF7=3|INF8=0|INF9=0|INF10=tls|");
  // The port carrying CR LF is reported by the prompt's label only, without echoing the value.
  EXPECT_EQ(dialogs.texts_of("message"),
            (std::vector<std::string>{
                "Adresse de l'expéditeur invalide : \"marie.menuiserie.fr\". Indiquez une adresse de la forme "
                "nom@domaine.fr.",
                "Mode d'envoi invalide : \"POP\". Indiquez SMTP ou MAPI.",
                "Nom du serveur SMTP invalide : \"\".",
                "Nom du serveur SMTP invalide : \"smtp evil\".",
                "Port SMTP invalide : \"0\". Indiquez un nombre de 1 à 65535.",
                "Port SMTP invalide : \"65536\". Indiquez un nombre de 1 à 65535.",
                "Caractère de contrôle refusé : Port SMTP.",
                "Port SMTP invalide : \"abc\". Indiquez un nombre de 1 à 65535.",
                "Sécurité SMTP invalide : \"ssl\". Indiquez none, starttls, tls ou auto.",
            }));

  // A value too long for its field is asked again with the storage's message, naming no value.
  answer({std::string(300, 'a') + "@x.fr", "m@x.fr", "SMTP", "", "", "srv", "25", "none"});
  // Cleared so that the message count covers this run alone.
  dialogs.shown.clear();
  ASSERT_EQ(edit(), 0);
  ASSERT_EQ(dialogs.texts_of("message").size(), 1u);
  EXPECT_NE(dialogs.texts_of("message")[0].find("accepte au plus 255 caractères"), std::string::npos);
  EXPECT_EQ(stored("$$", "PREF", "marie|EMAIL").get("INF1"), "m@x.fr");
}

TEST_F(MailSettingsTest, CancelLeavesTheRecordAndThePasswordIsNeverLogged) {
  put("$$", "PREF",
      {{"CODE", "marie|EMAIL"}, {"INF1", "marie@menuiserie.fr"}, {"INF2", "SMTP"}, {"INF4", "ancien-secret"},
       {"INF5", "smtp.menuiserie.fr"}, {"INF6", "587"}, {"INF10", "auto"}});
  const std::string before = settings();
  // Cancelling at any prompt, the last one included, writes nothing.
  for (int at = 0; at < 7; ++at) {
    // Only the answers up to the cancelled prompt are queued; an empty queue afterwards shows the
    // editor stopped there.
    std::vector<std::optional<std::string>> all = {"autre@x.fr", "MAPI", "compte", "nouveau-secret",
                                                   "autre.fr",  "25",   "none"};
    all[at] = std::nullopt;
    for (int i = 0; i <= at; ++i) dialogs.texts.push_back(all[i]);
    EXPECT_EQ(edit(), 1) << "cancel at prompt " << at;
    EXPECT_EQ(settings(), before) << "cancel at prompt " << at;
    EXPECT_TRUE(dialogs.texts.empty());
  }

  // A password with a control character is refused without being echoed anywhere.
  answer({"marie@menuiserie.fr", "SMTP", "marie", "mot\r\nde-passe", "s3cr3t-final", "smtp.menuiserie.fr", "587",
          "auto"});
  // The refused password is asked again, so its replacement follows it in the queue.
  ASSERT_EQ(edit(), 0);
  EXPECT_EQ(stored("$$", "PREF", "marie|EMAIL").get("INF4"), "");
  EXPECT_NE(secrets().find("\"s3cr3t-final\""), std::string::npos);
  EXPECT_EQ(dialogs.texts_of("message"),
            (std::vector<std::string>{"Caractère de contrôle refusé : Mot de passe SMTP (vide : inchangé)."}));
  // Every shown message is scanned, not only the refusal, for a fragment of the refused password.
  for (const auto& s : dialogs.shown) {
    if (s.kind == "message") {
      EXPECT_EQ(s.text.find("de-passe"), std::string::npos);
    }
  }
  // Covers the old, cancelled, refused and final passwords, in both the fixture's log check and
  // the log file.
  for (const char* secret : {"ancien-secret", "nouveau-secret", "de-passe", "s3cr3t-final"}) {
    EXPECT_FALSE(logged(secret)) << secret;
    EXPECT_EQ(log_file_text().find(secret), std::string::npos) << secret;
  }
}
