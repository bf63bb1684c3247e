// A record editor and a record list over the mail templates, written as a module writes its
// programs, for the tests of the host's base editor and base list (library "TESTGES").
#pragma once

#include <functional>
#include <map>

#include "branche.h"
#include "host/runtime/scripted_dialogs.h"
#include "host_runtime.h"

/// Editor: parameters ident, mode, request, then an in-out trace of its hooks.
class TestEditeur : public Bsegestion {
 public:
  explicit TestEditeur(Evt* evt);
  void init(Evt* evt) override;
  void debut_fiche(Evt* evt) override;
  void debut_creation(Evt* evt) override;
  void debut_modification(Evt* evt) override;
  void debut_visualisation(Evt* evt) override;
  void validation(Evt* evt) override;
  void marquer(Evt* evt);  // MARQUER: a change made by program, after CTRL_DEBUT_MODIF

  Chaine TRACE;
  Chaine PREQUETE_RECUE;
  Table VNTEMAIL;
  Champ CODE;
  Champ DESIG;
};

/// List: parameter 0 an in-out trace; OUVRIR launches the editor on the current line.
class TestListe : public Bseacc {
 public:
  explicit TestListe(Evt* evt);
  void debut_activation(Evt* evt) override;
  void fin_activation(Evt* evt);
  void lst_liste_vide(Evt* evt);
  void lst_liste_pleine(Evt* evt);
  void ouvrir(Evt* evt);

  Chaine TRACE;
};

bool TestGesChargement();
void TestGesDechargement();

/// Scripted dialogs that run a step of the test just before the screen action of rank n (from 0).
class HookedDialogs : public host::ScriptedDialogs {
 public:
  std::map<std::size_t, std::function<void()>> before;
  /// Forgets the steps and counts the actions from 0 again.
  void restart() {
    before.clear();
    served_ = 0;
  }
  host::ScreenAction next_action(const host::ScreenModel& screen) override {
    if (auto it = before.find(served_); it != before.end()) it->second();
    ++served_;
    return ScriptedDialogs::next_action(screen);
  }

 private:
  std::size_t served_ = 0;
};
