// "SYSCOMPO" "LECTURE_CODE" and "SYSAPPLI" "LECTURE" over the component catalogue of a real
// data folder, as the template editor reads them to check a typed code.
#include <gtest/gtest.h>

#include "component_fixture.h"
#include "host/components/component_catalogue.h"
#include "host/runtime/data.h"

namespace {

class CatalogueTest : public ComponentTest {
 protected:
  // Reads the component `code` then its application; the codes of both calls, the
  // component's designation and the application's code.
  struct Lecture {
    int composant = -1, application = -1;
    std::string desig, code_appli;
  };
  Lecture lire(const std::string& code) {
    Lecture l;
    Chaine vcode(code);
    EvtParamRef e{&vcode};
    l.composant = call("SYSCOMPO", "LECTURE_CODE", &e);
    auto& compo = host->data().interface("I_SYSCOMPO")->record;
    l.desig = compo.get("DESIG");
    if (l.composant != 0) return l;
    Chaine appli(compo.get("SYSAPPLI_IDENT"));
    EvtParamRef e2{&appli};
    l.application = call("SYSAPPLI", "LECTURE", &e2);
    l.code_appli = host->data().interface("I_SYSAPPLI")->record.get("CODE");
    return l;
  }
};

TEST_F(CatalogueTest, EveryComponentOfTheInstallationIsFoundWithItsApplication) {
  ASSERT_EQ(host::write_component_catalogue(*host), 0);
  struct Case {
    const char* code;
    int composant;
    const char* application;
    const char* desig;
  };
  const Case cases[] = {
      {"VNTEFAC", 0, "GESCOM", "Les factures clients"},
      {"QPRECOM", 0, "GESCOM", "Les commandes fournisseurs"},
      {"VNTCLI", 0, "GESCOM", "Les clients"},
      {"M_ATTFIS", 0, "GESCOM", "Attestations fiscales annuelles services à la personne"},
      {"VNTECH", 0, "GESCOM", "Les relances clients"},
      {"FORMA", 0, "BP", "Les sessions de formation"},
      {"LPERS", 0, "BP", "Les stagiaires des sessions"},
      // Unknown codes, a variant's whole code, the empty code: not found, nothing left behind.
      {"VNTXYZ", 1, "", ""},
      {"VNTEFAC_RELANCE", 1, "", ""},
      {"", 1, "", ""},
      {"vntefac", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Lecture l = lire(c.code);
    EXPECT_EQ(l.composant, c.composant);
    EXPECT_EQ(l.desig, c.desig);
    if (c.composant == 0) {
      EXPECT_EQ(l.application, 0);
      EXPECT_EQ(l.code_appli, c.application);
    }
  }
  // An unknown application identifier is not found either.
  Chaine inconnue("99");
  EvtParamRef e{&inconnue};
  EXPECT_EQ(call("SYSAPPLI", "LECTURE", &e), 1);
}

TEST_F(CatalogueTest, AnEmptyCatalogueIsWrittenOnFirstReadAndRewritingKeepsOneRecordPerComponent) {
  // A data folder of an earlier release: the catalogue table exists but is empty.
  EXPECT_EQ(*host->data().table("$$", "SYSCOMPO").count(), 0);
  EXPECT_EQ(lire("VNTEFAC").code_appli, "GESCOM");
  auto count = *host->data().table("$$", "SYSCOMPO").count();
  EXPECT_GT(count, 20);
  // Writing it again (vntemail init run twice) neither fails nor doubles it.
  EXPECT_EQ(host::write_component_catalogue(*host), 0);
  EXPECT_EQ(*host->data().table("$$", "SYSCOMPO").count(), count);
  // A write that fails half way leaves the catalogue as it was: one transaction. The two
  // applications are written first; the third write fails.
  auto appli = host->data().table("$$", "SYSAPPLI");
  auto r = *appli.read("1");
  ASSERT_TRUE(r.set("DESIG", "Désignation locale"));
  ASSERT_TRUE(appli.update(r));
  host->faults().fail_call(3);
  EXPECT_NE(host::write_component_catalogue(*host), 0);
  EXPECT_TRUE(host->faults().fired());
  host->faults().fail_call(0);
  EXPECT_EQ(appli.read("1")->get("DESIG"), "Désignation locale");
  EXPECT_EQ(*host->data().table("$$", "SYSCOMPO").count(), count);
  EXPECT_EQ(host::write_component_catalogue(*host), 0);
  EXPECT_EQ(appli.read("1")->get("DESIG"), "Gestion commerciale");
}

}  // namespace
