// A template's predefined variables in the editor: the list lines, inserting a
// tag, adding and modifying through the add-variable dialog (a stand-in that
// answers what each case says), renaming a tag everywhere it is used, and
// deleting a variable only when no text uses it.
#include "editeur_fixture.h"
#include "templates/ajout_var_pred.h"

using namespace editeur_test;

namespace {

/// The template VNTEFAC with `n` variables V1..Vn (designation "Libellé i", field I_VNTEFAC.CHAMPi).
std::vector<std::pair<std::string, std::string>> variables(int n) {
  std::vector<std::pair<std::string, std::string>> champs;
  for (int i = 1; i <= n; ++i) {
    auto v = variable(i, "V" + std::to_string(i), "Libellé " + std::to_string(i),
                                   "I_VNTEFAC.CHAMP" + std::to_string(i));
    champs.insert(champs.end(), v.begin(), v.end());
  }
  return champs;
}

}  // namespace

class VarpredTest : public EditeurTest {
 protected:
  void modeleAvec(int n, std::vector<std::pair<std::string, std::string>> autres = {}) {
    auto champs = variables(n);
    champs.emplace_back("DESIG", "Factures");
    champs.insert(champs.end(), autres.begin(), autres.end());
    modele("VNTEFAC", champs);
  }
  void refaire(int n, std::vector<std::pair<std::string, std::string>> autres = {}) {
    retirer("VNTEFAC");
    modeleAvec(n, std::move(autres));
  }
  /// Codes of the stored variables, "-" for an empty entry.
  std::string codesStockes() {
    std::string s;
    for (int i = 1; i <= 10; ++i) {
      const std::string c = stocke("VNTEFAC", "NOMTAG", i);
      s += (c.empty() ? "-" : c) + (i < 10 ? " " : "");
    }
    return s;
  }
};

TEST_F(VarpredTest, ListShowsOneLinePerVariable) {
  struct Cas {
    int variables;
    bool menus;  // the three menu entries
    bool ajout;  // the add button
  } cas[] = {{0, false, true}, {1, true, true}, {3, true, true}, {10, true, false}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.variables);
    oublier();
    refaire(c.variables);
    voir();
    editer("GESTION", "VNTEFAC", "mVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    const Instantane& i = instantane(0);
    for (int n = 1; n <= 10; ++n) {
      const std::string k = std::to_string(n);
      const bool remplie = n <= c.variables;
      for (const char* l : {"LIBEL", "SUPLIBEL", "MODLIBEL"}) {
        EXPECT_EQ(i.visible(l + k), remplie) << l << k;
        if (remplie) {
          EXPECT_EQ(i.libelle(l + k), "Libellé " + k + " [V" + k + "]") << l << k;
        }
      }
    }
    for (const char* m : {"INSERE_VAR_PRED", "MODIF_VAR_PRED", "SUPP_VAR_PRED"}) EXPECT_EQ(i.visible(m), c.menus) << m;
    if (c.variables > 0) {
      EXPECT_EQ(i.visible("AJOUT_VAR_PRED"), c.ajout);
    }
  }
  // A variable without designation still has its line, so it can be changed or deleted.
  oublier();
  refaire(0, variable(1, "SANSLIBELLE", "", "I_VNTEFAC.NUMERO_DOC"));
  voir();
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_TRUE(instantane(0).visible("LIBEL1"));
  EXPECT_EQ(instantane(0).libelle("LIBEL1"), " [SANSLIBELLE]");
}

