// The send dialog end to end: opened through INTERFACE "ENVOYER_MAIL" on real
// records, driven by scripted screen actions, with a stand-in dispatch program
// that records what it is handed.
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>

#include "host/runtime/storage/stored_table.h"
#include "envoi_fictif.h"

namespace {

// One pick of a party picker: code 1 cancels, 2 asks for replace (address pickers).
struct Choix {
  int code = 0;
  std::string valeur;  // identifier, or address for the address pickers
};

class SendmailTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    remplacer_envoi();
    installerComposants();
    donnees();
    pdf = dir.file("F-42.pdf");
    write_file(pdf, "%PDF-1.4 facture");
  }

  /// Removes a record when it exists.
  void retirer(const std::string& base, const std::string& table, const std::string& key) {
    auto t = host->data().table(base, table);
    if (t.read(key).ok()) {
      ASSERT_TRUE(t.remove(key).ok()) << key;
    }
  }

  void modele(const std::string& code, const std::string& dest, const std::string& copie,
              const std::string& cachee, const std::string& objet, const std::string& message,
              std::vector<std::pair<std::string, std::string>> autres = {}) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.new_record();
    for (auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"CODE", code}, {"DEST", dest}, {"DEST_COPIE", copie}, {"DEST_COPIE_CACHEE", cachee},
             {"OBJET_EMAIL", objet}, {"MESSAGE_EMAIL", message}})
      ASSERT_TRUE(r.set(name, value).ok()) << name;
    ASSERT_TRUE(r.set("NOMTAG", 1, "NUMERODOC").ok());
    ASSERT_TRUE(r.set("CODECHAMPTAG", 1, "I_" + code + ".NUMERO_DOC").ok());
    for (auto& [name, value] : autres) ASSERT_TRUE(r.set(name, value).ok()) << name;
    ASSERT_TRUE(t.insert(r).ok()) << code;
  }

  void parametres(const std::string& route, const std::string& expediteur, const std::string& serveur) {
    insert("$$", "PREF", {{"CODE", "marie|EMAIL"}, {"INF1", expediteur}, {"INF2", route}, {"INF5", serveur},
                          {"INF8", "1"}, {"INF9", "0"}});
  }

  void societe(int sauve, int modif = 0) {
    insert("GESCOM", "VNTSTE",
           {{"IDENT", "STE"}, {"RSOC", "Menuiserie"}, {"MAPIMODIF", std::to_string(modif)},
            {"SAUVEPDF", std::to_string(sauve)}});
  }

  void donnees() {
    for (auto [id, mail] : std::vector<std::pair<const char*, const char*>>{
             {"A-LIV", "livraison@bois.fr"}, {"A-FAC", "compta@bois.fr"}, {"A-ALICE", "alice@bois.fr"},
             {"A-BRUNO", "bruno@bois.fr"}, {"A-REPR", "rep@vente.fr"}, {"A-APPOR", "apporteur@vente.fr"},
             {"A-VIDE", ""}, {"A-FOUR", "achats@four.fr"}, {"A-FOURR", "relances@four.fr"},
             {"A-QC", "qc@four.fr"}})
      insert("GESCOM", "VNTADR", {{"IDENT", id}, {"EMAIL", mail}});
    insert("GESCOM", "VNTCLI",
           {{"IDENT", "C1"}, {"CODE", "BOIS"}, {"RSOC", "Bois"}, {"VNTADRL_IDENT", "A-LIV"},
            {"VNTADRF_IDENT", "A-FAC"}, {"VNTCONTA_IDENT", "K1"}, {"VNTREPR_IDENT", "R1"},
            {"VNTAPPOR_IDENT", "P1"}});
    insert("GESCOM", "VNTCLI", {{"IDENT", "C2"}, {"CODE", "SANS"}, {"VNTCONTA_IDENT", "K1"}});
    insert("GESCOM", "VNTCONTA", {{"IDENT", "K1"}, {"PRENOM", "Alice"}, {"NOM", "Martin"}, {"VNTADR_IDENT", "A-ALICE"}});
    insert("GESCOM", "VNTCONTA", {{"IDENT", "K2"}, {"PRENOM", "Bruno"}, {"NOM", "Petit"}, {"VNTADR_IDENT", "A-BRUNO"}});
    insert("GESCOM", "VNTCONTA", {{"IDENT", "K3"}, {"PRENOM", "Sans"}, {"NOM", "Adresse"}, {"VNTADR_IDENT", "A-VIDE"}});
    insert("GESCOM", "VNTREPR", {{"IDENT", "R1"}, {"VNTADR_IDENT", "A-REPR"}});
    insert("GESCOM", "VNTAPPOR", {{"IDENT", "P1"}, {"VNTADR_IDENT", "A-APPOR"}});
    insert("GESCOM", "VNTEFAC",
           {{"IDENT", "DEMO-FAC-1"}, {"NUMERO_DOC", "F-42"}, {"VNTCLI_IDENT", "C1"}});
    insert("GESCOM", "VNTEFAC", {{"IDENT", "DEMO-FAC-2"}, {"NUMERO_DOC", "F-43"}, {"VNTCLI_IDENT", "C2"}});
    insert("GESCOM", "VNTFOUR",
           {{"IDENT", "F1"}, {"VNTADR_IDENT", "A-FOUR"}, {"VNTADRR_IDENT", "A-FOURR"}, {"QPRCONTA_IDENT", "Q1"}});
    insert("GESCOM", "QPRCONTA", {{"IDENT", "Q1"}, {"VNTADR_IDENT", "A-QC"}});
    insert("GESCOM", "QPREFAC", {{"IDENT", "DEMO-QFAC-1"}, {"NUMERO_DOC", "QF-7"}, {"VNTFOUR_IDENT", "F1"}});
  }

  // Stand-ins where the dialog needs a scripted answer (pickers, settings editor,
  // document store), and for components this host does not provide yet.
  void installerComposants() {
    auto& c = host->components();
    auto picker = [this](const std::string& composant, bool adresse) {
      return [this, composant, adresse](host::ComponentCall& call) -> int {
        appelsChoix.push_back(composant + " " + std::to_string(call.integer(2)));
        if (choix.empty()) return 1;
        Choix ch = choix.front();
        choix.pop_front();
        if (ch.code == 1) return 1;
        call.set_text(0, ch.valeur);
        if (!adresse) {
          auto t = call.host.data().table("", composant);
          EXPECT_TRUE(t.read(ch.valeur, call.interface().record).ok()) << ch.valeur;
        }
        return ch.code;
      };
    };
    c.add("VNTCLI", "CHOIX_CLIENT_EI", picker("VNTCLI", true));
    c.add("VNTFOUR", "CHOIX_FOUR_EI", picker("VNTFOUR", true));
    c.add("VNTCONTA", "CHOIX_CONTA", picker("VNTCONTA", false));
    c.add("QPRCONTA", "CHOIX_CONTA", picker("QPRCONTA", false));
    c.add("VNTREPR", "CHOIX_REPR", picker("VNTREPR", false));
    c.add("QPRREPR", "CHOIX_REPR", picker("QPRREPR", false));
    c.add("VNTAPPOR", "CHOIX_APPOR", picker("VNTAPPOR", false));
    c.add("QPRAPPOR", "CHOIX_APPOR", picker("QPRAPPOR", false));
    c.add("VNTPARAM", "PARAMETRER_SMTP", [this](host::ComponentCall& call) -> int {
      ++parametrages;
      auto t = call.host.data().table("$$", "PREF");
      auto r = t.read("marie|EMAIL");
      EXPECT_TRUE(r.ok());
      if (!r.ok()) return 1;
      EXPECT_TRUE(r->set("INF1", "marie@menuiserie.fr").ok());
      EXPECT_TRUE(r->set("INF5", "127.0.0.1").ok());
      EXPECT_TRUE(t.update(*r).ok());
      return 0;
    });
    c.add("SYSGED", "AJOUTER", [this](host::ComponentCall& call) -> int {
      classements.push_back(call.text(0) + " " + call.text(1) + " " + call.text(2));
      return gedEnPanne ? 1 : 0;
    });
    if (!c.find("VNTUTIL", "LIT_PREF"))
      c.add("VNTUTIL", "LIT_PREF", [](host::ComponentCall& call) -> int {
        auto r = call.host.data().table("$$", "PREF").read(call.host.user() + "|" + call.text(1));
        call.set_text(2, r.ok() ? r->get("INF1") : "");
        return 0;
      });
    if (!c.find("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES"))
      c.add("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES", [](host::ComponentCall& call) -> int {
        auto t = call.host.data().table("$$", "SYSDROIT");
        return t.read(call.host.user() + "|" + call.text(0) + "|" + call.text(1), call.interface().record).ok() ? 0 : 1;
      });
    if (!c.find("SYSMAIL", "TEXTE_ERREUR"))
      c.add("SYSMAIL", "TEXTE_ERREUR", [](host::ComponentCall& call) -> int {
        call.set_text(0, "Erreur d'envoi " + std::to_string(call.integer(1)));
        return 0;
      });
  }

  /// Opens the dialog on a document, plays the queued actions, then closes it.
  void ouvrir(const std::string& composant, const std::string& ident) {
    Chaine rep(dir.path()), fic("F-42.pdf"), compo(composant), id(ident);
    Entier pui(0);
    interface("ENVOYER_MAIL", {&rep, &fic, &compo, &id, &pui});
  }
  /// Sends from a dialog opened on `ident`, answering `reponses` to its questions in turn.
  void envoyer(std::deque<std::string> reponses = {"1"}, const std::string& composant = "VNTEFAC",
               const std::string& ident = "DEMO-FAC-1") {
    agir("VALIDER");
    fermer(std::move(reponses), composant, ident);
  }
  /// Opens the dialog on `ident`, plays the actions queued so far, and answers `reponses` to its questions.
  void fermer(std::deque<std::string> reponses, const std::string& composant = "VNTEFAC",
              const std::string& ident = "DEMO-FAC-1") {
    dialogs.answers = std::move(reponses);
    ouvrir(composant, ident);
  }
  /// Forgets the dialogs shown and the dispatches made, and puts the PDF back.
  void rejouer() {
    dialogs.shown.clear();
    g_envois.clear();
    write_file(pdf, "%PDF");
  }
  void agir(const std::string& branche) { dialogs.actions.push_back({host::ScreenAction::Branch, branche, ""}); }
  void saisir(const std::string& champ, const std::string& valeur) {
    dialogs.actions.push_back({host::ScreenAction::Set, champ, valeur});
  }
  host::ScreenModel ecran() const { return host->screens().at("VNTEMAIL-SENDMAIL"); }
  std::string montre(const std::string& controle) const { return ecran().state(controle).shown; }
  std::vector<std::string> questions() const { return dialogs.texts_of("question"); }
  std::vector<std::string> messages() const { return dialogs.texts_of("message"); }
  std::string cheminPdf() const { return dir.path() + "\\F-42.pdf"; }
  bool pdfPresent() const { return std::filesystem::exists(pdf); }

  static constexpr const char* kConfirmer =
      "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?";

  std::deque<Choix> choix;
  std::vector<std::string> appelsChoix;
  std::vector<std::string> classements;
  bool gedEnPanne = false;
  int parametrages = 0;
  std::string pdf;
};

