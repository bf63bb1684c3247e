// The host's record editor, driven by scripted screen actions on a real data folder: modes and
// navigation, validation in one transaction, and the refusals that keep the form and the
// stored record as they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testges_fixture.h"
#include "host/runtime/storage/database.h"

namespace {

using host::ScreenAction;

class EditorTest : public TestGesTest<HookedDialogs> {
 protected:
  void SetUp() override {
    TestGesTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* code : {"A1", "B1", "C1"}) store(code, std::string("Fiche ") + code);
  }
  std::string stored_desig(const std::string& code) {
    auto r = host->data().table("GESCOM", "VNTEMAIL").read(code);
    return r ? r->get("DESIG") : std::string("(absente)");
  }
  // Runs the editor; returns its trace. `ident` comes back with the key it wrote.
  std::string run(Chaine& ident, const std::string& mode, const std::string& request,
                  std::vector<ScreenAction> actions) {
    Chaine m(mode), q(request), trace;
    dialogs.actions.assign(actions.begin(), actions.end());
    EvtParamRef e{&ident, &m, &q, &trace};
    host::run_module(*host, nullptr, "TESTGES", "EDITEUR", &e);
    return trace.str();
  }
  std::vector<std::string> messages() const { return dialogs.texts_of("message"); }
};

ScreenAction press(const std::string& b) { return {ScreenAction::Branch, b, ""}; }
ScreenAction type(const std::string& f, const std::string& v) { return {ScreenAction::Set, f, v}; }

