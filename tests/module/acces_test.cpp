// The template list, driven by scripted screen actions on a real data folder. The editors it
// starts are stood in for by a recording INTERFACE that writes to the template table the way
// an editor would, so that the list's choice of editor, mode and request, and its refresh
// around the editor's window, are seen one by one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "branche.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"
#include "templates/acces.h"
#include "tests/runtime/fixture.h"

namespace {

using host::ScreenAction;

// Stands for INTERFACE: "GESTION" and "GES_FORM" note what they received in the host's log,
// and act on the table as the editor would: creation adds a template, modification changes one.
class InterfaceEspion : public Traitmnt {
 public:
  explicit InterfaceEspion(Evt* evt) : Traitmnt(evt) {
    addBranch("GESTION", [this](Evt* e) { noter("GESTION", e); });
    addBranch("GES_FORM", [this](Evt* e) { noter("GES_FORM", e); });
  }
  void noter(const char* procedure, Evt* evt) {
    executerBranche(*this, procedure, evt, [&] {
      Chaine ident, mode, filtre;
      if (evt && evt->nbParams() != 0) {
        evt->param(0, ident);
        evt->param(1, mode);
        evt->param(2, filtre);
      }
      host::Host& h = host::Host::active();
      h.log("info", std::string(procedure) + "|" + ident.str() + "|" + mode.str() + "|" + filtre.str() + "|" +
                        std::to_string(evt ? evt->modeAppel() : -1));
      auto t = h.data().table("GESCOM", "VNTEMAIL");
      if (mode.str() == "cVMCA") {
        auto r = t.new_record();
        (void)r.set("CODE", "NOUVEAU" + std::to_string(++crees_));
        (void)r.set("DESIG", "Créé par l'éditeur");
        (void)t.insert(r);
      } else if (mode.str() == "mVMCA") {
        auto r = t.read(ident.str());
        if (r) {
          (void)r->set("DESIG", "Modifié par l'éditeur");
          (void)t.update(*r);
        }
      }
    });
  }
  static inline int crees_ = 0;
};

template <class P>
Automate* fabriquer(Evt* evt) {
  return hoteCreer<P>(evt);
}
bool chargerEspion() {
  Registre::enregistrer(Global{"VNTEMAIL", "VNTEMAIL"});
  bool ok = Registre::enregistrer(Module{"", "VNTEMAIL-ACCES", fabriquer<VNTEMAILAcces>, false, ""});
  ok &= Registre::enregistrer(Module{"", "VNTEMAIL-INTERFACE", fabriquer<InterfaceEspion>, false, ""});
  Registre::enregistrer(Source{"VNTEMAIL", 0});
  return ok;
}
void dechargerEspion() {}

class AccesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    load_library("VNTEMAIL_ESPION", &chargerEspion, &dechargerEspion);
  }
  void store(const std::string& code, const std::string& desig) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.new_record();
    ASSERT_TRUE(r.set("CODE", code));
    ASSERT_TRUE(r.set("DESIG", desig));
    ASSERT_TRUE(t.insert(r));
  }
  void run(const std::string& type, std::vector<ScreenAction> actions) {
    Chaine ptype(type);
    EvtParamRef e{&ptype};
    dialogs.actions.assign(actions.begin(), actions.end());
    host->screen("VNTEMAIL-ACCES") = host::ScreenModel{};  // each run starts with a new window
    host::run_module(*host, nullptr, "VNTEMAIL", "ACCES", &e);
  }
  // What the stand-in editors received, in order.
  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    for (const auto& l : host->log_entries())
      if (l.text.rfind("GES", 0) == 0) out.push_back(l.text);
    return out;
  }
  const host::ControlState& lst() { return host->screen("VNTEMAIL-ACCES").controls["LST"]; }
};

ScreenAction press(const std::string& b) { return {ScreenAction::Branch, b, ""}; }