TEST_F(SendmailTest, DefaultRecipientsFollowTheTemplateFlags) {
  societe(0);
  parametres("SMTP", "marie@menuiserie.fr", "127.0.0.1");
  struct Cas {
    const char* composant;
    const char* ident;
    const char* dest;
    const char* copie;
    const char* cachee;
    std::string attenduA, attenduCc, attenduCci;
  } cas[] = {
      // Company address, then the contact, "; " between them.
      {"VNTEFAC", "DEMO-FAC-1", "10100", "01000", "00011", "livraison@bois.fr; alice@bois.fr", "compta@bois.fr",
       "rep@vente.fr; apporteur@vente.fr"},
      // No flag: the template's fixed list, whatever the parties.
      {"VNTEFAC", "DEMO-FAC-1", "00000", "00000", "00000", "fixe@a.fr;fixe@b.fr", "copie@c.fr", ""},
      // A client without company address: just the contact's address.
      {"VNTEFAC", "DEMO-FAC-2", "10100", "00000", "00000", "alice@bois.fr", "copie@c.fr", ""},
      // A purchasing invoice reads the supplier side.
      {"QPREFAC", "DEMO-QFAC-1", "11100", "00000", "00000", "achats@four.fr; relances@four.fr; qc@four.fr",
       "copie@c.fr", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.composant) + " " + c.dest);
    retirer("GESCOM", "VNTEMAIL", c.composant);
    modele(c.composant, c.dest, c.copie, c.cachee, "Facture [NUMERODOC]", "Bonjour",
           {{"EMAIL_DEST", "fixe@a.fr;fixe@b.fr"}, {"EMAIL_DEST_COPIE", "copie@c.fr"}});
    ouvrir(c.composant, c.ident);
    EXPECT_EQ(montre("V_DESTINATAIRE"), c.attenduA);
    EXPECT_EQ(montre("V_COPIE"), c.attenduCc);
    EXPECT_EQ(montre("V_COPIECACHEE"), c.attenduCci);
    EXPECT_EQ(ecran().screen, std::string(c.composant) == "VNTEFAC" ? "SENDMFAC" : "SENDMAIL");
  }
  EXPECT_EQ(montre("V_OBJET"), "Facture QF-7");
  EXPECT_EQ(montre("V_MESSAGE"), "Bonjour");
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(SendmailTest, ClientRecordOrMissingTemplateFallsBackSafely) {
  societe(0);
  ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  retirer("GESCOM", "VNTEMAIL", "VNTCLI");
  retirer("GESCOM", "VNTEMAIL", "VNTEBL");
  // A client record honours position 1 only, through its billing address.
  modele("VNTCLI", "11100", "00000", "00000", "Votre compte", "Bonjour");
  ouvrir("VNTCLI", "C1");
  EXPECT_EQ(montre("V_DESTINATAIRE"), "compta@bois.fr");
  EXPECT_EQ(ecran().screen, "SENDMAIL");
  EXPECT_EQ(ecran().state("G_SMTP").allowed, true) << "no settings record: SMTP route";
  EXPECT_EQ(ecran().state("VMODIF").allowed, false);
  EXPECT_EQ(ecran().state("BINIT_JOINT").allowed, false);

  // No template of its own: the general one, from the default templates.
  ouvrir("VNTEBL", "inconnu");
  EXPECT_EQ(montre("V_OBJET"), "Votre document");
  EXPECT_EQ(montre("V_MESSAGE"), "Veuillez trouver ci-joint votre document");
}