TEST_F(VarpredTest, InsertingAppendsTheTagOrTheRawFieldToTheFocusedText) {
  struct Cas {
    const char* controle;  // where the focus is
    const char* avant;
    const char* apres;     // the text afterwards
  } cas[] = {
      {"OBJET_EMAIL", "Votre facture", "Votre facture [NUMDOC]"},
      {"OBJET_EMAIL", "", " [NUMDOC]"},
      {"OBJET_EMAIL", "formule=\"Facture \"+", "formule=\"Facture \"+I_VNTEFAC.NUMERO_DOC"},
      {"OBJET_EMAIL", "FORMULE:\"N° \"+", "FORMULE:\"N° \"+I_VNTEFAC.NUMERO_DOC"},
      {"V_MESSMAIL", "Bonjour, voici la facture n°", "Bonjour, voici la facture n° [NUMDOC]"},
      {"V_MESSMAIL", "Formule=\"a\"+", "Formule=\"a\"+I_VNTEFAC.NUMERO_DOC"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.controle) + " " + c.avant);
    oublier();
    refaire(0, variable(1, "NUMDOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"));
    // Typing into a control gives it the focus.
    saisir(c.controle, c.avant);
    agir("VAR_PRED1");
    voir();
    agir("VALIDATION");
    editer("GESTION", "VNTEFAC", "mVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    EXPECT_EQ(instantane(0).valeur(c.controle), c.apres);
    const std::string stocke_ = std::string(c.controle) == "OBJET_EMAIL" ? stocke("VNTEFAC", "OBJET_EMAIL")
                                                                           : stocke("VNTEFAC", "MESSAGE_EMAIL");
    EXPECT_EQ(stocke_, c.apres);
  }
  // Typed into the subject, then moved to the message: the tag goes to the message.
  oublier();
  refaire(0, variable(1, "NUMDOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"));
  saisir("OBJET_EMAIL", "Facture");
  saisir("V_MESSMAIL", "Bonjour");
  focaliser("OBJET_EMAIL");
  focaliser("V_MESSMAIL");
  agir("VAR_PRED1");
  voir();
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_EQ(instantane(0).valeur("OBJET_EMAIL"), "Facture");
  EXPECT_EQ(instantane(0).valeur("V_MESSMAIL"), "Bonjour [NUMDOC]");

  // The focus elsewhere, or an empty line: nothing changes.
  oublier();
  refaire(0, variable(1, "NUMDOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"));
  saisir("OBJET_EMAIL", "Objet");
  saisir("V_MESSMAIL", "Message");
  saisir("DESIG", "Factures");
  agir("VAR_PRED1");
  saisir("OBJET_EMAIL", "Objet");
  agir("VAR_PRED2");
  voir();
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_EQ(instantane(0).valeur("OBJET_EMAIL"), "Objet");
  EXPECT_EQ(instantane(0).valeur("V_MESSMAIL"), "Message");
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(VarpredTest, ReplacingATextReplacesEachOccurrenceOnce) {
  struct Cas {
    const char* texte;
    const char* ancien;
    const char* nouveau;
    const char* resultat;
  } cas[] = {
      {"Facture [A] du [B], réf. [A].", "[A]", "[NUM]", "Facture [NUM] du [B], réf. [NUM]."},
      {"[A]", "[A]", "[B]", "[B]"},
      {"[A][A]", "[A]", "[B]", "[B][B]"},
      {"sans tag", "[A]", "[B]", "sans tag"},
      {"", "[A]", "[B]", ""},
      // The new text contains the old one: each occurrence present before is replaced once.
      {"x [A] y [A]", "[A]", "[[A]]", "x [[A]] y [[A]]"},
      {"aaa", "a", "aa", "aaaaaa"},
      // An empty old text changes nothing.
      {"texte", "", "X", "texte"},
      {"été à l'été", "été", "hiver", "hiver à l'hiver"},
      {"I_VNTEFAC.NUMERO_DOC+\" \"+I_VNTEFAC.NUMERO_DOC", "I_VNTEFAC.NUMERO_DOC", "I_VNTEFAC.REF",
       "I_VNTEFAC.REF+\" \"+I_VNTEFAC.REF"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.texte);
    Chaine texte(c.texte), ancien(c.ancien), nouveau(c.nouveau);
    EvtParamRef evt{&texte, &ancien, &nouveau};
    ASSERT_EQ(host::call_procedure(*host, nullptr, "", "VNTEMAIL", "GESTION", "REMPLACE_UN_TAG", &evt), 0);
    EXPECT_EQ(texte.str(), c.resultat);
    EXPECT_EQ(ancien.str(), c.ancien);
    EXPECT_EQ(nouveau.str(), c.nouveau);
  }
}

TEST_F(VarpredTest, ModifyingRenamesTheTagInSubjectAndMessage) {
  struct Cas {
    std::vector<std::string> reponse;  // code, designation, field given back by the dialog
    const char* objet;
    const char* message;
    const char* objetApres;
    const char* messageApres;
    const char* code;
    const char* champ;
  } cas[] = {
      // Renamed: every [A] of both texts, the final period kept, the bare word A untouched.
      {{"B", "Numéro", "I_VNTEFAC.NUMERO_DOC"},
       "Facture [A] : A",
       "Voici [A], puis [A].",
       "Facture [B] : A",
       "Voici [B], puis [B].",
       "B",
       "I_VNTEFAC.NUMERO_DOC"},
      // Renamed with a new field: a formula that names the old field gets the new one.
      {{"B", "Référence", "I_VNTEFAC.REF_CLIENT"},
       "formule=\"N° \"+I_VNTEFAC.NUMERO_DOC",
       "Réf. [A]",
       "formule=\"N° \"+I_VNTEFAC.REF_CLIENT",
       "Réf. [B]",
       "B",
       "I_VNTEFAC.REF_CLIENT"},
      // Same code: only the variable changes, the texts stay.
      {{"A", "Autre libellé", "I_VNTEFAC.REF_CLIENT"},
       "Facture [A] I_VNTEFAC.NUMERO_DOC",
       "[A]",
       "Facture [A] I_VNTEFAC.NUMERO_DOC",
       "[A]",
       "A",
       "I_VNTEFAC.REF_CLIENT"},
      // Cancelled: the dialog gives back what it got; nothing changes.
      {{}, "Facture [A]", "[A]", "Facture [A]", "[A]", "A", "I_VNTEFAC.NUMERO_DOC"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.objet);
    oublier();
    g_dialogues.clear();
    refaire(0, {{"OBJET_EMAIL", c.objet}, {"MESSAGE_EMAIL", c.message}, {"NOMTAG#1", "A"},
                {"LIBELTAG#1", "Numéro"}, {"CODECHAMPTAG#1", "I_VNTEFAC.NUMERO_DOC"}});
    if (!c.reponse.empty()) g_reponses.push_back(c.reponse);
    agir("MODVAR_PRED1");
    voir();
    agir("VALIDATION");
    editer("GESTION", "VNTEFAC", "mVMCA");
    ASSERT_EQ(g_dialogues.size(), 1u);
    EXPECT_EQ(g_dialogues[0].recus, (std::vector<std::string>{"VNTEFAC", "A", "Numéro", "I_VNTEFAC.NUMERO_DOC"}));
    EXPECT_EQ(stocke("VNTEFAC", "OBJET_EMAIL"), c.objetApres);
    EXPECT_EQ(stocke("VNTEFAC", "MESSAGE_EMAIL"), c.messageApres);
    EXPECT_EQ(stocke("VNTEFAC", "NOMTAG", 1), c.code);
    EXPECT_EQ(stocke("VNTEFAC", "CODECHAMPTAG", 1), c.champ);
    EXPECT_EQ(instantane(0).libelle("LIBEL1"), stocke("VNTEFAC", "LIBELTAG", 1) + " [" + c.code + "]");
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(VarpredTest, AddingStoresTheDialogsAnswerInTheFirstFreeEntry) {
  // The dialog is handed the component of the code: the part before "_".
  refaire(2);
  retirer("VNTEFAC");
  modele("VNTEFAC_RELANCE", variables(2));
  g_reponses.push_back({"NUMERO_DOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"});
  agir("AJOUT_VAR_PRED");
  voir();
  // Cancelled: an empty code, nothing stored.
  g_reponses.push_back({"", "", ""});
  agir("AJOUT_VAR_PRED");
  agir("VALIDATION");
  editer("GESTION", "VNTEFAC_RELANCE", "mVMCA");
  ASSERT_EQ(g_dialogues.size(), 2u);
  EXPECT_EQ(g_dialogues[0].recus, (std::vector<std::string>{"VNTEFAC", "", "", ""}));
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "NOMTAG", 3), "NUMERO_DOC");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "LIBELTAG", 3), "Numéro de la facture");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "CODECHAMPTAG", 3), "I_VNTEFAC.NUMERO_DOC");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "NOMTAG", 4), "");
  EXPECT_EQ(instantane(0).libelle("LIBEL3"), "Numéro de la facture [NUMERO_DOC]");
  EXPECT_TRUE(instantane(0).visible("LIBEL3"));

  // A full list: said at once, the dialog is not opened, nothing changes.
  oublier();
  g_dialogues.clear();
  refaire(10);
  agir("AJOUT_VAR_PRED");
  agir("VALIDATION");
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_TRUE(g_dialogues.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Ce modèle a déjà dix variables prédéfinies : supprimez-en une avant d'en ajouter une autre."});
  EXPECT_EQ(codesStockes(), "V1 V2 V3 V4 V5 V6 V7 V8 V9 V10");
}

