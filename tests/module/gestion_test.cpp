// The sales template editor GESTION driven through its screen: the code checked
// against the component catalogue, the recipients between stored flags and
// checkboxes, the message between three stored fields and one text, the
// controls by mode, validation and abandon.
#include "editeur_fixture.h"

using namespace editeur_test;

namespace {

// A message of n characters with accents and four-byte characters around both cuts.
std::string message_de(long n) {
  static const char* const autour[] = {"é", "€", "😀", "ç"};
  std::string out;
  for (long i = 1; i <= n; ++i) {
    if (i >= 254 && i <= 257) out += autour[i - 254];
    else if (i >= 509 && i <= 512) out += autour[i - 509];
    else if (i % 40 == 0) out += "à";
    else out += static_cast<char>('a' + i % 26);
  }
  return out;
}

long caracteres(const std::string& s) { return Chaine(s).longueur(); }

}  // namespace

class GestionTest : public EditeurTest {
 protected:
  /// Designation of a component as the catalogue gives it.
  std::string designationCatalogue(const std::string& composant) {
    Chaine c(composant);
    if (call("*1", "SYSCOMPO", "LECTURE_CODE", {&c}) != 0) return "<absent>";
    Table i(nullptr, "", "I_SYSCOMPO");
    return Chaine(Champ("DESIG", i)).str();
  }
};

