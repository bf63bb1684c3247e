// The template screens as their definitions draw them: the list, the two editors and the
// add-variable wizard run on a real data folder with scripted actions, and what the programs
// did to their screens is held against the definition a front-end draws them from. A control
// the programs address that the definition lacks, a button or menu entry that presses no
// branch, or a field bound to nothing would leave a person with a screen that cannot be used.
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/screen_definition.h"
#include "host/runtime/storage/table_def.h"
#include "module_fixture.h"

namespace {

using host::ControlDefinition;
using host::ScreenAction;
using host::ScreenDefinition;

ScreenAction presser(const std::string& branche) { return {ScreenAction::Branch, branche, ""}; }
ScreenAction saisir(const std::string& champ, const std::string& valeur) { return {ScreenAction::Set, champ, valeur}; }
ScreenAction focaliser(const std::string& champ) { return {ScreenAction::Focus, champ, ""}; }
// Takes a look at the screen without doing anything: the next action follows at once.
ScreenAction regarder() { return {ScreenAction::Branch, "#VOIR", ""}; }

const char* const kChampVide =
    "Vous devez indiquer le champ de la table qui correspond à votre variable prédéfinie avant de poursuivre.";
const char* const kUtiliseeObjet = "Impossible de supprimer cette variable car elle est utilisée dans l'objet.";
// Rank of I_VNTEFAC.NUMERO_DOC in the field picker's list.
constexpr std::size_t kNumeroDoc = 1;

/// What one screen showed over a run, gathered each time it waited for the user.
struct Vu {
  std::set<std::string> controles;                 // every control a program touched
  std::set<std::string> adresses;                  // those it forbade, hid or labelled at some point
  std::map<std::string, std::string> menusAttaches;  // control -> context menu attached
  std::vector<std::string> branches;               // the program's branches
  std::set<std::string> menusOuverts;              // context menus opened
  std::set<std::string> nonLies;                   // fields of the definition bound to nothing
  std::vector<std::string> lignesDuMenu;           // labels of the visible LIBEL lines when a menu was open
  std::vector<std::map<std::string, std::string>> regards;  // values of the bound fields at each look
  std::vector<std::string> lignesListe;            // the list control's lines at the last look
};

/// Scripted dialogs that note, screen by screen, what the programs did to their screens.
class EcranObserve : public host::ScriptedDialogs {
 public:
  std::map<std::string, Vu> vus;  // by screen name

  ScreenAction next_action(const host::ScreenModel& ecran) override {
    noter(ecran);
    while (!actions.empty() && actions.front().kind == ScreenAction::Branch && actions.front().name == "#VOIR") {
      actions.pop_front();
      Vu& v = vus[ecran.screen];
      std::map<std::string, std::string> valeurs;
      if (const ScreenDefinition* d = host::screen_definition(ecran.screen); d && ecran.value_of)
        for (const ControlDefinition* c : d->leaves())
          if (auto valeur = ecran.value_of(c->name)) valeurs[c->name] = *valeur;
      v.regards.push_back(std::move(valeurs));
      v.lignesListe = ecran.state("LST").lines;
    }
    return ScriptedDialogs::next_action(ecran);
  }