TEST_F(SendmailTest, HtmlModelIsFilledThroughTheTransformer) {
  parametres("SMTP", "marie@menuiserie.fr", "127.0.0.1");
  societe(0);
  std::filesystem::create_directories(dir.file("mod.d"));
  const std::string modeleHtml = dir.file("mod.d/facture.html");
  write_file(modeleHtml, "<html>Facture [#I_VNTEFAC.NUMERO_DOC#]</html>");
  modele("VNTEFAC", "00000", "00000", "00000", "", "f:" + modeleHtml);
  // An identifier holding a quote must still select its own record.
  insert("GESCOM", "VNTEFAC", {{"IDENT", "FAC\"1"}, {"NUMERO_DOC", "F-\"Q\""}, {"VNTCLI_IDENT", "C1"}});
  struct Cas {
    const char* ident;
    const char* numero;  // as the HTML shows it
  } cas[] = {{"DEMO-FAC-1", "F-42"}, {"FAC\"1", "F-&quot;Q&quot;"}};
  // Each dialog fills its own file beside the model, private to the user, gone at the end.
  const std::regex propre(std::regex_replace(dir.file("mod.d/facture_TR-"), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                             R"(\$&)") +
                          "[A-Za-z0-9]{6}\\.html");
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ident);
    rejouer();
    envoyer({"1"}, "VNTEFAC", c.ident);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    ASSERT_EQ(g_envois.size(), 1u);
    const std::string& message = g_envois[0].params[5];
    EXPECT_TRUE(std::regex_match(message.substr(2), propre)) << message;
    EXPECT_EQ(g_envois[0].corps, std::string("<html>Facture ") + c.numero + "</html>");
    EXPECT_TRUE(g_envois[0].prive);
    EXPECT_FALSE(std::filesystem::exists(message.substr(2))) << "removed when the dialog ends";
  }

  // Two dialogs on the same model at once: the second one opens and sends while the
  // first is in its dispatch; each mails its own invoice's text.
  rejouer();
  g_pendantEnvoi = [this] { envoyer({"1"}, "VNTEFAC", "DEMO-FAC-2"); };
  envoyer();
  ASSERT_EQ(g_envois.size(), 2u);
  EXPECT_EQ(g_envois[0].corps, "<html>Facture F-43</html>") << "the second dialog, sent first";
  EXPECT_EQ(g_envois[1].corps, "<html>Facture F-42</html>") << "the first dialog keeps its own text";
  EXPECT_NE(g_envois[0].params[5], g_envois[1].params[5]);
  auto restants = [this] {
    std::vector<std::string> noms;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("mod.d"))) noms.push_back(e.path().filename());
    return noms;
  };
  EXPECT_EQ(restants(), std::vector<std::string>{"facture.html"}) << "no filled copy stays behind";

  // Closed without sending: the copy goes too.
  dialogs.shown.clear();
  fermer({"0"});
  EXPECT_EQ(restants(), std::vector<std::string>{"facture.html"});

  // Upper-case extension is a model too; a missing model is said and leaves the message empty.
  dialogs.shown.clear();
  retirer("GESCOM", "VNTEMAIL", "VNTEFAC");
  modele("VNTEFAC", "00000", "00000", "00000", "", "f:" + dir.file("absent.HTML"));
  fermer({"0"});
  EXPECT_EQ(messages(), std::vector<std::string>{"Fichier '" + dir.file("absent.HTML") + "' introuvable !!"});
  EXPECT_EQ(ecran().state("V_MESSAGE").redisplays, 0) << "not redisplayed";
}

