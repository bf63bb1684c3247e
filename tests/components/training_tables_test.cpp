// The training tables: the link records' INDEX1 derived by the table and unique, the links
// declared in the field dictionary, component contexts, the article read and the trainer picker.
#include <gtest/gtest.h>

#include "component_fixture.h"
#include "host/runtime/calls.h"
#include "host/runtime/scripted_dialogs.h"
#include "host/runtime/storage/stored_table.h"

namespace {

class TrainingTablesTest : public ComponentTest {};

TEST_F(TrainingTablesTest, LinkIndexIsDerivedFromTheCourseAndTheCodeAndIsUnique) {
  // Through the storage layer: the key given by the writer is replaced by the derived one.
  auto forani = host->data().table("BP", "FORANI");
  auto r = forani.new_record();
  ASSERT_TRUE(r.set("INDEX1", "n'importe quoi").ok());
  ASSERT_TRUE(r.set("COFOR", "SEC2026A").ok());
  ASSERT_TRUE(r.set("COANI", "ANI01").ok());
  ASSERT_TRUE(r.set("FLAG_L", "1").ok());
  ASSERT_TRUE(forani.insert(r).ok());
  EXPECT_EQ(stored("BP", "FORANI", "SEC2026A|ANI01").get("FLAG_L"), "1");
  EXPECT_FALSE(forani.read("n'importe quoi").ok());
  auto twice = forani.insert(r);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message,
            "Un enregistrement de clé \"SEC2026A|ANI01\" existe déjà dans la table BP.FORANI.");

  // Through a program's table: created without INDEX1, the program then reads the derived key;
  // a changed code renames the record.
  Table forcli(nullptr, "BP", "FORCLI");
  struct Case {
    const char* cofor;
    const char* client;
    int created;          // creer()
    const char* index1;   // INDEX1 read back from the current record
  } cases[] = {
      {"SEC2026A", "ATB", 0, "SEC2026A|ATB"},
      {"SEC2026A", "OPCA+\"1", 0, "SEC2026A|OPCA+\"1"},
      {"SEC2026A", "ATB", 1, "SEC2026A|ATB"},  // the same pair a second time is refused
      {"SEC2026B", "", 0, "SEC2026B|"},
  };
  for (const Case& c : cases) {
    forcli.vider();
    Champ("COFOR", forcli) = c.cofor;
    Champ("VNTCLI_CODE", forcli) = c.client;
    Champ("FLAG_C", forcli) = 1LL;
    EXPECT_EQ(forcli.creer(), c.created) << c.cofor << " " << c.client;
    EXPECT_EQ(Champ("INDEX1", forcli).texte(), c.index1);
  }
  ASSERT_EQ(forcli.lireCle("INDEX1", Chaine("SEC2026A|ATB")), 0);
  Champ("VNTCLI_CODE", forcli) = "SGB";
  ASSERT_EQ(forcli.modifier(), 0);
  EXPECT_EQ(Champ("INDEX1", forcli).texte(), "SEC2026A|SGB");
  EXPECT_FALSE(host->data().table("BP", "FORCLI").read("SEC2026A|ATB").ok());
  EXPECT_EQ(stored("BP", "FORCLI", "SEC2026A|SGB").get("FLAG_C"), "1");
  // Renaming onto a pair that exists is refused, and changes nothing.
  Champ("VNTCLI_CODE", forcli) = "OPCA+\"1";
  EXPECT_NE(forcli.modifier(), 0);
  EXPECT_TRUE(host->data().table("BP", "FORCLI").read("SEC2026A|SGB").ok());
}