 private:
  void noter(const host::ScreenModel& ecran) {
    Vu& v = vus[ecran.screen];
    for (const auto& [nom, etat] : ecran.controls) {
      v.controles.insert(nom);
      if (!etat.allowed || !etat.visible || !etat.label.empty()) v.adresses.insert(nom);
      if (!etat.menu.empty()) v.menusAttaches[nom] = etat.menu;
    }
    if (!ecran.page.empty()) v.controles.insert(ecran.page);
    v.branches = ecran.branches;
    if (!ecran.open_menu.empty()) {
      v.menusOuverts.insert(ecran.open_menu);
      v.lignesDuMenu.clear();
      for (int i = 1; i <= 10; ++i) {
        host::ControlState ligne = ecran.state("LIBEL" + std::to_string(i));
        if (ligne.visible) v.lignesDuMenu.push_back(ligne.label);
      }
    }
    // Every value control of the definition reads a program variable or a field of the record.
    if (const ScreenDefinition* d = host::screen_definition(ecran.screen); d && ecran.value_of)
      for (const ControlDefinition* c : d->leaves())
        if (c->kind == ControlDefinition::Field || c->kind == ControlDefinition::Memo ||
            c->kind == ControlDefinition::Checkbox || c->kind == ControlDefinition::Radio)
          if (!ecran.value_of(c->name)) v.nonLies.insert(c->name);
  }
};

/// True when pressing `nom` reaches one of `branches`: the branch itself, or an element of an
/// array branch ("VAR_PRED(3)" or "VAR_PRED3" for "VAR_PRED(1,10)").
bool brancheDuProgramme(const std::vector<std::string>& branches, const std::string& nom) {
  for (const std::string& b : branches)
    if (b == nom) return true;
  std::string base = nom, chiffres;
  if (!nom.empty() && nom.back() == ')' && nom.find('(') != std::string::npos) {
    base = nom.substr(0, nom.find('('));
    chiffres = nom.substr(base.size() + 1, nom.size() - base.size() - 2);
  } else {
    std::size_t fin = nom.size();
    while (fin > 0 && std::isdigit(static_cast<unsigned char>(nom[fin - 1]))) --fin;
    base = nom.substr(0, fin);
    chiffres = nom.substr(fin);
  }
  if (chiffres.empty() || chiffres.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(chiffres);
  for (const std::string& b : branches) {
    if (b.rfind(base + "(", 0) != 0) continue;
    int de = 0, a = 0;
    if (std::sscanf(b.c_str() + base.size(), "(%d,%d)", &de, &a) == 2 && n >= de && n <= a) return true;
  }
  return false;
}

/// Every branch a person can press on the screen: buttons, changes, the list's opening, menu entries.
std::vector<std::string> branchesDeLEcran(const ScreenDefinition& d) {
  std::vector<std::string> out;
  for (const ControlDefinition* c : d.leaves()) {
    if (c->kind == ControlDefinition::Button || (c->kind == ControlDefinition::List && !c->branch.empty()))
      out.push_back(c->branch);
    if (!c->on_change.empty()) out.push_back(c->on_change);
  }
  for (const auto& [menu, entrees] : d.menus)
    for (const auto& e : entrees) {
      if (e.lines.empty()) {
        out.push_back(e.branch);
        continue;
      }
      for (int i = 1; i <= 10; ++i) out.push_back(e.branch + "(" + std::to_string(i) + ")");
    }
  return out;
}

class TemplateScreensTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    host->set_dialogs(&ecran_);
  }

  void modele(const std::string& code, const std::string& desig, const std::string& objet = "") {
    insert("GESCOM", "VNTEMAIL", {{"CODE", code}, {"DESIG", desig}, {"OBJET_EMAIL", objet}});
  }
  std::string stocke(const std::string& code, const std::string& champ, int entree = 0) {
    auto r = host->data().table("GESCOM", "VNTEMAIL").read(code);
    if (!r.ok()) return "<absent>";
    return entree == 0 ? r->get(champ) : r->get(champ, entree);
  }
  /// Runs an editor on `ident` in `mode` with the actions queued.
  void editer(const std::string& programme, const std::string& ident, const std::string& mode,
              std::vector<ScreenAction> actions) {
    ecran_.actions.assign(actions.begin(), actions.end());
    Chaine id(ident), m(mode), requete("");
    EvtParamRef evt{&id, &m, &requete};
    host::run_module(*host, nullptr, "VNTEMAIL", programme, &evt);
    EXPECT_TRUE(ecran_.actions.empty()) << programme << " ended before the user was done";
  }
  std::vector<std::string> messages() const { return ecran_.texts_of("message"); }
  const Vu& vu(const std::string& ecran) { return ecran_.vus[ecran]; }