TEST_F(SendmailTest, PickersAddReplaceAndCancel) {
  societe(0);
  modele("VNTEFAC", "00000", "00000", "00000", "", "");
  // Two contacts into an empty To list; then a contact without address; a cancel.
  choix = {{0, "K1"}, {0, "K2"}, {0, "K3"}, {1, ""}, {0, "livraison@bois.fr"}, {2, "seul@bois.fr"},
           {0, "R1"}, {0, "P1"}};
  agir("CONT1");
  agir("CONT1");
  agir("CONT2");  // K3: no address
  agir("CONT3");  // cancelled
  agir("CLIENT2");
  agir("CLIENT3");  // replace asked by the picker
  agir("REPR3");    // replace mode stays on
  agir("APPOR(4)"); // an index outside 1..3 adds nothing
  ouvrir("VNTEFAC", "DEMO-FAC-1");
  EXPECT_EQ(montre("V_DESTINATAIRE"), "alice@bois.fr;bruno@bois.fr");
  EXPECT_EQ(montre("V_COPIE"), "livraison@bois.fr");
  EXPECT_EQ(montre("V_COPIECACHEE"), "rep@vente.fr");
  EXPECT_EQ(messages(), std::vector<std::string>{"Vous n'avez pas défini d'adresse email pour ce contact"});
  EXPECT_EQ(appelsChoix.size(), 8u);
  EXPECT_EQ(appelsChoix[0], "VNTCONTA 0") << "V_EFAC passed to the contact picker";
}

