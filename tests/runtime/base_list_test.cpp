// The host's record list, driven by scripted screen actions on a real data folder: its lines,
// the empty/full events, the filter typed on its screen, and its activation branches around
// an editor it launched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testges_fixture.h"

namespace {

using host::ScreenAction;

class ListTest : public TestGesTest<host::ScriptedDialogs> {
 protected:
  std::string run(std::vector<ScreenAction> actions) {
    Chaine trace;
    EvtParamRef e{&trace};
    dialogs.actions.assign(actions.begin(), actions.end());
    host->screen("TESTGES-LISTE") = host::ScreenModel{};
    host::run_module(*host, nullptr, "TESTGES", "LISTE", &e);
    return trace.str();
  }
  const host::ControlState& lst() { return host->screen("TESTGES-LISTE").controls["LST"]; }
};

ScreenAction filter(const std::string& request) { return {ScreenAction::Set, "FILTRE", request}; }

TEST_F(ListTest, LinesEventsAndFilter) {
  // An empty table: the list says so before its first activation.
  EXPECT_EQ(run({}), "vide,activation 0,");
  EXPECT_TRUE(lst().lines.empty());
  EXPECT_EQ(lst().current_line, 0);

  store("B1", "Les bons");
  store("A1", "Les avoirs");
  store("C1", "");
  EXPECT_EQ(run({}), "pleine,activation 3,");
  EXPECT_EQ(lst().lines, (std::vector<std::string>{"A1 — Les avoirs", "B1 — Les bons", "C1"}));
  EXPECT_EQ(lst().current_line, 1);

  struct Case {
    std::vector<ScreenAction> actions;
    const char* trace;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      // A filter that keeps nothing empties the list; taking it off fills it again.
      {{filter("CODE = \"ZZ\"")}, "pleine,activation 3,vide,", {}, {}},
      {{filter("CODE = \"ZZ\""), filter("")}, "pleine,activation 3,vide,pleine,",
       {"A1 — Les avoirs", "B1 — Les bons", "C1"}, {}},
      // Criteria together, and an order.
      {{filter("CODE >= \"B\" ET CODE # \"C1\" TRI DESIG DESC")}, "pleine,activation 3,", {"B1 — Les bons"}, {}},
      {{filter("CODE / \"\" TRI DESIG DESC")}, "pleine,activation 3,", {"B1 — Les bons", "A1 — Les avoirs", "C1"}, {}},
      // A request that does not read is refused; the list stays as it was.
      {{filter("CODE = ZZ")}, "pleine,activation 3,", {"A1 — Les avoirs", "B1 — Les bons", "C1"},
       {Bsegestion::texteRequeteIllisible("valeur entre guillemets attendue (position 8)")}},
      {{filter("CODE = \"ZZ")}, "pleine,activation 3,", {"A1 — Les avoirs", "B1 — Les bons", "C1"},
       {Bsegestion::texteRequeteIllisible("valeur entre guillemets attendue (position 11)")}},
      {{filter("CODE = \"A1\" OU CODE = \"B1\"")}, "pleine,activation 3,", {"A1 — Les avoirs", "B1 — Les bons", "C1"},
       {Bsegestion::texteRequeteIllisible("« ET » ou « TRI » attendu (position 13)")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions.back().value);
    dialogs.shown.clear();
    EXPECT_EQ(run(c.actions), c.trace);
    EXPECT_EQ(lst().lines, c.lines);
    EXPECT_EQ(dialogs.texts_of("message"), c.messages);
  }
  // A field the table does not have: refused, with the storage's reason, the list kept.
  dialogs.shown.clear();
  run({filter("INCONNU = \"1\"")});
  EXPECT_EQ(lst().lines.size(), 3u);
  ASSERT_EQ(dialogs.texts_of("message").size(), 1u);
  EXPECT_EQ(dialogs.texts_of("message")[0].rfind("Requête de sélection illisible : ", 0), 0u);
}

TEST_F(ListTest, AnEditorLaunchedFromTheListRunsBetweenItsDeactivationAndReactivation) {
  store("A1", "Les avoirs");
  store("B1", "Les bons");
  // Line 2 chosen, editor opened on it: the list loses the focus, the editor runs (its own
  // actions come next), the list gets it back and counts again.
  std::string trace = run({{ScreenAction::Set, "LIGNE", "2"},
                           {ScreenAction::Branch, "OUVRIR", ""},
                           {ScreenAction::Set, "DESIG", "Changée dans l'éditeur"},
                           {ScreenAction::Branch, "VALIDATION", ""},
                           {ScreenAction::Branch, "ACTUALISER_ITEMS", ""}});
  EXPECT_EQ(trace, "pleine,activation 2,ouvrir B1,desactivation,activation 2,");
  EXPECT_EQ(host->data().table("GESCOM", "VNTEMAIL").read("B1")->get("DESIG"), "Changée dans l'éditeur");
  // The list shows the change once it refreshed its items.
  EXPECT_EQ(lst().lines[1], "B1 — Changée dans l'éditeur");
  EXPECT_TRUE(host->screen("TESTGES-LISTE").active);

  // A filtered list hands its request to the editor, which then browses only those records.
  store("B2", "Les bons 2");
  run({{ScreenAction::Set, "FILTRE", "CODE / \"B\""},
       {ScreenAction::Branch, "OUVRIR", ""},
       {ScreenAction::Branch, "SUIVANT", ""},
       {ScreenAction::Branch, "SUIVANT", ""},
       {ScreenAction::Set, "DESIG", "Dernière du filtre"},
       {ScreenAction::Branch, "VALIDATION", ""}});
  EXPECT_EQ(host->data().table("GESCOM", "VNTEMAIL").read("B2")->get("DESIG"), "Dernière du filtre");
}

}  // namespace