TEST_F(TrainingTablesTest, DerivedKeyDefinitionsAreChecked) {
  using namespace host::storage;
  struct Case {
    TableDef table;
    bool accepted;
  } cases[] = {
      {TableDef{"BP", "L", {text_field("INDEX1", 80), text_field("A", 9), text_field("B", 9)}, "INDEX1", {"A", "B"}},
       true},
      {TableDef{"BP", "L", {text_field("INDEX1", 80), text_field("A", 9)}, "INDEX1", {"A", "NOPE"}}, false},
      {TableDef{"BP", "L", {text_field("INDEX1", 80), text_field("A", 9, 10)}, "INDEX1", {"A"}}, false},
      {TableDef{"BP", "L", {text_field("INDEX1", 80), text_field("A", 9)}, "INDEX1", {"INDEX1", "A"}}, false},
      {TableDef{"BP", "L", {integer_field("INDEX1"), text_field("A", 9)}, "INDEX1", {"A"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_definition(c.table).ok(), c.accepted) << c.table.key_from.back();
}

TEST_F(TrainingTablesTest, FieldDictionaryDeclaresTheTrainingLinks) {
  auto dictionary = host->data().table("@@", "$CHP$");
  struct Case {
    const char* code;
    const char* link;
  } cases[] = {
      {"BP.LPERS.COFORFOR", "C FORMA"},       {"BP.LPERS.CLIEN_COCLI", "C VNTCLI"},
      {"BP.LPERS.VNTCONTA_IDENT", "C VNTCONTA"}, {"BP.FORMA.COANI", "C ANIMA"},
      {"BP.FORMA.COLIEU", "C LIEU"},          {"BP.FORMA.NATFOR_IDENT", "C NATFOR"},
      {"BP.FORMA.VNTARTIC_IDENT", "C VNTARTIC"}, {"BP.FORANI.COFOR", "C FORMA"},
      {"BP.FORANI.COANI", "C ANIMA"},         {"BP.FORCLI.COFOR", "C FORMA"},
      {"BP.PARAMSOC.MAIL_GER", ""},           {"BP.LPERS.DATE_ENV_QF1", ""},
  };
  for (const Case& c : cases) {
    auto r = dictionary.read(c.code);
    ASSERT_TRUE(r.ok()) << c.code;
    EXPECT_EQ(r->get("LIEN"), c.link) << c.code;
  }
}

TEST_F(TrainingTablesTest, ContextsHoldTheirOwnRecordAndKeepItWhenReopened) {
  put("GESCOM", "VNTCLI", {{"IDENT", "C1"}, {"CODE", "ATB"}, {"RSOC", "Ateliers du Bocage"}});
  put("GESCOM", "VNTCLI", {{"IDENT", "C2"}, {"CODE", "OPCABOIS"}, {"RSOC", "OPCA Bois"}});
  put("GESCOM", "VNTARTIC", {{"IDENT", "ART1"}, {"CODE", "SECMAB"}, {"DESIG", "Sécurité des machines"}});
  host->data().create_context("VNTCLI", "CLI_OPCA");
  Table opca(nullptr, "", "I_CLI_OPCA");
  Table cli(nullptr, "", "I_VNTCLI");
  Chaine code("OPCABOIS"), ident("C1"), article("ART1");
  EvtParamRef par_code{&code}, par_ident{&ident}, par_article{&article};
  EXPECT_EQ(call("CLI_OPCA", "LECTURE_CODE", &par_code), 0);
  EXPECT_EQ(call("VNTCLI", "LECTURE", &par_ident), 0);
  EXPECT_EQ(Champ("RSOC", opca).texte(), "OPCA Bois");
  EXPECT_EQ(Champ("RSOC", cli).texte(), "Ateliers du Bocage");
  // Reopened (a second dialog): empty again, and the table bound earlier still reads it safely.
  host->data().create_context("VNTCLI", "CLI_OPCA");
  EXPECT_EQ(Champ("RSOC", opca).texte(), "");
  EXPECT_EQ(call("CLI_OPCA", "LECTURE_CODE", &par_code), 0);
  EXPECT_EQ(Champ("RSOC", opca).texte(), "OPCA Bois");
  EXPECT_EQ(call("VNTARTIC", "LECTURE", &par_article), 0);
  Table artic(nullptr, "", "I_VNTARTIC");
  EXPECT_EQ(Champ("DESIG", artic).texte(), "Sécurité des machines");
}

TEST_F(TrainingTablesTest, TrainerPickerListsByNameAndSaysCancelAndReplace) {
  auto pick = [&](long long replace) {
    Chaine code("ancien"), retour;
    Entier remplacer(replace);
    EvtParamRef e{&code, &retour, &remplacer};
    int rc = host::call_procedure(*host, nullptr, "DIDACTI1", "SAIBASE", "INTERFACE", "CHOISIR_ANIMA_PDF", &e);
    EXPECT_EQ(rc, 0);
    return code.str() + "/" + retour.str() + "/" + std::to_string(remplacer.entier());
  };
  // No trainer yet: said, and cancelled.
  EXPECT_EQ(pick(0), "/1/0");
  EXPECT_EQ(dialogs.texts_of("message").back(), "Aucun animateur n'est enregistré.");
  put("BP", "ANIMA", {{"COANI", "ANI02"}, {"NOM", "Martin"}, {"PRNOM", "Paul"}});
  put("BP", "ANIMA", {{"COANI", "ANI01"}, {"NOM", "Dubois"}, {"PRNOM", "Sophie"}, {"EMAIL", "s.dubois@f.fr"}});
  struct Case {
    std::optional<std::size_t> choice;
    const char* answer;  // add or replace, when asked
    long long replace;   // replace flag before
    const char* result;  // code / return flag / replace flag after
  } cases[] = {
      {std::nullopt, "", 0, "/1/0"},   // closed list: cancelled
      {0, "1", 0, "ANI01/0/0"},         // by name: Dubois first; added
      {1, "2", 0, "ANI02/0/1"},         // replace chosen
      {0, "", 1, "ANI01/0/1"},          // already replacing: not asked
  };
  for (const Case& c : cases) {
    dialogs.choices.push_back(c.choice);
    if (*c.answer) dialogs.answers.push_back(c.answer);
    std::size_t questions = dialogs.texts_of("question").size();
    EXPECT_EQ(pick(c.replace), c.result);
    EXPECT_EQ(dialogs.texts_of("question").size() - questions, *c.answer ? 1u : 0u);
  }
  EXPECT_EQ(dialogs.texts_of("choose").back(),
            "Dubois Sophie (ANI01) - s.dubois@f.fr\nMartin Paul (ANI02) - pas d'adresse email\n");
}

}  // namespace
