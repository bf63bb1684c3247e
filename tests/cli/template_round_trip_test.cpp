// A template made from the terminal, through the editor and the add-variable wizard (not
// the JSON), then used by a real sending: the subject that arrives carries the invoice's
// number. And the editors refuse to start without a terminal.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "cli_fixture.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;

class TemplateRoundTripTest : public CaptureCliTest {
 protected:
  Terminal editor(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VNTEMAIL_BINARY, "--data", data(), "--user", "marie", "templates"};
    all.insert(all.end(), args.begin(), args.end());
    return Terminal(all);
  }
};

TEST_F(TemplateRoundTripTest, TemplateMadeInTheEditorWithTheWizardSendsTheInvoiceNumber) {
  {
    // The default template of the invoices goes, so that the editor creates it anew; the
    // editor goes on to the next template, and closing it changes nothing more.
    Terminal t = editor({"edit", "VNTEFAC"});
    ASSERT_EQ(t.converse({{"À            : Adresse de facturation"},  // roles by name
                          {"1. Numéro de la facture [NUMERODOC]"},
                          {"> ", "suppr"},
                          {"Supprimer la fiche « VNTEFAC » ?"},
                          {"Votre choix : ", "1"},
                          {"> ", "q"}}),
              "");
    EXPECT_EQ(t.status(), 0) << t.seen();
  }
  std::string out, err;
  ASSERT_EQ(vntemail("templates show VNTEFAC", &out, &err), 1);

  {
    // The wizard: the field from the picker, code and designation taken from it. Validated, the
    // editor goes on with the written template until it is closed.
    Terminal t = editor({"new"});
    ASSERT_EQ(t.converse({{"> ", "code=VNTEFAC"},
                          {"> ", "desig=Factures faites au terminal"},
                          {"> ", "a+ 2"},
                          {"À            : Adresse de facturation"},
                          {"> ", "objet=Facture"},
                          {"> ", "var+"},
                          {"ADDVARPR"},
                          {"> ", "CHOIX_CHAMP"},
                          {"Numéro de la facture (NUMERO_DOC)"},
                          {"Numéro (vide pour annuler) : ", "2"},
                          {"> ", "SUITE"},
                          {"> ", "SUITE"},
                          {"> ", "VALIDER"},
                          {"1. Numéro de la facture [NUMERO_DOC]"},
                          {"> ", "ins 1"},
                          {"Objet        : Facture [NUMERO_DOC]"},
                          {"> ", "v"},
                          {"> ", "q"},
                          {"Modèle VNTEFAC enregistré."}}),
              "");
    EXPECT_EQ(t.status(), 0) << t.seen();
  }
  ASSERT_EQ(vntemail("templates show VNTEFAC", &out, &err), 0) << err;
  EXPECT_NE(out.find("Objet         : Facture [NUMERO_DOC]"), std::string::npos) << out;
  EXPECT_NE(out.find("[NUMERO_DOC] = I_VNTEFAC.NUMERO_DOC  (Numéro de la facture)"), std::string::npos) << out;

  ASSERT_EQ(vntemail("send VNTEFAC 42 '" + data() + "/demo/Facture F2026-0042.pdf' --yes", &out, &err), 0) << err;
  auto received = messages();
  ASSERT_EQ(received.size(), 1u);
  std::string eml = read(received[0]);
  EXPECT_NE(eml.find("Subject: Facture F2026-0042\r\n"), std::string::npos) << eml.substr(0, 800);
  std::string envelope = read(received[0].substr(0, received[0].size() - 4) + ".json");
  EXPECT_NE(envelope.find("\"rcpt_tos\": [\"compta@sgbois.fr\"]"), std::string::npos) << envelope;
}

