// The real road from the command line: the demo, the terminal dialog driven through
// a pseudo-terminal, and a ready message sent with `vntemail call`.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "terminal.h"
#include "tests/mail/server_process.h"

namespace {

namespace fs = std::filesystem;

class SendTest : public CaptureCliTest {
 protected:
  std::string pdf() { return data() + "/demo/Facture F2026-0042.pdf"; }
};

TEST_F(SendTest, TerminalDialogAddsAnAddressAndSendsAfterOui) {
  Terminal t({VNTEMAIL_BINARY, "--data", data(), "--user", "marie", "send", "VNTEFAC", "42", pdf()});
  ASSERT_EQ(t.converse({{"Votre facture n° F2026-0042 du 06/12/2026"},
                        {"> ", "+a nouveau@client-demo.fr"},
                        {"compta@sgbois.fr;nouveau@client-demo.fr"},
                        {"> ", "e"},
                        {"Confirmez-vous l'opération ?"},
                        {"Votre choix : ", "1"},
                        {"Message envoyé (SMTP"}}),
            "");
  EXPECT_EQ(t.status(), 0) << t.seen();
  auto stored = messages();
  ASSERT_EQ(stored.size(), 1u);
  std::string envelope = read(stored[0].substr(0, stored[0].size() - 4) + ".json");
  EXPECT_NE(envelope.find("\"compta@sgbois.fr\", \"nouveau@client-demo.fr\""), std::string::npos) << envelope;
}

TEST_F(SendTest, ClosingOrRefusingSendsNothingAndKeepsThePdf) {
  {
    // "Non" to the confirmation, then "q" and "Non" to keeping the unsent PDF: the dialog
    // stays open; "q" and "Oui" then close it, the PDF filed and nothing sent.
    Terminal t({VNTEMAIL_BINARY, "--data", data(), "--user", "marie", "send", "VNTEFAC", "42", pdf()});
    ASSERT_EQ(t.converse({{"> ", "e"},
                          {"Votre choix : ", "0"},
                          {"> ", "q"},
                          {"Vous avez choisi de sauver votre fichier pdf mais de ne pas l'envoyer.\r\n"
                           "Confirmez-vous l'opération ?"},
                          {"Votre choix : ", "0"},
                          {"Votre facture n° F2026-0042 du 06/12/2026"},  // not closed after "Non"
                          {"> "}}),
              "");
    EXPECT_TRUE(fs::exists(pdf()));
    t.type("q");
    ASSERT_TRUE(t.wait_for("Votre choix : ")) << t.seen();
    t.type("1");
    EXPECT_EQ(t.status(), 1) << t.seen();
    EXPECT_NE(t.seen().find("Aucun message envoyé."), std::string::npos);
  }
  EXPECT_TRUE(messages().empty());
  std::string out, err;
  EXPECT_EQ(vntemail("send VNTEFAC 42 '" + file("absent.pdf") + "' --yes", &out, &err), 1);
  EXPECT_NE(err.find("Erreur : fichier introuvable : "), std::string::npos) << err;
}

TEST_F(SendTest, UnknownComponentOrDocumentSendsNothingAndKeepsThePdf) {
  const std::string pdf_bytes = read(pdf());
  struct Case {
    const char* component;
    const char* ident;
    const char* error;
  } cases[] = {
      {"VNTEFACT", "42", "Erreur : Composant inconnu : VNTEFACT (ni document ni modèle de mail de ce nom).\n"},
      {"VNTEFAC", "999", "Erreur : Document introuvable : VNTEFAC 999 n'existe pas.\n"},
      {"VNTECOM", "42", "Erreur : Document introuvable : VNTECOM 42 n'existe pas.\n"},
      {"", "42", "Erreur : Composant du document manquant.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + c.ident);
    std::string out, err;
    EXPECT_EQ(vntemail(std::string("send '") + c.component + "' " + c.ident + " '" + pdf() + "' --yes", &out, &err), 1);
    EXPECT_EQ(err, std::string(c.error) + "Aucun message envoyé ; le PDF reste où il est.\n");
    EXPECT_EQ(read(pdf()), pdf_bytes);
  }
  EXPECT_TRUE(messages().empty());
  std::string out;
  ASSERT_EQ(vntemail("journal", &out), 0);
  EXPECT_EQ(out.find("F2026-0042"), std::string::npos) << out;
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(data() + "/ged") || fs::is_empty(data() + "/ged", ec));
  // The right document in lower case is the same document: it leaves.
  EXPECT_EQ(vntemail("send vntefac 42 '" + pdf() + "' --yes", &out), 0) << out;
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(SendTest, WithoutATerminalTheDialogClosesAtOnceAndSaysSo) {
  std::string out, err;
  EXPECT_EQ(vntemail("send VNTEFAC 42 '" + pdf() + "'", &out, &err), 1);
  EXPECT_NE(err.find("(pas de réponse possible : fenêtre fermée sans envoi ; --yes envoie sans rien demander)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("(pas de réponse possible : choix par défaut « Non »)"), std::string::npos) << err;
  EXPECT_EQ(out.find("Votre choix"), std::string::npos) << out;
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(fs::exists(pdf()));
}

TEST_F(SendTest, AFailedSendingShowsThePdfPathAsThisSystemWritesIt) {
  ASSERT_EQ(vntemail("settings --port 1"), 0);  // nothing listens there
  std::string out, err;
  EXPECT_NE(vntemail("send VNTEFAC 42 '" + pdf() + "' --yes", &out, &err), 0);
  // "--yes" answers "Abandonner" to the retry question: the PDF stays for a manual sending.
  EXPECT_NE(out.find("Vous pourrez joindre à votre mail le fichier pdf généré ci-dessous:\n" + pdf() + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\\'), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pdf()));
  EXPECT_TRUE(messages().empty());
}

// The copy to "Sent" comes after the journal row: a kill during it leaves the row, and Ctrl+C
// stops the copy only, so that the dialog still files the PDF and the command succeeds.
TEST_F(SendTest, StoppingTheCopyToSentLeavesATrueJournal) {
  const std::string mark = file("append");
  test_support::ServerProcess imap({std::string(VNTEMAIL_SOURCE_DIR) + "/tests/mail/fake_imap.py", "--mode",
                                    "hang-append", "--mark", mark});
  ASSERT_NE(imap.port(), 0);
  ASSERT_EQ(vntemail("settings --copy-sent on --imap imap://127.0.0.1:" + std::to_string(imap.port())), 0);
  const std::string filed = data() + "/ged/VNTEFAC/Facture F2026-0042.pdf";
  struct Case {
    const char* name;
    bool ctrl_c;          // typed on the terminal; otherwise SIGKILL
    int status;           // -1: killed
    const char* copy;     // the journal's copy text starts with it
  } cases[] = {
      {"kill -9", false, -1, "Copie dans le dossier « Envoyés » non confirmée : le programme s'est arrêté"},
      {"Ctrl+C", true, 0, "Copie dans le dossier « Envoyés » interrompue (ajout au dossier « Sent »"},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(mark);
    Terminal t({VNTEMAIL_BINARY, "--data", data(), "--user", "marie", "send", "VNTEFAC", "42", pdf(), "--yes"});
    ASSERT_TRUE(t.wait_for("Copie dans le dossier « Envoyés » en cours (serveur IMAP 127.0.0.1:")) << t.seen();
    for (int i = 0; i < 200 && !fs::exists(mark); ++i) usleep(50 * 1000);
    ASSERT_TRUE(fs::exists(mark)) << "the copy never reached the APPEND";
    if (c.ctrl_c)
      t.type("\x03");
    else
      t.send_signal(SIGKILL);
    EXPECT_EQ(t.status(), c.status) << t.seen();
    EXPECT_EQ(messages().size(), ++sent);
    std::string out;
    ASSERT_EQ(vntemail("journal -n 1 --json", &out), 0) << out;
    auto journal = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(journal.is_array() && journal.size() == 1) << out;
    EXPECT_EQ(journal[0].value("etat", ""), "ENVOYE") << out;
    EXPECT_EQ(journal[0].value("copie", ""), "ECHEC") << out;
    EXPECT_TRUE(journal[0].value("copie_message", "").starts_with(c.copy)) << out;
    // Only a dialog that ended applies the PDF rules (the demo files it).
    EXPECT_EQ(fs::exists(pdf()), !c.ctrl_c);
    EXPECT_EQ(fs::exists(filed), c.ctrl_c);
    if (c.ctrl_c) {
      EXPECT_NE(t.seen().find("Message envoyé (SMTP"), std::string::npos) << t.seen();
    }
  }
}

TEST_F(SendTest, CallSendsAReadyMessageAndTheJournalShowsIt) {
  write(file("note.txt"), "pièce jointe");
  std::string out, err;
  // ENVOI_MAIL's eleven parameters: To, Cc, Bcc, subject, message, acknowledgement,
  // confirmation, priority, attachments, edit flag, route (2 = SMTP).
  ASSERT_EQ(vntemail("call VNTEMAIL INTERFACE ENVOI_MAIL 'a@client-demo.fr' '' 'b@client-demo.fr' "
                     "'Relance été' 'Bonjour' int:0 int:0 int:3 '" + file("note.txt") + "' int:0 int:2",
                     &out, &err),
            0)
      << out << err;
  EXPECT_EQ(out.substr(0, 30), "code : 0\n[0] a@client-demo.fr\n") << out;
  auto stored = messages();
  ASSERT_EQ(stored.size(), 1u);
  std::string raw = read(stored[0]);
  EXPECT_EQ(raw.find("b@client-demo.fr"), std::string::npos) << "Bcc must stay out of the headers";
  ASSERT_EQ(vntemail("journal", &out), 0);
  EXPECT_NE(out.find("Relance été"), std::string::npos) << out;
  EXPECT_NE(out.find("a@client-demo.fr"), std::string::npos) << out;
  EXPECT_NE(out.find("b@client-demo.fr"), std::string::npos) << out;

  // A server that is gone: the code comes back as the exit status, the journal says why.
  ASSERT_EQ(vntemail("settings --port 1"), 0);
  int status = vntemail("call VNTEMAIL INTERFACE ENVOI_MAIL 'a@client-demo.fr' '' '' 'x' 'y' int:0 int:0 "
                        "int:3 '' int:0 int:2",
                        &out, &err);
  EXPECT_NE(status, 0);
  EXPECT_EQ(out.substr(0, 7 + std::to_string(status).size()), "code : " + std::to_string(status)) << out;
  // Its French text on standard error, and in the JSON answer.
  EXPECT_EQ(err.rfind("Erreur (code " + std::to_string(status) + ") : ", 0), 0u) << err;
  EXPECT_NE(err.find("SMTP"), std::string::npos) << err;
  status = vntemail("call VNTEMAIL INTERFACE ENVOI_MAIL 'a@client-demo.fr' '' '' 'x' 'y' int:0 int:0 "
                    "int:3 '' int:0 int:2 --json",
                    &out, &err);
  auto answer = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << out;
  EXPECT_EQ(answer["code"], status);
  EXPECT_NE(answer["message"].get<std::string>().find("SMTP"), std::string::npos) << out;
  ASSERT_EQ(vntemail("journal -n 1", &out), 0);
  EXPECT_NE(out.find("ÉCHEC"), std::string::npos) << out;
}

TEST_F(CliTest, DemoSendsTheInvoiceAndShowsTheReceivedMessage) {
  std::string out, err;
  ASSERT_EQ(vntemail("demo", &out, &err), 0) << out << err;
  EXPECT_NE(out.find("De           : Menuiserie Durand SARL <facturation@menuiserie-durand.fr>"), std::string::npos) << out;
  EXPECT_NE(out.find("À            : compta@sgbois.fr"), std::string::npos);
  EXPECT_NE(out.find("Objet        : Votre facture n° F2026-0042 du 06/12/2026"), std::string::npos);
  EXPECT_NE(out.find("Veuillez trouver ci-joint la facture n° F2026-0042"), std::string::npos);
  EXPECT_NE(out.find("  - Facture F2026-0042.pdf (application/pdf, "), std::string::npos);
  // The closing hint names a PDF that is there: the sent one was filed, a fresh one replaces it.
  std::string pdf = data() + "/demo/Facture F2026-0042.pdf";
  EXPECT_NE(out.find("send VNTEFAC 42 '" + pdf + "'"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(CliTest, SettingsNeverShowThePasswordAndRefuseBadValues) {
  ASSERT_EQ(vntemail("init"), 0);
  write(file("pw"), "s3cr3t-ça\n");
  std::string out, err;
  ASSERT_EQ(vntemail("settings --server smtp.example.org --port 587 --security starttls --sender f@example.org "
                     "--account marie --password-file '" + file("pw") + "'",
                     &out, &err),
            0)
      << err;
  EXPECT_NE(out.find("Mot de passe  : enregistré"), std::string::npos);
  EXPECT_EQ(vntemail("settings --port 70000", &out, &err), 2);
  EXPECT_NE(err.find("Réglages inchangés."), std::string::npos) << err;
  EXPECT_EQ(vntemail("settings --security aucune", &out, &err), 2);
  ASSERT_EQ(vntemail("settings", &out), 0);
  EXPECT_NE(out.find("Port          : 587"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(read(data() + "/vntemail.log").find("s3cr3t"), std::string::npos);
}

}  // namespace