TEST_F(AccesTest, EachCommandStartsTheEditorOfItsKindInItsModeWithTheListsRequest) {
  store("A1", "Les avoirs");
  store("B1", "Les bons");
  store("B2", "Les bons 2");
  struct Case {
    const char* type;
    std::vector<ScreenAction> actions;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"", {press("CREER"), press("MODIFIER"), press("LST_CHOIX"), press("GERER")},
       {"GESTION|A1|cVMCA||1", "GESTION|A1|mVMCA||1", "GESTION|A1|vVMCA||1", "GESTION|A1|vVMCA||1"}},
      {"A", {press("CREER"), press("MODIFIER"), press("LST_CHOIX"), press("GERER")},
       {"GES_FORM|A1|cVMCA||1", "GES_FORM|A1|mVMCA||1", "GES_FORM|A1|vVMCA||1", "GES_FORM|A1|vVMCA||1"}},
      // A filtered list hands its request over; the current line is the one chosen.
      {"", {{ScreenAction::Set, "FILTRE", "CODE / \"B\""}, {ScreenAction::Set, "LIGNE", "2"}, press("LST_CHOIX")},
       {"GESTION|B2|vVMCA|CODE / \"B\"|1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("PTYPE=") + c.type);
    std::size_t before = opened().size();
    run(c.type, c.actions);
    std::vector<std::string> now = opened();
    EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(before), now.end()), c.opened);
    // Restore the templates the stand-in changed.
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    for (int i = 1; i <= 9; ++i) (void)t.remove("NOUVEAU" + std::to_string(i));
  }
}

TEST_F(AccesTest, ReactivationReloadsAfterACreationAndOnlyRedisplaysAfterAChange) {
  store("A1", "Les avoirs");
  store("B1", "Les bons");
  // First activation: the list as read at the start, not touched again.
  run("", {});
  EXPECT_EQ(lst().reloads, 1);
  EXPECT_EQ(lst().lines, (std::vector<std::string>{"A1 — Les avoirs", "B1 — Les bons"}));

  // A template created while the editor was open: the list is read again.
  run("", {press("CREER")});
  EXPECT_EQ(lst().reloads, 2);
  ASSERT_EQ(lst().lines.size(), 3u);
  EXPECT_EQ(lst().lines.back().rfind("NOUVEAU", 0), 0u);

  // A template only changed: redisplayed with its new designation, not read again.
  run("", {press("MODIFIER")});
  EXPECT_EQ(lst().reloads, 1);
  EXPECT_EQ(lst().lines.front(), "A1 — Modifié par l'éditeur");
  EXPECT_GE(lst().redisplays, 2);
}

TEST_F(AccesTest, AnEmptyListForbidsManageAndModifyUntilALineComes) {
  // Empty: manage and modify forbidden from the start.
  run("", {});
  auto& screen = host->screen("VNTEMAIL-ACCES");
  EXPECT_FALSE(screen.controls["GERER"].allowed);
  EXPECT_FALSE(screen.controls["MODIFIER"].allowed);
  // A creation from the empty list: on reactivation the list has a line, and both come back.
  run("", {press("CREER")});
  EXPECT_EQ(lst().lines.size(), 1u);
  EXPECT_TRUE(screen.controls["GERER"].allowed);
  EXPECT_TRUE(screen.controls["MODIFIER"].allowed);
}

}  // namespace

#include "tests/module/module_fixture.h"

namespace {

// The editor a run reached: the program named in the log or holding a screen.
bool reached(host::Host& h, const std::string& program) {
  for (const auto& l : h.log_entries())
    if (l.text.find(program + " ") != std::string::npos || l.detail == program ||
        l.text.find(program + " :") != std::string::npos)
      return true;
  return h.screens().count(program) != 0;
}

using InterfaceGestionTest = ModuleTest;

TEST_F(InterfaceGestionTest, TheInheritedProcedureGestionOpensTheSalesEditorNotTheTrainingOne) {
  struct Case {
    const char* name;
    int launched;  // the call's mode: 0 called, 1 launched
  };
  for (const Case& c : {Case{"called", 0}, Case{"launched", 1}}) {
    SCOPED_TRACE(c.name);
    host->screen("VNTEMAIL-GESTION") = host::ScreenModel{};
    Chaine ident("VNTEFAC"), mode(""), requete("");
    EvtParamRef e{&ident, &mode, &requete};
    e.modeAppel(c.launched);
    host::call_procedure(*host, nullptr, "*", "VNTEMAIL", "INTERFACE", "GESTION", &e);
    host->run_launched();
    EXPECT_TRUE(reached(*host, "VNTEMAIL-GESTION"));
    EXPECT_FALSE(reached(*host, "VNTEMAIL-GES_FORM"));
  }
}

}  // namespace
