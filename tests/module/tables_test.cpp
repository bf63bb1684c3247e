// Program tables over the data folder: keyed reads, criteria, walks, writes,
// interface records and their contexts, and expressions that read them.
#include "module_fixture.h"

#include "host/runtime/storage/stored_table.h"

namespace {

class TablesTest : public ModuleTest {
 protected:
  void clients() {
    insert("VNTADR", {{"IDENT", "A1"}, {"EMAIL", "compta@durand.fr"}});
    insert("VNTCLI", {{"IDENT", "C1"}, {"CODE", "DURAND"}, {"RSOC", "Durand et Fils"}, {"VNTADRF_IDENT", "A1"}});
    insert("VNTCLI", {{"IDENT", "C2"}, {"CODE", "ÉLAN"}, {"RSOC", "Élan Matériaux"}});
    insert("VNTCLI", {{"IDENT", "C3"}, {"CODE", "DUPONT"}, {"RSOC", "Dupont SA"}});
  }
  /// The French text of the host failure that `f` throws ("" when it throws none); the
  /// failure travels as a pointer, which the catcher must free.
  template <class F>
  static std::string host_failure(F&& f) {
    try {
      f();
    } catch (Exception* e) {
      std::string text = e->message();
      hoteDetruire(e);
      return text;
    }
    return "";
  }
};

TEST_F(TablesTest, KeyedReadsCriteriaOrderAndWalkEnd) {
  clients();
  Table t(nullptr, "GESCOM", "VNTCLI");
  Champ rsoc("RSOC", t);
  EXPECT_EQ(t.lireCle("IDENT", Chaine("C2")), 0);
  EXPECT_EQ(rsoc.texte(), "Élan Matériaux");
  // A read by a field that is not the key finds the first match.
  EXPECT_EQ(t.lireCle("CODE", Chaine("DUPONT")), 0);
  EXPECT_EQ(rsoc.texte(), "Dupont SA");
  // Absent: non-zero and an empty record, never the previous one.
  EXPECT_NE(t.lireCle("IDENT", Chaine("C9")), 0);
  EXPECT_EQ(rsoc.texte(), "");

  struct Case {
    const char* op;
    const char* value;
    std::vector<std::string> expected;  // RSOC in RSOC order
  } cases[] = {
      {"=", "DURAND", {"Durand et Fils"}},
      {"/", "DU", {"Dupont SA", "Durand et Fils"}},
      {"#", "DURAND", {"Dupont SA", "Élan Matériaux"}},
      {"<", "DURAND", {"Dupont SA"}},
      {">=", "DURAND", {"Durand et Fils", "Élan Matériaux"}},
      {"/", "", {"Dupont SA", "Durand et Fils", "Élan Matériaux"}},
  };
  for (const auto& c : cases) {
    t.effacerCriteres();
    t.critere("CODE", c.op, Chaine(c.value));
    t.ordre("RSOC");
    std::vector<std::string> seen;
    int end = t.premier();
    for (; end == 0; end = t.suivant()) seen.push_back(rsoc.texte());
    EXPECT_EQ(seen, c.expected) << c.op << " " << c.value;
    EXPECT_NE(t.suivant(), 0) << "the end stays the end";
    EXPECT_EQ(t.nombre(), static_cast<long>(c.expected.size())) << c.op;
  }
  // A criterion on a field the table lacks is a host failure naming it.
  EXPECT_EQ(host_failure([&] { t.critere("NEXISTE", "=", Chaine("x")); }), "Champ inconnu : VNTCLI.NEXISTE");
}

TEST_F(TablesTest, WritesAreCheckedAndNothingIsCutOrLost) {
  Table t(nullptr, "GESCOM", "VNTEMAIL");
  Champ code("CODE", t), objet("OBJET_EMAIL", t), date("DATE_CREATION", t);
  ChampT tag("NOMTAG", t, nullptr);
  t.vider();
  code = "ESSAI";
  objet = "Facture d'été";
  date = Date::dateCourante();
  tag[9] = "DIXIEME";
  EXPECT_EQ(t.creer(), 0);
  EXPECT_NE(t.creer(), 0) << "the same code twice";
  // Too long for its width: refused, logged, the stored record unchanged.
  objet = std::string(256, 'x');
  EXPECT_EQ(t.modifier(), 2);
  EXPECT_NE(logged_errors().find("255"), std::string::npos) << logged_errors();
  EXPECT_EQ(t.lireCle("CODE", Chaine("ESSAI")), 0);
  EXPECT_EQ(objet.texte(), "Facture d'été");
  EXPECT_EQ(tag[9].texte(), "DIXIEME");
  EXPECT_EQ(date.valeur().type, TypeDonnee::Date);
  EXPECT_EQ(date.texte(), Date::dateCourante().texte());
  // Renaming a record keeps one record.
  code = "ESSAI2";
  EXPECT_EQ(t.modifier(), 0);
  EXPECT_NE(t.lireCle("CODE", Chaine("ESSAI")), 0);
  EXPECT_EQ(t.lireCle("CODE", Chaine("ESSAI2")), 0);
  EXPECT_EQ(t.supprimer(), 0);
  t.effacerCriteres();
  EXPECT_EQ(t.nombre(), 0);
  // Index 10 of a repeated field is out of range.
  EXPECT_NE(host_failure([&] { tag[10] = "x"; }), "");
}

TEST_F(TablesTest, BaseDesignationChoosesTheSettingsTable) {
  insert("PREF", {{"CODE", "marie|EMAIL"}, {"INF1", "marie@durand.fr"}});
  Table pref(nullptr, "GESCOM", "PREF");
  pref.base("$$");
  Champ inf1("INF1", pref);
  EXPECT_EQ(pref.lireCle("CODE", Chaine("marie|EMAIL")), 0);
  EXPECT_EQ(inf1.texte(), "marie@durand.fr");
}

TEST_F(TablesTest, InterfaceRecordsAndContextsNeverShowAnotherRecord) {
  clients();
  Chaine id("C1");
  EXPECT_EQ(call("*1", "VNTCLI", "LECTURE", {&id}), 0);
  Table cli(nullptr, "", "I_VNTCLI");
  Champ rsoc("RSOC", cli);
  EXPECT_EQ(rsoc.texte(), "Durand et Fils");
  // A second context holds its own record; the first keeps its own.
  host->data().create_context("VNTCLI", "CLI_OPCA");
  Chaine id2("C2");
  EXPECT_EQ(call("*1", "CLI_OPCA", "LECTURE", {&id2}), 0);
  Table opca(nullptr, "", "I_CLI_OPCA");
  EXPECT_EQ(Champ("RSOC", opca).texte(), "Élan Matériaux");
  EXPECT_EQ(rsoc.texte(), "Durand et Fils");
  // A failed read empties the record.
  Chaine absent("C9");
  EXPECT_EQ(call("*1", "VNTCLI", "LECTURE", {&absent}), 1);
  EXPECT_EQ(rsoc.texte(), "");
  // By code, and the first record without parameter.
  Chaine code("DUPONT");
  EXPECT_EQ(call("*1", "VNTCLI", "LECTURE_CODE", {&code}), 0);
  EXPECT_EQ(rsoc.texte(), "Dupont SA");
  EXPECT_EQ(call("*1", "VNTCLI", "LECTURE"), 0);
  EXPECT_EQ(rsoc.texte(), "Durand et Fils");
  // A component nobody provides is a clear failure.
  EXPECT_NE(host_failure([&] { call("*1", "VNTINCONNU", "LECTURE", {&id}); }), "");
}

TEST_F(TablesTest, ExpressionsReadInterfaceRecordsLinksAndVariables) {
  clients();
  insert("VNTEFAC", {{"IDENT", "F42"}, {"NUMERO_DOC", "F2026-0042"}, {"DATE_CREATION", "2026-12-06"},
                     {"VNTCLI_IDENT", "C1"}, {"MONTANT_TTC", "1250.5"}});
  Chaine f("F42");
  ASSERT_EQ(call("*1", "VNTEFAC", "LECTURE", {&f}), 0);
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"\"Votre facture n° \"+I_VNTEFAC.NUMERO_DOC+\" du \"+I_VNTEFAC.DATE_CREATION",
       "Votre facture n° F2026-0042 du 06/12/2026"},
      {"I_VNTEFAC.MONTANT_TTC*2", "2501"},
      {"\"Total : \"+I_VNTEFAC.MONTANT_TTC", "Total : 1250,5"},
      {"I_VNTEFAC->VNTCLI.RSOC", "Durand et Fils"},
      {"i_vntefac.date_creation+30", "05/01/2027"},
      {"I_VNTEFAC.IDENT==\"F42\"", "1"},
  };
  for (const auto& c : cases) {
    Donnee d;
    std::string error;
    ASSERT_TRUE(Execute::execute(nullptr, c.expression, d, error)) << c.expression << " : " << error;
    EXPECT_EQ(d.texte(), c.value) << c.expression;
  }
  Donnee d;
  std::string error;
  EXPECT_FALSE(Execute::execute(nullptr, "I_VNTEFAC.NUMERO_DOX", d, error));
  EXPECT_EQ(error, "Expression invalide (position 1) : nom inconnu : I_VNTEFAC.NUMERO_DOX");
  EXPECT_FALSE(Donnee::analyse("\"non fermé"));
  EXPECT_TRUE(Donnee::analyse("\"a\"+B.C"));
  EXPECT_NE(host_failure([&] { Execute::execute(nullptr, "1 = 1"); }), "");
}

TEST_F(TablesTest, FieldDictionaryDescribesEveryTableWithItsLinks) {
  Table champs(nullptr, "@@", "$CHP$", "LES_CHAMPS");
  Champ codec("CODEC", champs), lien("LIEN", champs);
  champs.critere("CODE", "/", Chaine("GESCOM.VNTCLI."));
  champs.critere("LIEN", "#", Chaine(""));
  champs.ordre("NUMAL");
  std::vector<std::string> links;
  for (int end = champs.premier(); end == 0; end = champs.suivant()) links.push_back(codec.texte() + "=" + lien.texte());
  EXPECT_EQ(links, (std::vector<std::string>{"VNTADRL_IDENT=C VNTADR", "VNTADRF_IDENT=C VNTADR",
                                             "VNTCONTA_IDENT=C VNTCONTA", "VNTREPR_IDENT=C VNTREPR",
                                             "VNTAPPOR_IDENT=C VNTAPPOR"}));
  champs.effacerCriteres();
  champs.critere("CODE", "/", Chaine("GESCOM.VNTEFAC."));
  champs.ordre("NUMAL");
  ASSERT_EQ(champs.premier(), 0);
  EXPECT_EQ(codec.texte(), "IDENT");
}

}  // namespace