TEST_F(SendmailTest, AddressListHelpers) {
  societe(0);
  modele("VNTEFAC", "00000", "00000", "00000", "", "");
  // AJOUTER_EMAIL and CORR_ADMAIL as the screen would reach them, their results shown by a picker redisplay.
  saisir("V_DESTINATAIRE", "a@x.fr;");
  saisir("V_COPIE", "Jean <jean@x.fr>;b@x.fr");
  choix = {{0, "c@x.fr"}};
  agir("CLIENT1");  // appended without a doubled ";"
  agir("CORR_ADMAIL");
  agir("FOUR2");  // cancelled (no pick left): lists unchanged
  ouvrir("VNTEFAC", "DEMO-FAC-1");
  EXPECT_EQ(montre("V_DESTINATAIRE"), "a@x.fr;c@x.fr");

  struct Cas {
    const char* avant;
    const char* apres;
  } cas[] = {{"Jean <jean@x.fr>;b@x.fr", "jean@x.fr"}, {"a@x.fr; b@x.fr", "a@x.fr"}, {"Jean <jean", ""}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.avant);
    dialogs.actions.clear();
    saisir("V_DESTINATAIRE", c.avant);
    agir("CORR_ADMAIL");
    choix = {{1, ""}};
    saisir("V_COPIE", "");
    choix = {{0, ""}};
    agir("CLIENT2");  // an empty pick, only to redisplay the lists
    ouvrir("VNTEFAC", "DEMO-FAC-1");
    EXPECT_EQ(montre("V_DESTINATAIRE"), c.apres);
  }
}