  /// Holds what the run showed of `ecran` against its definition.
  void verifierDefinition(const std::string& ecran) {
    SCOPED_TRACE(ecran);
    const ScreenDefinition* d = host::screen_definition(ecran);
    ASSERT_NE(d, nullptr);
    const Vu& v = vu(ecran);
    ASSERT_FALSE(v.branches.empty()) << "the screen never waited for its user";
    std::set<std::string> entreesDeMenu;
    for (const auto& [menu, entrees] : d->menus)
      for (const auto& e : entrees) entreesDeMenu.insert(e.name);
    // The base editor redisplays every field of the record shown; the stored pieces of the
    // message and of the recipients are not on the form, which shows them as one text and boxes.
    auto champDuModele = [&](const std::string& c) {
      auto table = host->data().find_table("GESCOM", "VNTEMAIL");
      return table != nullptr && host::storage::find_field(*table, c) != nullptr && v.adresses.count(c) == 0;
    };
    for (const std::string& c : v.controles)
      EXPECT_TRUE(d->find(c) != nullptr || entreesDeMenu.count(c) != 0 || champDuModele(c))
          << "control " << c << " not in the definition";
    for (const auto& [controle, menu] : v.menusAttaches) {
      EXPECT_NE(d->find(controle), nullptr) << controle;
      EXPECT_EQ(d->menus.count(menu), 1u) << "menu " << menu << " attached to " << controle;
    }
    for (const std::string& m : v.menusOuverts) EXPECT_EQ(d->menus.count(m), 1u) << "menu " << m;
    for (const auto& [menu, entrees] : d->menus)
      for (const auto& e : entrees)
        for (int i = 1; !e.lines.empty() && i <= 10; ++i) {
          const ControlDefinition* ligne = d->find(e.lines + std::to_string(i));
          ASSERT_NE(ligne, nullptr) << e.name << " line " << i;
          EXPECT_EQ(ligne->kind, ControlDefinition::Button) << ligne->name;
        }
    EXPECT_EQ(v.nonLies, std::set<std::string>{}) << "fields bound to no variable nor field";
    // What the program does not have itself must be the host's base procedure of its kind:
    // pressed for real, none of them may be unknown.
    std::vector<ScreenAction> deBase;
    for (const std::string& b : branchesDeLEcran(*d)) {
      if (b.rfind("@", 0) == 0 || brancheDuProgramme(v.branches, b)) continue;
      deBase.push_back(presser(b));
    }
    procedureDeBase_[ecran] = deBase;
  }
  /// The base procedures the screen's buttons press, noted by verifierDefinition.
  std::vector<ScreenAction> procedureDeBase(const std::string& ecran) { return procedureDeBase_[ecran]; }
  /// Logged texts that name something unknown (a branch, a field), from entry `depuis` on.
  std::string inconnues(std::size_t depuis = 0) const {
    std::string out;
    const auto& log = host->log_entries();
    for (std::size_t i = depuis; i < log.size(); ++i)
      if (log[i].text.find("inconnu") != std::string::npos) out += log[i].text + "\n";
    return out;
  }
  /// Names of the branches of `actions`.
  static std::vector<std::string> noms(const std::vector<ScreenAction>& actions) {
    std::vector<std::string> out;
    for (const ScreenAction& a : actions) out.push_back(a.name);
    return out;
  }

  EcranObserve ecran_;
  std::map<std::string, std::vector<ScreenAction>> procedureDeBase_;
};

TEST_F(TemplateScreensTest, BranchesOfAScreenAreFoundWithTheirArrayForms) {
  const std::vector<std::string> branches = {"CODE", "VAR_PRED(1,10)", "CLIENT(1,3)"};
  struct Cas {
    const char* nom;
    bool trouve;
  } cas[] = {{"CODE", true},           {"VAR_PRED(1)", true},  {"VAR_PRED(10)", true}, {"VAR_PRED10", true},
             {"VAR_PRED(11)", false},  {"VAR_PRED(0)", false}, {"VAR_PRED", false},    {"CLIENT3", true},
             {"CLIENT4", false},       {"DESIG", false},       {"VAR_PRE(1)", false},  {"CODE1", false}};
  for (const Cas& c : cas) EXPECT_EQ(brancheDuProgramme(branches, c.nom), c.trouve) << c.nom;
}