TEST_F(EditorTest, ModesAndNavigationRunTheHooksForEachRecordShown) {
  struct Case {
    const char* mode;
    const char* ident;
    const char* request;
    std::vector<ScreenAction> actions;
    const char* trace;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      // Viewing on a record, then next, next at the end (refused silently), previous.
      {"vVMCA", "B1", "", {press("SUIVANT"), press("SUIVANT"), press("PRECEDENT")},
       "visualisation,fiche V B1,visualisation,fiche V C1,visualisation,fiche V B1,", {}},
      // No identifier: the first record of the request; the request is the list's.
      {"mVMCA", "", "CODE >= \"B1\"", {press("DERNIER"), press("PREMIER")},
       "modification,fiche M B1,modification,fiche M C1,modification,fiche M B1,", {}},
      // Creation opens on an empty record; next leaves it for the first record, in viewing.
      {"cVMCA", "", "", {press("SUIVANT")}, "creation,fiche C ,visualisation,fiche V A1,", {}},
      // "VMCAv": the lower-case letter may come last.
      {"VMCAv", "C1", "", {press("MODIFICATION")}, "visualisation,fiche V C1,modification,fiche M C1,", {}},
      // Modes the text does not allow are refused, the form kept.
      {"vV", "A1", "", {press("MODIFICATION"), press("CREATION"), press("SUIVANT")},
       "visualisation,fiche V A1,visualisation,fiche V B1,",
       {Bsegestion::texteModeInterdit(), Bsegestion::texteModeInterdit()}},
      // Nothing can be typed in viewing, nor changed by program.
      {"vVMCA", "A1", "", {type("DESIG", "Autre"), press("MARQUER")}, "visualisation,fiche V A1,marquer refusé,",
       {Bsegestion::texteVisualisation()}},
      // The key is not typed over in modification: its control is forbidden.
      {"mVMCA", "B1", "", {type("CODE", "B9"), press("SUIVANT")}, "modification,fiche M B1,modification,fiche M C1,",
       {Bsegestion::texteChampInterdit("CODE")}},
      // Leaving a record with changes is refused until they are validated or abandoned.
      {"mVMCA", "A1", "", {type("DESIG", "Changée"), press("SUIVANT")}, "modification,fiche M A1,",
       {Bsegestion::texteModificationsEnCours()}},
      // An identifier with no record: said, and the editor ends.
      {"mVMCA", "ZZ", "", {}, "", {Bsegestion::texteFicheIntrouvable("ZZ")}},
      // A request that does not read: said; the editor browses every record.
      {"mVMCA", "", "CODE ~ \"A\"", {}, "modification,fiche M A1,",
       {Bsegestion::texteRequeteIllisible("opérateur attendu (= / # < <= > >=) (position 6)")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.ident + " " + c.request);
    dialogs.shown.clear();
    Chaine ident(c.ident);
    EXPECT_EQ(run(ident, c.mode, c.request, c.actions), c.trace);
    EXPECT_EQ(messages(), c.messages);
  }
  // Nothing of the above wrote anything.
  EXPECT_EQ(stored_desig("A1"), "Fiche A1");
  EXPECT_EQ(stored_desig("B1"), "Fiche B1");
}

TEST_F(EditorTest, ValidationWritesOnceOrRefusesKeepingTheFormAndTheStoredRecord) {
  const std::string disk_full = "La base de données n'a pas pu être écrite : le disque est plein.";
  struct Case {
    const char* name;
    const char* mode;
    const char* ident;
    std::vector<ScreenAction> actions;
    std::function<void()> meanwhile;  // before the first VALIDATION
    std::vector<std::string> messages;
    const char* ident_after;           // the starting event's identifier after the run
    std::vector<std::pair<std::string, std::string>> stored;  // code, designation after the run
  };
  auto other_process_writes = [this](const std::string& code, const std::string& desig) {
    return [this, code, desig] {
      // Another editor, through its own connection to the same file.
      auto db = host::storage::Database::open(dir.path(), host::storage::host_catalog());
      ASSERT_TRUE(db);
      auto t = db->table("GESCOM", "VNTEMAIL");
      auto r = t->read(code);
      ASSERT_TRUE(r);
      ASSERT_TRUE(r->set("DESIG", desig));
      ASSERT_TRUE(t->update(*r));
    };
  };
  auto other_process_deletes = [this](const std::string& code) {
    return [this, code] {
      auto db = host::storage::Database::open(dir.path(), host::storage::host_catalog());
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->table("GESCOM", "VNTEMAIL")->remove(code));
    };
  };
  const std::vector<Case> cases = {
      {"a new record is written and its key given back", "cVMCA", "",
       {type("CODE", "NOUVEAU"), type("DESIG", "Les nouveaux"), press("VALIDATION")}, nullptr, {}, "NOUVEAU",
       {{"NOUVEAU", "Les nouveaux"}}},
      {"a modification is written", "mVMCA", "A1", {type("DESIG", "Changée"), press("VALIDATION")}, nullptr, {}, "A1",
       {{"A1", "Changée"}}},
      {"creating a code that exists never replaces it", "cVMCA", "",
       {type("CODE", "B1"), type("DESIG", "Écrasée ?"), press("VALIDATION"), type("CODE", "B2"), press("VALIDATION")},
       nullptr, {Bsegestion::texteFicheExistante("B1")}, "B2", {{"B1", "Fiche B1"}, {"B2", "Écrasée ?"}}},
      {"a record changed meanwhile is not overwritten", "mVMCA", "A1",
       {type("DESIG", "Mienne"), press("VALIDATION"), press("VALIDATION")}, other_process_writes("A1", "Sienne"),
       {Bsegestion::texteFicheChangee("A1"), Bsegestion::texteFicheChangee("A1")}, "A1", {{"A1", "Sienne"}}},
      {"a record deleted meanwhile is not written again", "mVMCA", "C1", {type("DESIG", "Mienne"), press("VALIDATION")},
       other_process_deletes("C1"), {Bsegestion::texteFicheSupprimee("C1")}, "C1", {{"C1", "(absente)"}}},
      {"a failed write keeps the form, validating again writes", "mVMCA", "B1",
       {type("DESIG", "Enfin"), press("VALIDATION"), press("VALIDATION")}, [this] { host->faults().fail_call(1); },
       {Bsegestion::texteEcritureImpossible("B1", disk_full)}, "B1", {{"B1", "Enfin"}}},
      {"an empty code is refused", "cVMCA", "", {type("DESIG", "Sans code"), press("VALIDATION")}, nullptr,
       {Bsegestion::texteCodeVide()}, "", {}},
      {"abandoning discards the changes", "mVMCA", "NOUVEAU", {type("DESIG", "Oubliée"), press("ABANDON")}, nullptr, {},
       "NOUVEAU", {{"NOUVEAU", "Les nouveaux"}}},
      {"closing the window discards them too", "cVMCA", "", {type("CODE", "PERDU")}, nullptr, {}, "",
       {{"PERDU", "(absente)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    dialogs.restart();
    // The meanwhile step runs just before the first VALIDATION.
    for (std::size_t i = 0; c.meanwhile && i < c.actions.size(); ++i) {
      if (c.actions[i].name == "VALIDATION") {
        dialogs.before[i] = c.meanwhile;
        break;
      }
    }
    Chaine ident(c.ident);
    run(ident, c.mode, "", c.actions);
    host->faults().fail_call(0);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(ident.str(), c.ident_after);
    for (const auto& [code, desig] : c.stored) EXPECT_EQ(stored_desig(code), desig) << code;
  }
}

TEST_F(EditorTest, DeletionAsksAndNeedsTheModeLetterA) {
  Chaine ident("A1");
  dialogs.answers = {"0"};  // "Non": kept
  run(ident, "mVMC", "", {press("SUPPRESSION")});
  EXPECT_EQ(messages(), std::vector<std::string>{Bsegestion::texteModeInterdit()});
  dialogs.shown.clear();
  run(ident, "mVMCA", "", {press("SUPPRESSION")});
  EXPECT_EQ(dialogs.texts_of("question"), std::vector<std::string>{Bsegestion::texteQuestionSuppression("A1")});
  EXPECT_EQ(stored_desig("A1"), "Fiche A1");
  dialogs.answers = {"1"};
  EXPECT_EQ(run(ident, "mVMCA", "", {press("SUPPRESSION")}), "modification,fiche M A1,modification,fiche M B1,");
  EXPECT_EQ(stored_desig("A1"), "(absente)");
}

}  // namespace