TEST_F(SendmailTest, AttachmentsAddResetAndRefuseTheSeparator) {
  societe(0);
  parametres("MAPI", "", "");
  modele("VNTEFAC", "00000", "00000", "00000", "", "");
  const std::string annexe = dir.file("annexe.txt");
  write_file(annexe, "x");
  const std::string piege = dir.file("a|b.txt");
  write_file(piege, "x");
  dialogs.files = {annexe, piege, std::nullopt};
  agir("BADD_JOINT");
  agir("BADD_JOINT");  // refused
  agir("BADD_JOINT");  // closed dialog
  envoyer();
  EXPECT_EQ(montre("VLISTEJOINT"), "F-42.pdf\r\nannexe.txt");
  EXPECT_EQ(ecran().state("BINIT_JOINT").allowed, true);
  EXPECT_EQ(messages(), std::vector<std::string>{"Ce fichier ne peut pas être joint : son chemin contient le "
                                                 "caractère \"|\".@" +
                                                 piege});
  ASSERT_EQ(g_envois.size(), 1u);
  EXPECT_EQ(g_envois[0].params[9], cheminPdf() + "|" + annexe);

  // Reset goes back to the PDF alone.
  rejouer();
  dialogs.files = {annexe};
  agir("BADD_JOINT");
  agir("BINIT_JOINT");
  envoyer();
  EXPECT_EQ(montre("VLISTEJOINT"), "F-42.pdf");
  EXPECT_EQ(ecran().state("BINIT_JOINT").allowed, false);
  ASSERT_EQ(g_envois.size(), 1u);
  EXPECT_EQ(g_envois[0].params[9], cheminPdf());
}

TEST_F(SendmailTest, ConfirmationAndSmtpSettingsCheck) {
  societe(0);
  modele("VNTEFAC", "10000", "00000", "00000", "Facture [NUMERODOC]", "Bonjour");
  parametres("SMTP", "", "127.0.0.1");
  // "Non" to the confirmation: nothing sent, the PDF kept.
  envoyer({"0"});
  EXPECT_TRUE(g_envois.empty());
  EXPECT_TRUE(pdfPresent());

  // Sender missing: the question, "Oui" edits the settings, the first VALIDER
  // still sends nothing, the next one sends with the reloaded settings.
  dialogs.shown.clear();
  agir("VALIDER");
  envoyer({"1", "1", "1"});
  EXPECT_EQ(questions(), (std::vector<std::string>{
                             kConfirmer,
                             "Le paramétrage pour l'envoi via SMTP est incorrect, il manque l'adresse de "
                             "l'expéditeur.@Souhaitez vous effectuer ce paramétrage maintenant ?",
                             kConfirmer}));
  EXPECT_EQ(parametrages, 1);
  ASSERT_EQ(g_envois.size(), 1u);
  const auto& p = g_envois[0].params;
  ASSERT_EQ(p.size(), 12u);
  EXPECT_EQ(p[1], "livraison@bois.fr");
  EXPECT_EQ(p[4], "Facture F-42");
  EXPECT_EQ(p[5], "Bonjour");
  EXPECT_EQ(p[6], "1") << "acknowledgement from the settings";
  EXPECT_EQ(p[8], "3") << "default priority";
  EXPECT_EQ(p[11], "2") << "SMTP route";
  EXPECT_FALSE(pdfPresent()) << "sent with SAUVEPDF off: deleted";

  // The other two texts of the check; MAPI is never checked.
  struct Cas {
    const char* route;
    const char* expediteur;
    const char* serveur;
    const char* manque;  // "" when no question
  } cas[] = {{"SMTP", "m@x.fr", "", "il manque le nom du serveur SMTP."},
             {"", "", "", "il manque le nom du serveur SMTP et l'adresse de l'expéditeur."},
             {"MAPI", "", "", ""}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.route);
    retirer("$$", "PREF", "marie|EMAIL");
    parametres(c.route, c.expediteur, c.serveur);
    rejouer();
    envoyer({"1", "0"});
    if (*c.manque) {
      ASSERT_GE(questions().size(), 2u);
      EXPECT_EQ(questions()[1], std::string("Le paramétrage pour l'envoi via SMTP est incorrect, ") + c.manque +
                                    "@Souhaitez vous effectuer ce paramétrage maintenant ?");
      EXPECT_TRUE(g_envois.empty());
    } else {
      EXPECT_EQ(g_envois.size(), 1u);
      EXPECT_EQ(g_envois[0].params[11], "1");
    }
  }
}