// The list opens the real editor on the line picked, in viewing, modification and creation,
// and the training list the training editor; each window is the one its definition draws.
TEST_F(TemplateScreensTest, TemplateListOpensTheEditorOnThePickedLine) {
  modele("VNTEFAC", "Factures", "Votre facture");
  modele("VNTCDE", "Commandes", "Votre commande");
  modele("VNTDEV", "Devis", "Votre devis");
  Chaine ptype("");
  EvtParamRef e{&ptype};
  const std::vector<ScreenAction> actions = {
      saisir("FILTRE", "CODE / \"VNT\""), regarder(), saisir("LIGNE", "2"), presser("LST_CHOIX"),
      regarder(), presser("ABANDON"),                     // the editor, in viewing
      presser("MODIFIER"), regarder(), presser("ABANDON"),  // in modification
      presser("CREER"), presser("ABANDON"),                 // in creation
      presser("GERER"), presser("ABANDON"),
  };
  ecran_.actions.assign(actions.begin(), actions.end());
  host::run_module(*host, nullptr, "VNTEMAIL", "ACCES", &e);
  EXPECT_TRUE(ecran_.actions.empty());
  ASSERT_EQ(vu("ACCES").regards.size(), 1u);
  const std::vector<std::string> lignes = vu("ACCES").lignesListe;
  ASSERT_EQ(lignes.size(), 3u);
  ASSERT_EQ(vu("GESTION").regards.size(), 2u);
  // The second line, whichever order the list gives.
  EXPECT_EQ(lignes[1].substr(0, vu("GESTION").regards[0].at("CODE").size()), vu("GESTION").regards[0].at("CODE"));
  EXPECT_EQ(vu("GESTION").regards[1].at("CODE"), vu("GESTION").regards[0].at("CODE"));
  // The training templates' list opens the training editor.
  Chaine formation("FORMATION");
  EvtParamRef f{&formation};
  const std::vector<ScreenAction> actionsFormation = {presser("CREER"), regarder(), presser("ABANDON")};
  ecran_.actions.assign(actionsFormation.begin(), actionsFormation.end());
  host::run_module(*host, nullptr, "VNTEMAIL", "ACCES", &f);
  EXPECT_TRUE(ecran_.actions.empty());
  ASSERT_EQ(vu("GES_FORM").regards.size(), 1u);
  EXPECT_EQ(vu("GES_FORM").regards[0].at("CODE"), "");
  EXPECT_EQ(messages(), std::vector<std::string>{});
  verifierDefinition("ACCES");
  verifierDefinition("GESTION");
  verifierDefinition("GES_FORM");
  EXPECT_EQ(noms(procedureDeBase("ACCES")), std::vector<std::string>{}) << "the list's buttons are its own branches";
  EXPECT_EQ(inconnues(), "");
}

// A template created as a person does on the web screen: code, subject, message, a variable
// added through the real wizard (whose first page refuses to be left empty), its tag inserted
// from the variables menu, a recipient role, validated; then a variable in use is refused.
TEST_F(TemplateScreensTest, SalesEditorCreatesATemplateWithAVariableFromItsScreen) {
  ecran_.choices = {kNumeroDoc};
  editer("GESTION", "", "cVMCA",
         {saisir("CODE", "VNTEFAC_RELANCE"), presser("CODE"), saisir("DESIG", "Relance de facture"),
          saisir("OBJET_EMAIL", "Votre facture"), saisir("V_MESSMAIL", "Bonjour,"),
          presser("AJOUT_VAR_PRED"),
          // The wizard.
          presser("SUITE"), presser("CHOIX_CHAMP"), presser("SUITE"), presser("SUITE"), presser("VALIDER"),
          // Back in the editor: the tag into the subject through the menu, into the message by its line.
          focaliser("OBJET_EMAIL"), presser("BTN_VARPRED"), presser("VAR_PRED(1)"),
          focaliser("V_MESSMAIL"), presser("VAR_PRED(1)"),
          saisir("VPREDEFINIE_DEST", "1"), presser("VPREDEFINIE_DEST"), saisir("VADR_CONTA_DEST", "1"),
          presser("AUTORISE_CHAMP_TABLE"), presser("VALIDATION"),
          presser("SUPVAR_PRED(1)"),
          // Modifying the variable, then cancelling the wizard, changes nothing.
          presser("MODVAR_PRED(1)"), presser("ABANDON"), regarder()});
  EXPECT_EQ(messages(), (std::vector<std::string>{kChampVide, kUtiliseeObjet}));
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "DESIG"), "Relance de facture");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "OBJET_EMAIL"), "Votre facture [NUMERO_DOC]");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "MESSAGE_EMAIL"), "Bonjour, [NUMERO_DOC]");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "DEST"), "00100");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "NOMTAG", 1), "NUMERO_DOC");
  EXPECT_EQ(stocke("VNTEFAC_RELANCE", "CODECHAMPTAG", 1), "I_VNTEFAC.NUMERO_DOC");
  // The menu offered the one variable, by its line text.
  ASSERT_EQ(vu("GESTION").lignesDuMenu.size(), 1u);
  const std::string ligne = vu("GESTION").lignesDuMenu[0];
  EXPECT_EQ(ligne.substr(ligne.size() - 13), " [NUMERO_DOC]");
  ASSERT_EQ(vu("GESTION").regards.size(), 1u);
  EXPECT_EQ(vu("GESTION").regards[0].at("CODECHAMPTAG01"), "I_VNTEFAC.NUMERO_DOC");
  verifierDefinition("GESTION");
  verifierDefinition("ADDVARPR");
  EXPECT_EQ(noms(procedureDeBase("ADDVARPR")), std::vector<std::string>{}) << "the wizard's buttons are its own branches";
  EXPECT_EQ(inconnues(), "");
}

