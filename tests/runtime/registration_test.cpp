// The module's registration records and program anatomy.
#include "fixture.h"
#include "host/runtime/program_state.h"

namespace {

// Loads the VNTEMAIL library into a fresh host before each test; HostOver unloads it in TearDown.
class RegistrationTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    load_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
  }
};

// Reduces a record to a short tag: globals by context, modules by name, and anything else as "S".
std::string describe(const host::Registry::Record& r) {
  if (auto* g = std::get_if<Global>(&r)) return "G " + g->contexte;
  if (auto* m = std::get_if<Module>(&r)) return "M " + m->nom;
  return "S";
}

TEST_F(RegistrationTest, RecordsInLoadOrderOnceOnly) {
  std::vector<std::string> got;
  for (const auto& r : host::Registry::instance().records()) got.push_back(describe(r));
  // The same global context reappears once per source, so the whole list is compared and both
  // order and count matter.
  std::vector<std::string> want = {
      "G VNTEMAIL", "M VNTEMAIL-ACCES", "S", "M VNTEMAIL-AJOUT_VAR_PRED", "M VNTEMAIL-GESTION", "S",
      "M VNTEMAIL-GES_FORM", "S", "G VNTEMAIL", "M VNTEMAIL-INTERFACE", "S", "G VNTEMAIL", "G GESCOM",
      "M VNTEMAIL-SENDEFAC", "S", "G VNTEMAIL", "G GESCOM", "M VNTEMAIL-ENVOI_MAIL", "M VNTEMAIL-SENDMAIL",
      "M VNTEMAIL-TRANSFORMER", "S", "G VNTEMAIL", "M VNTEMAIL-SMAIL_FOR", "S"};
  EXPECT_EQ(got, want);
  // The lower-case lookup still finds the program, so find ignores case.
  EXPECT_EQ(host::Registry::instance().find("vntemail-transformer")->description,
            "Transformation de jetons dans un document ASCII");
  EXPECT_EQ(host::Registry::instance().find("VNTEMAIL-SENDMAIL")->description, "");
  // A global registered by the library can be read by its full name and carries ACCES_GLOBAL.
  Donnee* flag = host::Registry::instance().global("$$|VCODECRASHFLAG");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->texte(), "CRASHFLAG");
  EXPECT_EQ(flag->acces(), ACCES_GLOBAL);

  // A second load, or a second record of the same program, is refused.
  EXPECT_FALSE(host::Registry::instance().load("VNTEMAIL"));
  EXPECT_FALSE(Registre::enregistrer(Module{"", "VNTEMAIL-SENDMAIL", nullptr, false, ""}));

  // Unloading removes everything, and a new load registers again.
  host::Registry::instance().unload("VNTEMAIL");
  EXPECT_EQ(host::Registry::instance().find("VNTEMAIL-SENDMAIL"), nullptr);
  EXPECT_EQ(host::Registry::instance().global("$$|VCODECRASHFLAG"), nullptr);
  // After unloading, both the program and the global are gone, and loading succeeds again.
  EXPECT_TRUE(host::Registry::instance().load("VNTEMAIL"));
}

TEST_F(RegistrationTest, ProgramsCarryTheirNamesAndBranches) {
  struct Case {
    const char* program;
    const char* base;
    const char* screen;
    std::size_t branches;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"VNTEMAIL-ACCES", "GESCOM", "ACCES", 8, "DEBUT_ACTIVATION", "LST_LISTE_PLEINE"},
      {"VNTEMAIL-AJOUT_VAR_PRED", "GESCOM", "ADDVARPR", 12, "DEBUT", "CTRL_CHOISIR"},
      {"VNTEMAIL-GESTION", "GESCOM", "GESTION", 23, "INIT", "REMPLACE_UN_TAG"},
      {"VNTEMAIL-GES_FORM", "GESCOM", "GES_FORM", 24, "INIT", "REMPLACE_UN_TAG"},
      {"VNTEMAIL-INTERFACE", "GESCOM", "", 14, "GES_FORM", "APERCU_MODELE"},
      {"VNTEMAIL-SENDEFAC", "GESCOM", "JAUEFAC", 9, "INIT", "LECTURE_EN_LIEN_DOCUMENT"},
      {"VNTEMAIL-ENVOI_MAIL", "GESCOM", "", 4, "INIT", "FIN_ENVOI_MAIL"},
      {"VNTEMAIL-SENDMAIL", "GESCOM", "SENDMAIL", 31, "INIT", "MESSAGE_DEFAUT"},
      {"VNTEMAIL-TRANSFORMER", "", "", 8, "INIT", "SORTIE"},
      {"VNTEMAIL-SMAIL_FOR", "GESCOM", "MAIL_FOR", 22, "INIT", "MAJ_FLAG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Each program is built from its registered factory with no event and destroyed at the end of
    // its case.
    Automate* p = host::create_program(c.program, nullptr);
    EXPECT_EQ(p->nomProgramme(), c.program);
    EXPECT_EQ(p->nomBase(), c.base);
    EXPECT_EQ(p->nomEcran(), c.screen);
    auto names = p->branches();
    // The assert ends the test before front and back are taken on a list of the wrong size.
    ASSERT_EQ(names.size(), c.branches);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names.back(), c.last);
    host::destroy_program(p);
  }
}

TEST_F(RegistrationTest, ProgramsCalledWithoutTheirDocumentNeverPretendSuccess) {
  // The e-invoice dispatch with no invoice: a whole program and a single procedure both
  // report a non-zero code, never 0.
  Entier err;
  EvtParamRef e{&err};
  // Both the whole module and its single procedure FAIRE run with no document; the test passes on
  // any non-zero code.
  EXPECT_NE(host::run_module(*host, nullptr, "VNTEMAIL", "SENDEFAC", &e), 0);
  EXPECT_NE(host::call_procedure(*host, nullptr, "*", "VNTEMAIL", "SENDEFAC", "FAIRE", nullptr), 0);
}

}  // namespace