TEST_F(SendmailTest, FailedDispatchOffersRetryAndKeepsEverything) {
  societe(0);
  modele("VNTEFAC", "10000", "00000", "00000", "Facture [NUMERODOC]", "Bonjour");
  parametres("SMTP", "marie@menuiserie.fr", "127.0.0.1");
  Chaine attendu;
  Entier code(421);
  ASSERT_EQ(call("*", "SYSMAIL", "TEXTE_ERREUR", {&attendu, &code}), 0);
  const std::string retry =
      "L'erreur ci-dessous a empêché l'envoi du message :@@" + attendu.str() +
      "@@Souhaitez vous relancer l'envoi ou préférez vous abandonner le traitement et faire l'envoi directement avec "
      "votre logiciel de messagerie ?@@Vous pourrez joindre à votre mail le fichier pdf généré ci-dessous:@" +
      cheminPdf();
  // Fails, "Relancer", sends the same message again; then fails and "Abandonner".
  g_codes = {421, 0};
  agir("VALIDER");
  envoyer({"1", "0", "1"});
  ASSERT_EQ(g_envois.size(), 2u);
  EXPECT_EQ(g_envois[0].params, g_envois[1].params) << "Relancer keeps every list";
  EXPECT_EQ(questions(), (std::vector<std::string>{kConfirmer, retry, kConfirmer}));
  EXPECT_FALSE(pdfPresent());

  rejouer();
  g_codes = {421};
  agir("VALIDER");
  envoyer({"1", "1"});  // this second VALIDER is never reached: the dialog is closed
  EXPECT_EQ(questions(), (std::vector<std::string>{kConfirmer, retry}));
  EXPECT_TRUE(pdfPresent()) << "Abandonner leaves the PDF for the user";
  EXPECT_TRUE(classements.empty());

  // MAPI failure text; a dispatch that fails without writing its error is a failure too.
  retirer("$$", "PREF", "marie|EMAIL");
  parametres("MAPI", "", "");
  dialogs.shown.clear();
  g_codes = {7};
  envoyer({"1", "1"});
  ASSERT_EQ(questions().size(), 2u);
  EXPECT_NE(questions()[1].find("Nous n'avons pas réussi à envoyer le mail avec votre logiciel de messagerie. Ce "
                                "logiciel de messagerie est-il compatible MAPI?@@Si ce n'est pas le cas, vous devez "
                                "sélectionner l'option envoi SMTP"),
            std::string::npos);
  EXPECT_TRUE(pdfPresent());
}