// A training template of a trainer's document: only the trainer's side can be chosen, its
// recipients page redisplayed; a variable typed into the wizard and inserted into the message.
TEST_F(TemplateScreensTest, TrainingEditorCreatesATrainerTemplateFromItsScreen) {
  editer("GES_FORM", "", "cVMCA",
         {saisir("CODE", "LETTRE"), presser("CODE"), saisir("OBJET_EMAIL", "Votre mission"),
          saisir("VPREDEFINIE_DEST", "1"), presser("VPREDEFINIE_DEST"), saisir("VADR_ANI_DEST", "1"),
          presser("AJOUT_VAR_PRED"),
          saisir("VCHAMP", "LPERS.NOM"), presser("SUITE"), saisir("VCODE", "NOM"), presser("SUITE"),
          saisir("VLIBEL", "Nom du formateur"), presser("VALIDER"),
          presser("BTN_VARPRED"), focaliser("V_MESSMAIL"), presser("VAR_PRED(1)"), presser("VALIDATION"),
          regarder()});
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(stocke("LETTRE", "DESIG"), "Lettres de mission aux animateurs");
  EXPECT_EQ(stocke("LETTRE", "DEST"), "00000001");
  EXPECT_EQ(stocke("LETTRE", "TYPE"), "A");
  EXPECT_EQ(stocke("LETTRE", "MESSAGE_EMAIL"), " [NOM]");
  EXPECT_EQ(stocke("LETTRE", "NOMTAG", 1), "NOM");
  // The trainee's side stays closed on a trainer's document.
  const auto& regard = vu("GES_FORM").regards.at(0);
  EXPECT_EQ(regard.at("VADR_STAG_DEST"), "0");
  EXPECT_EQ(host->screens().at("VNTEMAIL-GES_FORM").state("VADR_STAG_DEST").allowed, false);
  EXPECT_EQ(host->screens().at("VNTEMAIL-GES_FORM").state("VADR_ANI_DEST").allowed, true);
  verifierDefinition("GES_FORM");
  verifierDefinition("ADDVARPR");
  EXPECT_EQ(inconnues(), "");
}

// Every button of an editor that is not one of its own branches is the base editor's: pressed
// one after the other on a stored template, none is unknown, and the check does catch one.
TEST_F(TemplateScreensTest, EditorButtonsThatAreNotBranchesAreTheBaseEditors) {
  modele("VNTEFAC", "Factures", "Votre facture");
  modele("VNTCDE", "Commandes", "Votre commande");
  modele("ATTESTATION", "Les attestations de formation", "Votre attestation");
  modele("CONVENTION", "Les conventions de formation", "Votre convention");
  for (const char* programme : {"GESTION", "GES_FORM"}) {
    SCOPED_TRACE(programme);
    const std::string ident = std::string(programme) == "GESTION" ? "VNTEFAC" : "ATTESTATION";
    editer(programme, ident, "vVMCA", {regarder()});
    verifierDefinition(programme);
    std::vector<ScreenAction> deBase = procedureDeBase(programme);
    const std::vector<std::string> attendues = {"PREMIER",      "PRECEDENT",     "SUIVANT",     "DERNIER", "CREATION",
                                                "MODIFICATION", "VISUALISATION", "SUPPRESSION", "ABANDON"};
    EXPECT_EQ(noms(deBase), attendues);
    // A made-up branch shows that an unknown one would be caught.
    deBase.insert(deBase.begin(), presser("BOUTON_SANS_BRANCHE"));
    const std::size_t avant = host->log_entries().size();
    editer(programme, ident, "vVMCA", deBase);
    EXPECT_EQ(inconnues(avant),
              std::string("Procédure inconnue : BOUTON_SANS_BRANCHE du programme VNTEMAIL-") + programme + "\n");
  }
  // Nothing was deleted: the deletion's question takes its default, "Non".
  EXPECT_EQ(stocke("VNTEFAC", "DESIG"), "Factures");
  EXPECT_EQ(stocke("ATTESTATION", "DESIG"), "Les attestations de formation");
}

}  // namespace