TEST_F(GestionTest, CodeIsCheckedAgainstTheCatalogueOfTheApplication) {
  const std::string factures = designationCatalogue("VNTEFAC");
  ASSERT_NE(factures, "<absent>");
  ASSERT_FALSE(factures.empty());
  struct Cas {
    const char* code;
    const char* desigTapee;
    std::string codeAttendu, desigAttendue;
    bool variables;       // variable button allowed afterwards
    const char* message;  // shown, "" when none
  } cas[] = {
      {"GENERAL", "x", "GENERAL", "Paramétrage général", false, ""},
      {"VNTEFAC", "x", "VNTEFAC", factures, true, ""},
      // A variant reads VNTEFAC and keeps the designation typed.
      {"VNTEFAC_RELANCE", "Relances", "VNTEFAC_RELANCE", "Relances", true, ""},
      // Read whole, and its "_" keeps the designation typed.
      {"M_ATTFIS", "Attestations", "M_ATTFIS", "Attestations", true, ""},
      {"INCONNU", "y", "", "y", false, "Code de composant inexistant en GESCOM"},
      {"INCONNU_X", "y", "", "y", false, "Code de composant inexistant en GESCOM"},
      // A training table is a component of another application.
      {"FORMA", "y", "", "y", false, "Code de composant inexistant en GESCOM"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.code);
    oublier();
    saisir("DESIG", c.desigTapee);
    saisir("CODE", c.code);
    agir("CODE");
    voir();
    editer("GESTION", "", "cVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    const Instantane& i = instantane(0);
    EXPECT_EQ(i.valeur("CODE"), c.codeAttendu);
    EXPECT_EQ(i.valeur("DESIG"), c.desigAttendue);
    EXPECT_EQ(i.permis("BTN_VARPRED"), c.variables);
    EXPECT_EQ(i.permis("MENU_VAR_PRED"), c.variables);
    EXPECT_EQ(messages(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // Closed without validation: nothing stored.
    EXPECT_EQ(stocke(c.code, "CODE"), "<absent>");
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GestionTest, StoredFlagsAndCheckboxesRoundTrip) {
  struct Cas {
    const char* dest;
    const char* copie;
    const char* cachee;
    // Checkboxes after loading: the five To flags, the five Cc flags, the kinds.
    const char* drapeauxDest;
    const char* drapeauxCopie;
    const char* cases;  // VPREDEFINIE_DEST, _COPIE, _CACHEE
    // Stored again after an unchanged validation.
    const char* destApres;
    const char* copieApres;
    const char* cacheeApres;
  } cas[] = {
      {"10100", "01000", "00000", "10100", "01000", "110", "10100", "01000", "00000"},
      {"00000", "00000", "00011", "00000", "00000", "001", "00000", "00000", "00011"},
      // An old record with empty flags: all 0, stored as five characters.
      {"", "", "", "00000", "00000", "000", "00000", "00000", "00000"},
      // A short text: the missing positions are 0.
      {"1", "01", "0", "10000", "01000", "110", "10000", "01000", "00000"},
  };
  const char* parties[] = {"SOCIETE", "FACT", "CONTA", "REPR", "APPOR"};
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.dest) + "/" + c.copie + "/" + c.cachee);
    oublier();
    retirer("VNTEFAC");
    modele("VNTEFAC", {{"DESIG", "Factures"},
                       {"DEST", c.dest},
                       {"DEST_COPIE", c.copie},
                       {"DEST_COPIE_CACHEE", c.cachee},
                       {"EMAIL_DEST", "compta@client.fr"},
                       {"EMAIL_DEST_COPIE", "archive@menuiserie.fr"}});
    voir();
    agir("VALIDATION");
    editer("GESTION", "VNTEFAC", "mVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    const Instantane& i = instantane(0);
    std::string dest, copie, cases;
    for (const char* p : parties) {
      dest += i.valeur(std::string("VADR_") + p + "_DEST");
      copie += i.valeur(std::string("VADR_") + p + "_COPIE");
    }
    for (const char* k : {"VPREDEFINIE_DEST", "VPREDEFINIE_COPIE", "VPREDEFINIE_CACHEE"}) cases += i.valeur(k);
    EXPECT_EQ(dest, c.drapeauxDest);
    EXPECT_EQ(copie, c.drapeauxCopie);
    EXPECT_EQ(cases, c.cases);
    // A kind with predefined parties: its free addresses read-only, its flags editable; and the reverse.
    const bool predef[3] = {c.cases[0] == '1', c.cases[1] == '1', c.cases[2] == '1'};
    const char* libres[3] = {"EMAIL_DEST", "EMAIL_DEST_COPIE", "EMAIL_DEST_CACHEE"};
    const char* suffixes[3] = {"DEST", "COPIE", "CACHEE"};
    for (int g = 0; g < 3; ++g) {
      EXPECT_EQ(i.permis(libres[g]), !predef[g]) << libres[g];
      for (const char* p : parties)
        EXPECT_EQ(i.permis(std::string("VADR_") + p + "_" + suffixes[g]), predef[g]) << p << " " << suffixes[g];
    }
    EXPECT_EQ(stocke("VNTEFAC", "DEST"), c.destApres);
    EXPECT_EQ(stocke("VNTEFAC", "DEST_COPIE"), c.copieApres);
    EXPECT_EQ(stocke("VNTEFAC", "DEST_COPIE_CACHEE"), c.cacheeApres);
    // The free addresses stay stored whatever the flags hold.
    EXPECT_EQ(stocke("VNTEFAC", "EMAIL_DEST"), "compta@client.fr");
    EXPECT_EQ(stocke("VNTEFAC", "EMAIL_DEST_COPIE"), "archive@menuiserie.fr");
  }
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GestionTest, KindCheckboxSwitchesBetweenPartiesAndFreeAddresses) {
  modele("VNTEFAC", {{"DESIG", "Factures"}, {"DEST", "10101"}, {"DEST_COPIE", "01000"}, {"EMAIL_DEST", "fixe@a.fr"}});
  // Unchecking clears the five To flags at once and opens the free address.
  saisir("VPREDEFINIE_DEST", "0");
  agir("VPREDEFINIE_DEST");
  voir();
  // Checking again shows them all unchecked, the free address read-only but kept.
  saisir("VPREDEFINIE_DEST", "1");
  agir("VPREDEFINIE_DEST");
  voir();
  saisir("VADR_CONTA_DEST", "1");
  agir("VALIDATION");
  editer("GESTION", "VNTEFAC", "mVMCA");
  ASSERT_EQ(instantanes().size(), 2u);
  const Instantane& decoche = instantane(0);
  const Instantane& recoche = instantane(1);
  for (const char* p : {"SOCIETE", "FACT", "CONTA", "REPR", "APPOR"}) {
    const std::string n = std::string("VADR_") + p + "_DEST";
    EXPECT_EQ(decoche.valeur(n), "0") << n;
    EXPECT_FALSE(decoche.permis(n)) << n;
    EXPECT_EQ(recoche.valeur(n), "0") << n;
    EXPECT_TRUE(recoche.permis(n)) << n;
  }
  EXPECT_TRUE(decoche.permis("EMAIL_DEST"));
  EXPECT_FALSE(recoche.permis("EMAIL_DEST"));
  // The Cc list was not touched.
  EXPECT_EQ(recoche.valeur("VADR_FACT_COPIE"), "1");
  EXPECT_EQ(stocke("VNTEFAC", "DEST"), "00100");
  EXPECT_EQ(stocke("VNTEFAC", "DEST_COPIE"), "01000");
  EXPECT_EQ(stocke("VNTEFAC", "EMAIL_DEST"), "fixe@a.fr");
  EXPECT_EQ(logged_errors(), "");
}

// The sales list also lists the training templates and opens them in this editor, which
// shows five roles out of eight: saving there keeps the three it does not show.
TEST_F(GestionTest, SavingATrainingTemplateKeepsTheRolesThisEditorDoesNotShow) {
  modele("LETTRE", {{"DESIG", "Lettre de mission"}, {"DEST", "00000001"}, {"DEST_COPIE", "10000010"},
                    {"DEST_COPIE_CACHEE", "00000000"}, {"TYPE", "A"}});
  saisir("VPREDEFINIE_CACHEE", "1");
  agir("VPREDEFINIE_CACHEE");
  saisir("VADR_SOCIETE_CACHEE", "1");
  agir("VALIDATION");
  editer("GESTION", "LETTRE", "mVMCA");
  EXPECT_EQ(stocke("LETTRE", "DEST"), "00000001");
  EXPECT_EQ(stocke("LETTRE", "DEST_COPIE"), "10000010");
  EXPECT_EQ(stocke("LETTRE", "DEST_COPIE_CACHEE"), "10000000");
  EXPECT_EQ(stocke("LETTRE", "TYPE"), "A");
}

TEST_F(GestionTest, MessageIsCutIntoThreeStoredFieldsAndJoinedBack) {
  struct Cas {
    long longueur;
    long tranches[3];
  } cas[] = {
      {0, {0, 0, 0}},       {12, {12, 0, 0}},     {255, {255, 0, 0}},   {256, {255, 1, 0}},
      {510, {255, 255, 0}}, {511, {255, 255, 1}}, {765, {255, 255, 255}},
  };
  for (const Cas& c : cas) {
    const std::string code = "VNTEFAC_L" + std::to_string(c.longueur);
    SCOPED_TRACE(code);
    oublier();
    const std::string message = message_de(c.longueur);
    saisir("CODE", code);
    agir("CODE");
    saisir("DESIG", "Longueur " + std::to_string(c.longueur));
    saisir("V_MESSMAIL", message);
    agir("VALIDATION");
    EXPECT_EQ(editer("GESTION", "", "cVMCA"), code);
    EXPECT_EQ(caracteres(stocke(code, "MESSAGE_EMAIL")), c.tranches[0]);
    EXPECT_EQ(caracteres(stocke(code, "MESSAGE_EMAIL2")), c.tranches[1]);
    EXPECT_EQ(caracteres(stocke(code, "MESSAGE_EMAIL3")), c.tranches[2]);
    EXPECT_EQ(stocke(code, "MESSAGE_EMAIL") + stocke(code, "MESSAGE_EMAIL2") + stocke(code, "MESSAGE_EMAIL3"), message);

    // Opened again, in modification and in viewing, the screen shows the whole message.
    for (const char* mode : {"mVMCA", "vVMCA"}) {
      oublier();
      voir();
      editer("GESTION", code, mode);
      ASSERT_EQ(instantanes().size(), 1u) << mode;
      EXPECT_EQ(instantane(0).valeur("V_MESSMAIL"), message) << mode;
    }
  }
  // The 765-character message was cut after characters 255 and 510, never inside a character.
  EXPECT_EQ(Chaine(stocke("VNTEFAC_L765", "MESSAGE_EMAIL")).droite(2).str(), "é€");
  EXPECT_EQ(Chaine(stocke("VNTEFAC_L765", "MESSAGE_EMAIL2")).sousChaine(1, 2).str(), "😀ç");
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GestionTest, TooLongMessageKeepsTheFormOpenAndWritesNothing) {
  modele("VNTEFAC", {{"DESIG", "Factures"}, {"MESSAGE_EMAIL", "Bonjour"}, {"OBJET_EMAIL", "Facture"}});
  saisir("OBJET_EMAIL", "Facture modifiée");
  saisir("V_MESSMAIL", message_de(766));
  agir("VALIDATION");
  voir();
  // Shortened, it is accepted.
  saisir("V_MESSMAIL", message_de(765));
  agir("VALIDATION");
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_EQ(messages(), std::vector<std::string>{"Le message compte 766 caractères : un modèle en accepte 765 au plus."});
  ASSERT_EQ(instantanes().size(), 1u) << "the form stayed open";
  EXPECT_EQ(instantane(0).valeur("V_MESSMAIL"), message_de(766)) << "nothing typed is lost";
  EXPECT_EQ(stocke("VNTEFAC", "OBJET_EMAIL"), "Facture modifiée");
  EXPECT_EQ(stocke("VNTEFAC", "MESSAGE_EMAIL") + stocke("VNTEFAC", "MESSAGE_EMAIL2") +
                stocke("VNTEFAC", "MESSAGE_EMAIL3"),
            message_de(765));
}

TEST_F(GestionTest, ValidationWritesTheRecordAndAbandonDiscards) {
  // Creation: every field the form edits reaches the record.
  saisir("CODE", "VNTECOM");
  agir("CODE");
  saisir("DESIG", "Les commandes clients");
  saisir("OBJET_EMAIL", "Votre commande");
  saisir("V_MESSMAIL", "Bonjour,@veuillez trouver votre commande. Cordialement, l'équipe");
  saisir("VPREDEFINIE_DEST", "1");
  agir("VPREDEFINIE_DEST");
  saisir("VADR_SOCIETE_DEST", "1");
  saisir("VADR_CONTA_DEST", "1");
  saisir("EMAIL_DEST_CACHEE", "archive@menuiserie.fr");
  agir("VALIDATION");
  EXPECT_EQ(editer("GESTION", "", "cVMCA"), "VNTECOM");
  EXPECT_EQ(stocke("VNTECOM", "DESIG"), "Les commandes clients");
  EXPECT_EQ(stocke("VNTECOM", "OBJET_EMAIL"), "Votre commande");
  EXPECT_EQ(stocke("VNTECOM", "MESSAGE_EMAIL"), "Bonjour,@veuillez trouver votre commande. Cordialement, l'équipe");
  EXPECT_EQ(stocke("VNTECOM", "DEST"), "10100");
  EXPECT_EQ(stocke("VNTECOM", "DEST_COPIE"), "00000");
  EXPECT_EQ(stocke("VNTECOM", "DEST_COPIE_CACHEE"), "00000");
  EXPECT_EQ(stocke("VNTECOM", "EMAIL_DEST_CACHEE"), "archive@menuiserie.fr");

  // Modification abandoned: the record as it was.
  oublier();
  saisir("OBJET_EMAIL", "Autre objet");
  saisir("V_MESSMAIL", "Autre message");
  saisir("VADR_SOCIETE_DEST", "0");
  editer("GESTION", "VNTECOM", "mVMCA");
  EXPECT_EQ(stocke("VNTECOM", "OBJET_EMAIL"), "Votre commande");
  EXPECT_EQ(stocke("VNTECOM", "MESSAGE_EMAIL"), "Bonjour,@veuillez trouver votre commande. Cordialement, l'équipe");
  EXPECT_EQ(stocke("VNTECOM", "DEST"), "10100");
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GestionTest, ControlsFollowTheMode) {
  modele("VNTEFAC", {{"DESIG", "Factures"}, {"DEST", "10000"}});
  modele("GENERAL", {{"DESIG", "Paramétrage général"}});
  struct Cas {
    const char* ident;
    const char* mode;
    bool desig, autoriseChamps, variables;
  } cas[] = {
      {"", "cVMCA", true, true, false},  // no code yet: no variables
      {"VNTEFAC", "mVMCA", false, true, true},
      // Viewing forbids no designation of its own: the editor refuses any typing in that mode.
      {"VNTEFAC", "vVMCA", true, false, false},
      {"GENERAL", "mVMCA", false, true, false},  // the general template has no variables
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.ident) + " " + c.mode);
    oublier();
    voir();
    agir("AUTORISE_CHAMP_TABLE");
    voir();
    agir("BTN_VARPRED");
    voir();
    editer("GESTION", c.ident, c.mode);
    ASSERT_EQ(instantanes().size(), 3u);
    const Instantane& i = instantane(0);
    EXPECT_EQ(i.permis("DESIG"), c.desig);
    EXPECT_EQ(i.permis("AUTORISE_CHAMP_TABLE"), c.autoriseChamps);
    EXPECT_EQ(i.permis("BTN_VARPRED"), c.variables);
    EXPECT_EQ(i.permis("MENU_VAR_PRED"), c.variables);
    for (const char* m : {"V_MESSMAIL", "OBJET_EMAIL", "BTN_VARPRED"})
      EXPECT_EQ(i.controles.count(m) ? i.controles.at(m).menu : "", "VARPRED.CTX") << m;
    // The field-code cells of the ten variables become editable by hand.
    for (const char* cellule : {"CODECHAMPTAG01", "CODECHAMPTAG05", "CODECHAMPTAG10"})
      EXPECT_TRUE(instantane(1).permis(cellule)) << cellule;
    // The variable button opens the context menu.
    EXPECT_EQ(instantane(2).menuOuvert, "VARPRED.CTX");
  }
}
