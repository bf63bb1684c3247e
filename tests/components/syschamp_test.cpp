// The field picker: a table's fields (or a component's interface table's) listed by their
// dictionary labels, the chosen one given back as TABLE.FIELD with its label.
#include <optional>
#include <string>

#include "component_fixture.h"

namespace {

struct Choix {
  int code;
  std::string champ, libelle;
};

TEST_F(ComponentTest, FieldPickerListsLabelsAndGivesBackTheChosenField) {
  auto choisir = [&](const std::string& base, const std::string& table, std::optional<std::size_t> reponse) {
    dialogs.shown.clear();
    dialogs.choices.clear();
    dialogs.choices.push_back(reponse);
    Chaine b(base), t(table), champ("inchangé"), libelle("inchangé");
    EvtParamRef evt{&b, &t, &champ, &libelle};
    int code = host::call_procedure(*host, nullptr, "*", "SYSCHAMP", "INTERFACE", "CHOIX_CHAMPS_MONO", &evt);
    return Choix{code, champ.str(), libelle.str()};
  };
  struct Cas {
    std::string base, table;
    std::optional<std::size_t> reponse;
    int code;
    std::string champ, libelle;
  };
  const Cas cas[] = {
      {"GESCOM", "I_VNTEFAC", 1, 0, "I_VNTEFAC.NUMERO_DOC", "Numéro de la facture"},
      {"GESCOM", "i_vntecom", 2, 0, "I_VNTECOM.DATE_CREATION", "Date de la commande"},
      {"GESCOM", "M_ATTFIS", 2, 0, "M_ATTFIS.AAAA_MM", "Année et mois"},
      {"BP", "FORMA", 0, 0, "FORMA.COFOR", "N° Session"},
      {"GESCOM", "I_VNTEFAC", std::nullopt, 1, "inchangé", "inchangé"},  // closed without a choice
      {"GESCOM", "I_INCONNU", 0, 2, "inchangé", "inchangé"},             // nothing to choose from
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.table);
    Choix r = choisir(c.base, c.table, c.reponse);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.champ, c.champ);
    EXPECT_EQ(r.libelle, c.libelle);
  }
  // The list a user reads: label and field name, in the table's order.
  choisir("GESCOM", "I_VNTEFAC", std::nullopt);
  ASSERT_EQ(dialogs.texts_of("choose").size(), 1u);
  EXPECT_EQ(dialogs.texts_of("choose")[0].substr(0, 138),
            "Identifiant (IDENT)\nNuméro de la facture (NUMERO_DOC)\nDate de la facture (DATE_CREATION)\n"
            "Client (VNTCLI_IDENT)\nMontant TTC (MONTANT_TTC)\n");
  choisir("GESCOM", "I_INCONNU", 0);
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{"La table I_INCONNU n'existe pas."});
}

}  // namespace