TEST_F(VarpredTest, DeletingIsRefusedWhileATextUsesTheVariable) {
  const std::string refusObjet = "Impossible de supprimer cette variable car elle est utilisée dans l'objet.";
  const std::string refusMessage = "Impossible de supprimer cette variable car elle est utilisée dans le message";
  struct Cas {
    const char* objet;
    const char* message;
    const char* refus;  // "" when the deletion is asked for
  } cas[] = {
      {"Facture [V2]", "", refusObjet.c_str()},
      // Found anywhere in the subject, even inside a formula.
      {"formule=\"N° \"+I_VNTEFAC.CHAMP2", "", refusObjet.c_str()},
      {"Facture", "Voici [V2].", refusMessage.c_str()},
      {"Facture", "FORMULE=I_VNTEFAC.CHAMP2", refusMessage.c_str()},
      // The subject is checked first.
      {"[V2]", "[V2]", refusObjet.c_str()},
      // Another variable, or the bare code: not a use.
      {"Facture [V1] V2", "[V3]", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.objet) + " | " + c.message);
    oublier();
    refaire(3, {{"OBJET_EMAIL", c.objet}, {"MESSAGE_EMAIL", c.message}});
    repondre("0");  // "Non" when asked
    agir("SUPVAR_PRED2");
    agir("VALIDATION");
    editer("GESTION", "VNTEFAC", "mVMCA");
    if (c.refus[0]) {
      EXPECT_EQ(messages(), std::vector<std::string>{c.refus});
      EXPECT_TRUE(questions().empty());
    } else {
      EXPECT_TRUE(messages().empty());
      EXPECT_EQ(questions(), std::vector<std::string>{
                                 "Confirmez vous la suppression de la variable prédéfinie : Libellé 2"});
    }
    EXPECT_EQ(codesStockes(), "V1 V2 V3 - - - - - - -");
  }
  EXPECT_EQ(ecran_.shown.size() > 0 ? ecran_.shown.back().title : "", "Attention");
}

