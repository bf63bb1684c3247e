// The template editors driven as a person would: a real data folder, the
// editor opened with an identifier and a mode, scripted screen actions, and
// snapshots of the form taken at chosen points of the script. The
// add-variable dialog is replaced by a stand-in that answers what the test
// says and records what it was given.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module_fixture.h"

namespace editeur_test {

/// The form at one point of a script: variables and control states.
struct Instantane {
  std::map<std::string, std::string> valeurs;            // program variables and fields by name
  std::map<std::string, host::ControlState> controles;   // every control touched so far
  std::string menuOuvert;                                // context menu opened, "" when none
  std::string valeur(const std::string& nom) const {
    auto it = valeurs.find(nom);
    return it == valeurs.end() ? std::string("<absent>") : it->second;
  }
  /// True unless the control was forbidden.
  bool permis(const std::string& nom) const {
    auto it = controles.find(nom);
    return it == controles.end() || it->second.allowed;
  }
  bool visible(const std::string& nom) const {
    auto it = controles.find(nom);
    return it == controles.end() || it->second.visible;
  }
  std::string libelle(const std::string& nom) const {
    auto it = controles.find(nom);
    return it == controles.end() ? std::string() : it->second.label;
  }
};

/// Scripted dialogs that take a snapshot when the script reaches the action "#VOIR".
class DialoguesObserves : public host::ScriptedDialogs {
 public:
  static constexpr const char* kVoir = "#VOIR";
  std::vector<std::string> surveilles;  // names read at each snapshot
  std::vector<Instantane> instantanes;  // in script order

  /// When not empty, a choice list answers with its first item that contains this text.
  std::string choisirContenant;
  std::optional<std::size_t> choose(std::string_view title, const std::vector<std::string>& items) override {
    if (choisirContenant.empty()) return ScriptedDialogs::choose(title, items);
    shown.push_back({"choose", std::string(title), "", choisirContenant});
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].find(choisirContenant) != std::string::npos) return i;
    return std::nullopt;
  }

  host::ScreenAction next_action(const host::ScreenModel& screen) override {
    while (!actions.empty() && actions.front().kind == host::ScreenAction::Branch && actions.front().name == kVoir) {
      actions.pop_front();
      Instantane i;
      for (const std::string& n : surveilles)
        if (screen.value_of)
          if (auto v = screen.value_of(n)) i.valeurs[n] = *v;
      i.controles = screen.controls;
      i.menuOuvert = screen.open_menu;
      instantanes.push_back(std::move(i));
    }
    return ScriptedDialogs::next_action(screen);
  }
};

/// What the stand-in add-variable dialog receives and answers.
struct Dialogue {
  std::vector<std::string> recus;  // component, code, designation, field as received
};
inline std::vector<Dialogue> g_dialogues;
inline std::deque<std::vector<std::string>> g_reponses;  // code, designation, field; none: given back unchanged

class AjoutVarFictif : public Traitecr {
 public:
  explicit AjoutVarFictif(Evt* evt) : Traitecr(evt) {
    Dialogue d;
    for (int i = 0; evt && i < evt->nbParams(); ++i) {
      Donnee v;
      v.affecter(evt->valeurParam(i));
      d.recus.push_back(v.texte());
    }
    g_dialogues.push_back(d);
    if (!g_reponses.empty() && evt) {
      auto r = g_reponses.front();
      g_reponses.pop_front();
      for (int i = 0; i < 3; ++i) {
        Valeur v;
        v.texte = r[static_cast<std::size_t>(i)];
        evt->ecrireParam(i + 1, v);
      }
    }
    sortir(evt, 0);
  }
};
inline Automate* fabriqueAjoutVar(Evt* evt) { return hoteCreer<AjoutVarFictif>(evt); }

/// The three fields of variable `n` (1..10) of a stored template: code, designation, field.
inline std::vector<std::pair<std::string, std::string>> variable(int n, const std::string& code,
                                                                 const std::string& libelle,
                                                                 const std::string& champ) {
  const std::string i = "#" + std::to_string(n);
  return {{"NOMTAG" + i, code}, {"LIBELTAG" + i, libelle}, {"CODECHAMPTAG" + i, champ}};
}

class EditeurTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    host->set_dialogs(&ecran_);
    g_dialogues.clear();
    g_reponses.clear();
    const_cast<Module*>(host::Registry::instance().find("VNTEMAIL-AJOUT_VAR_PRED"))->fabrique = &fabriqueAjoutVar;
    ecran_.surveilles = {"CODE",        "DESIG",          "OBJET_EMAIL",   "V_MESSMAIL",         "VCODE_COMPO",
                         "TYPE",        "EMAIL_DEST",     "VPREDEFINIE_DEST", "VPREDEFINIE_COPIE", "VPREDEFINIE_CACHEE"};
    for (const char* g : {"DEST", "COPIE", "CACHEE"})
      for (const char* p : {"SOCIETE", "FACT", "CONTA", "REPR", "APPOR", "STAG", "OPCA", "COPCA", "RESP", "ASSI", "ANI"})
        ecran_.surveilles.push_back(std::string("VADR_") + p + "_" + g);
  }

  /// A stored template: fields by name, repeated fields as "NOMTAG#1".
  void modele(const std::string& code, std::vector<std::pair<std::string, std::string>> champs = {}) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.new_record();
    ASSERT_TRUE(r.set("CODE", code).ok());
    for (auto& [nom, valeur] : champs) {
      auto diese = nom.find('#');
      if (diese == std::string::npos) {
        ASSERT_TRUE(r.set(nom, valeur).ok()) << nom;
      } else {
        ASSERT_TRUE(r.set(nom.substr(0, diese), std::stoi(nom.substr(diese + 1)), valeur).ok()) << nom;
      }
    }
    ASSERT_TRUE(t.insert(r).ok()) << code;
  }
  /// Removes a stored template, when there is one.
  void retirer(const std::string& code) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    if (t.read(code).ok()) {
      ASSERT_TRUE(t.remove(code).ok()) << code;
    }
  }
  /// Field of the stored template `code`; "<absent>" when there is no such template.
  std::string stocke(const std::string& code, const std::string& champ, int entree = 0) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.read(code);
    if (!r.ok()) return "<absent>";
    return entree == 0 ? r->get(champ) : r->get(champ, entree);
  }

  void agir(const std::string& branche) { ecran_.actions.push_back({host::ScreenAction::Branch, branche, ""}); }
  void saisir(const std::string& champ, const std::string& valeur) {
    ecran_.actions.push_back({host::ScreenAction::Set, champ, valeur});
  }
  /// Moves the focus to a control without typing into it.
  void focaliser(const std::string& controle) { ecran_.actions.push_back({host::ScreenAction::Focus, controle, ""}); }
  void voir() { agir(DialoguesObserves::kVoir); }

  /// Runs `programme` ("GESTION", "GES_FORM") to its end on `ident` in `mode` with the queued
  /// actions (the editor is closed when they run out); the identifier it gives back.
  std::string editer(const std::string& programme, const std::string& ident, const std::string& mode) {
    Chaine id(ident), m(mode), requete("");
    EvtParamRef evt{&id, &m, &requete};
    host::run_module(*host, nullptr, "VNTEMAIL", programme, &evt);
    return id.str();
  }
  const Instantane& instantane(std::size_t i) const { return ecran_.instantanes.at(i); }
  const std::vector<Instantane>& instantanes() const { return ecran_.instantanes; }
  std::vector<std::string> messages() const { return ecran_.texts_of("message"); }
  std::vector<std::string> questions() const { return ecran_.texts_of("question"); }
  void repondre(const std::string& valeur) { ecran_.answers.push_back(valeur); }
  void oublier() {
    ecran_.shown.clear();
    ecran_.instantanes.clear();
    ecran_.actions.clear();
  }

  DialoguesObserves ecran_;
};

}  // namespace editeur_test