TEST_F(SendmailTest, UnfinishedDispatchProgramIsNeverTakenForSent) {
  societe(0);
  modele("VNTEFAC", "10000", "00000", "00000", "Objet", "Bonjour");
  parametres("SMTP", "marie@menuiserie.fr", "127.0.0.1");
  // A dispatch program that ends at once with a non-zero code and sends nothing.
  const_cast<Module*>(host::Registry::instance().find("VNTEMAIL-ENVOI_MAIL"))->fabrique =
      host::Registry::instance().find("VNTEMAIL-SENDEFAC")->fabrique;  // no invoice given: it refuses
  envoyer({"1", "1"});
  ASSERT_EQ(questions().size(), 2u);
  EXPECT_EQ(questions()[1].rfind("L'erreur ci-dessous a empêché l'envoi du message :@@", 0), 0u);
  EXPECT_TRUE(pdfPresent()) << "a mail that never left must not cost the PDF";
}

TEST_F(SendmailTest, SuccessfulDispatchDeletesOrFilesThePdf) {
  parametres("SMTP", "marie@menuiserie.fr", "127.0.0.1");
  societe(1);
  modele("VNTEFAC", "10000", "00000", "00000", "Objet", "Bonjour");
  envoyer();
  EXPECT_EQ(classements, std::vector<std::string>{"VNTEFAC DEMO-FAC-1 " + cheminPdf()});
  EXPECT_FALSE(pdfPresent()) << "once filed, the original is consumed";

  // Filing that fails: the PDF stays and the user is told where.
  write_file(pdf, "%PDF");
  classements.clear();
  gedEnPanne = true;
  envoyer();
  EXPECT_EQ(classements.size(), 1u);
  EXPECT_TRUE(pdfPresent());
  EXPECT_EQ(messages(), std::vector<std::string>{"Le fichier pdf n'a pas pu être classé dans la gestion "
                                                 "documentaire. Il a été conservé ici :@" +
                                                 cheminPdf()});

  // A fiscal certificate is kept without filing.
  classements.clear();
  gedEnPanne = false;
  insert("GESCOM", "M_ATTFIS", {{"IDENT", "AT1"}, {"VNTLFAC_IDENT", "L1"}, {"AAAA_MM", "2025_12"}, {"VNTCLI_IDENT", "C1"}});
  modele("M_ATTFIS", "10000", "00000", "00000", "Attestation", "Bonjour");
  envoyer({"1"}, "M_ATTFIS", "L1");
  ASSERT_FALSE(g_envois.empty());
  EXPECT_EQ(g_envois.back().params[1], "livraison@bois.fr");
  EXPECT_TRUE(classements.empty());
  EXPECT_TRUE(pdfPresent());
}

TEST_F(SendmailTest, AbandonAsksAndConsumesThePdfOnce) {
  modele("VNTEFAC", "10000", "00000", "00000", "Objet", "Bonjour");
  const std::string supprimer =
      "Vous avez choisi d'abandonner l'envoi du mail. Le fichier pdf sera supprimé.@Confirmez-vous l'opération ?";
  const std::string sauver =
      "Vous avez choisi de sauver votre fichier pdf mais de ne pas l'envoyer.@Confirmez-vous l'opération ?";
  societe(0);
  fermer({"0"});  // "Non": nothing deleted
  EXPECT_EQ(questions(), std::vector<std::string>{supprimer});
  EXPECT_TRUE(pdfPresent());
  dialogs.shown.clear();
  fermer({"1"});
  EXPECT_EQ(questions(), std::vector<std::string>{supprimer});
  EXPECT_FALSE(pdfPresent());

  // SAUVEPDF on: the other question; "Oui" files, and a failed filing keeps it and says so.
  write_file(pdf, "%PDF");
  retirer("GESCOM", "VNTSTE", "STE");
  societe(1);
  dialogs.shown.clear();
  fermer({"1"});
  EXPECT_EQ(questions(), std::vector<std::string>{sauver});
  EXPECT_EQ(classements.size(), 1u);
  EXPECT_FALSE(pdfPresent()) << "once filed, the original is consumed";
  write_file(pdf, "%PDF");
  gedEnPanne = true;
  dialogs.shown.clear();
  fermer({"1"});
  EXPECT_TRUE(pdfPresent());
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(classements.size(), 2u);
  EXPECT_EQ(logged_errors(), "");
}

}  // namespace