TEST_F(VarpredTest, DeletingAnUnusedVariableMovesTheNextOnesUp) {
  struct Cas {
    int variables;
    int ligne;
    const char* apres;
  } cas[] = {
      {5, 3, "V1 V2 V4 V5 - - - - - -"},
      {5, 5, "V1 V2 V3 V4 - - - - - -"},
      {5, 1, "V2 V3 V4 V5 - - - - - -"},
      {1, 1, "- - - - - - - - - -"},
      {10, 10, "V1 V2 V3 V4 V5 V6 V7 V8 V9 -"},
      {10, 4, "V1 V2 V3 V5 V6 V7 V8 V9 V10 -"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::to_string(c.variables) + " " + std::to_string(c.ligne));
    oublier();
    refaire(c.variables, {{"OBJET_EMAIL", "Facture"}});
    repondre("1");
    agir("SUPVAR_PRED" + std::to_string(c.ligne));
    voir();
    agir("VALIDATION");
    editer("GESTION", "VNTEFAC", "mVMCA");
    EXPECT_EQ(codesStockes(), c.apres);
    // Designations and fields move with their codes.
    for (int i = 1; i <= 10; ++i) {
      const std::string code = stocke("VNTEFAC", "NOMTAG", i);
      const std::string n = code.empty() ? "" : code.substr(1);
      EXPECT_EQ(stocke("VNTEFAC", "LIBELTAG", i), code.empty() ? "" : "Libellé " + n) << i;
      EXPECT_EQ(stocke("VNTEFAC", "CODECHAMPTAG", i), code.empty() ? "" : "I_VNTEFAC.CHAMP" + n) << i;
    }
    const Instantane& i = instantane(0);
    const int restantes = c.variables - 1;
    EXPECT_EQ(i.visible("LIBEL" + std::to_string(c.variables)), false);
    if (restantes > 0) {
      EXPECT_TRUE(i.visible("LIBEL" + std::to_string(restantes)));
    }
    EXPECT_EQ(i.visible("INSERE_VAR_PRED"), restantes > 0);
    if (c.variables == 10) {
      EXPECT_TRUE(i.visible("AJOUT_VAR_PRED")) << "room again for a variable";
    }
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(VarpredTest, ViewingChangesNoVariableAndOpensNoDialog) {
  refaire(3, {{"OBJET_EMAIL", "Facture"}, {"MESSAGE_EMAIL", "Bonjour"}});
  saisir("OBJET_EMAIL", "Facture");  // refused in viewing, but the subject has the focus
  agir("VAR_PRED1");
  g_reponses.push_back({"NOUVEAU", "Nouveau", "I_VNTEFAC.NOUVEAU"});
  agir("AJOUT_VAR_PRED");
  agir("MODVAR_PRED2");
  repondre("1");
  agir("SUPVAR_PRED3");
  voir();
  editer("GESTION", "VNTEFAC", "vVMCA");
  EXPECT_TRUE(g_dialogues.empty());
  EXPECT_TRUE(questions().empty());
  ASSERT_EQ(instantanes().size(), 1u);
  EXPECT_EQ(instantane(0).valeur("OBJET_EMAIL"), "Facture");
  EXPECT_EQ(instantane(0).libelle("LIBEL3"), "Libellé 3 [V3]");
  EXPECT_TRUE(instantane(0).visible("LIBEL3"));
  EXPECT_EQ(codesStockes(), "V1 V2 V3 - - - - - - -");
}

TEST_F(VarpredTest, AVariableAddedThroughTheWizardBecomesAFieldOfTheSubjectExpression) {
  // The real add-variable dialog and field picker, not the stand-in.
  const_cast<Module*>(host::Registry::instance().find("VNTEMAIL-AJOUT_VAR_PRED"))->fabrique =
      [](Evt* evt) -> Automate* { return hoteCreer<VNTEMAILAjout_var_pred>(evt); };
  refaire(0, {{"OBJET_EMAIL", "Votre facture"}});
  ecran_.choisirContenant = "(NUMERO_DOC)";
  agir("AJOUT_VAR_PRED");
  agir("CHOIX_CHAMP");  // the wizard's page 1: the picker proposes code and designation
  agir("SUITE");
  agir("SUITE");
  agir("VALIDER");
  saisir("OBJET_EMAIL", "Votre facture n°");
  agir("VAR_PRED1");
  agir("VALIDATION");
  editer("GESTION", "VNTEFAC", "mVMCA");
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(stocke("VNTEFAC", "NOMTAG", 1), "NUMERO_DOC");
  EXPECT_EQ(stocke("VNTEFAC", "CODECHAMPTAG", 1), "I_VNTEFAC.NUMERO_DOC");
  EXPECT_FALSE(stocke("VNTEFAC", "LIBELTAG", 1).empty());
  EXPECT_EQ(stocke("VNTEFAC", "OBJET_EMAIL"), "Votre facture n° [NUMERO_DOC]");

  Chaine code("VNTEFAC"), texte(stocke("VNTEFAC", "OBJET_EMAIL")), expression;
  ASSERT_EQ(interface("RETOURNE_TEXTE_INTERPRETABLE", {&code, &texte, &expression}), 0);
  EXPECT_EQ(expression.str(), "\"Votre facture n° \"+I_VNTEFAC.NUMERO_DOC");
  EXPECT_EQ(logged_errors(), "");
}