TEST_F(TemplateRoundTripTest, EditorsWithoutATerminalRefuseAndChangeNothing) {
  std::string before, out, err;
  ASSERT_EQ(vntemail("templates export", &before), 0);
  const char* const kRefus =
      "Erreur : l'éditeur de modèles a besoin d'un terminal, et l'entrée standard n'en est pas un. Aucun modèle "
      "n'a été modifié.\nSans terminal : vntemail templates export CODE --output FICHIER, puis vntemail templates "
      "import --replace FICHIER.\n";
  for (const char* args : {"templates edit VNTEFAC", "templates new", "templates new --formation"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(vntemail(args, &out, &err), 1);
    EXPECT_EQ(err, kRefus);
    EXPECT_EQ(out, "");
  }
  ASSERT_EQ(vntemail("templates export", &out), 0);
  EXPECT_EQ(out, before);
  // On a terminal, an unknown code is said before any editor opens.
  Terminal t = editor({"edit", "NEXISTE"});
  ASSERT_TRUE(t.wait_for("Erreur : aucun modèle n'a le code « NEXISTE ».")) << t.seen();
  EXPECT_EQ(t.status(), 1);
}

// One set of rules for every front-end: what the editor's program forbids at that moment is
// refused on the terminal as in the browser, with the reason, and nothing of it is stored;
// so is a control character typed into a one-line field.
TEST_F(TemplateRoundTripTest, EditorsRefuseWhatTheScreenForbidsAndControlCharacters) {
  std::string before, out, err;
  ASSERT_EQ(vntemail("templates export", &before), 0);
  struct Case {
    const char* code;
    std::vector<std::pair<std::string, std::string>> typed;  // command, the refusal it gets
  };
  const Case cases[] = {
      // A trainer's mission letter: only the person in charge, the assistant and the trainer.
      {"LETTRE",
       {{"a+ 1", "Le champ « Stagiaire » ne peut pas être modifié ici."},
        {"cc+ 4", "Le champ « OPCA » ne peut pas être modifié ici."},
        {"objet=\x1b]0;pris\x07", "Le champ « Objet » ne peut pas contenir de caractère de contrôle (Échap)"}}},
      // The designation is entered at creation only.
      {"VNTEFAC",
       {{"desig=Autre chose", "Le champ « Désignation » ne peut pas être modifié ici."},
        {"objet=Facture\x1b[2J", "Le champ « Objet » ne peut pas contenir de caractère de contrôle (Échap)"},
        {"desig=\x07", "Le champ « Désignation » ne peut pas être modifié ici."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Terminal t = editor({"edit", c.code});
    ASSERT_TRUE(t.wait_for("> ")) << t.seen();
    for (const auto& [typed, refusal] : c.typed) {
      t.type(typed);
      ASSERT_TRUE(t.wait_for(refusal)) << typed << "\n" << t.seen();
      ASSERT_TRUE(t.wait_for("> ")) << t.seen();
    }
    // Validated: what was refused is not in the template.
    t.type("v");
    ASSERT_TRUE(t.wait_for("> ")) << t.seen();
    t.type("q");
    EXPECT_EQ(t.status(), 0) << t.seen();
  }
  ASSERT_EQ(vntemail("templates export", &out), 0);
  EXPECT_EQ(out, before);
}

// A recipient text that is not a list of addresses is refused before anything leaves, with
// the faulty entry named; no other address is derived from it. Well-formed lists still go.
TEST_F(TemplateRoundTripTest, MalformedRecipientsAreRefusedBeforeAnythingIsSent) {
  const std::string pdf = data() + "/demo/Facture F2026-0042.pdf";
  auto use_recipients = [&](const std::string& json_list) {
    write(file("dest.json"), "{\"format\": \"vntemail-modeles\", \"version\": 1, \"modeles\": [{\"CODE\": "
                             "\"VNTEFAC\", \"DESIG\": \"Factures\", \"DEST\": \"00000\", \"EMAIL_DEST\": " +
                                 json_list + ", \"OBJET_EMAIL\": \"Facture\", \"MESSAGE_EMAIL\": \"Ci-joint\"}]}");
    std::string err;
    ASSERT_EQ(vntemail("templates import --replace '" + file("dest.json") + "'", nullptr, &err), 0) << err;
  };
  struct Case {
    const char* json;   // EMAIL_DEST as a JSON string
    const char* entry;  // the entry named in the refusal
  };
  const Case malformed[] = {
      {"\"jean@(exemple.fr\"", "jean@(exemple.fr"},
      {"\"compta@sgbois.fr; Jean) <jean@exemple.fr>\"", "Jean) <jean@exemple.fr>"},
      {"\"Jean <jean@exemple.fr\"", "Jean <jean@exemple.fr"},
      {"\"jean@exemple.fr>\"", "jean@exemple.fr>"},
      {"\"\\\"Jean <jean@exemple.fr>\"", "\"Jean <jean@exemple.fr>"},
      {"\"jean@exemple.fr paul@exemple.fr\"", "jean@exemple.fr paul@exemple.fr"},
      {"\"paul@exemple.fr <jean@exemple.fr>\"", "paul@exemple.fr <jean@exemple.fr>"},
      {"\"Jean Dupont\"", "Jean Dupont"},
  };
  for (const Case& c : malformed) {
    SCOPED_TRACE(c.json);
    use_recipients(c.json);
    std::string out, err;
    EXPECT_NE(vntemail("send VNTEFAC 42 '" + pdf + "' --yes", &out, &err), 0);
    EXPECT_NE((out + err).find(std::string("Adresse électronique invalide : « ") + c.entry + " »"), std::string::npos)
        << out << err;
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(fs::exists(pdf));
  }
  use_recipients(
      "\"Élodie Müller <elodie@exemple.fr>; \\\"Dupont; Jean\\\" <jean@exemple.fr>, \\\"Durand, Paul\\\" "
      "<paul@exemple.fr>; compta@sgbois.fr (Service, compta)\"");
  std::string out, err;
  ASSERT_EQ(vntemail("send VNTEFAC 42 '" + pdf + "' --yes", &out, &err), 0) << out << err;
  auto received = messages();
  ASSERT_EQ(received.size(), 1u);
  std::string envelope = read(received[0].substr(0, received[0].size() - 4) + ".json");
  EXPECT_NE(envelope.find("\"rcpt_tos\": [\"elodie@exemple.fr\", \"jean@exemple.fr\", \"paul@exemple.fr\", "
                          "\"compta@sgbois.fr\"]"),
            std::string::npos)
      << envelope;
}

TEST_F(TemplateRoundTripTest, TrainingTemplateShowsItsEightRolesByName) {
  Terminal t = editor({"edit", "attestation"});
  ASSERT_TRUE(t.wait_for("── Modèle de mail ATTESTATION ──")) << t.seen();
  ASSERT_TRUE(t.wait_for("À            : Stagiaire\r\n")) << t.seen();
  ASSERT_TRUE(t.wait_for("Rôles        : 1 Stagiaire, 2 Entreprise (adresse de facturation), 3 Contact de "
                         "l'entreprise, 4 OPCA, 5 Contact de l'OPCA, 6 Responsable, 7 Assistant(e), 8 Formateur"))
      << t.seen();
  ASSERT_EQ(t.converse({{"> ", "cc+ 8"}, {"Cc           : Formateur\r\n"}, {"> ", "q"}, {"Aucun modèle modifié."}}), "");
  EXPECT_EQ(t.status(), 0) << t.seen();
}

}  // namespace
