/*
 * Drives the client-address and person pickers through the host, with dialog choices and answers
 * queued beforehand. Each case checks the returned code, the text handed back in the first
 * parameter, the list shown, and the interface record left behind.
 */
#include "component_fixture.h"
#include "host/components/demo_data.h"
#include "host/runtime/data.h"

TEST_F(ComponentTest, AddressPickersChooseCancelAndReplace) {
  // Default demonstration data provides the client, its addresses and a contact to choose from.
  host::seed_demo_data(*host, {});
  struct Case {
    std::optional<std::size_t> choice;
    std::string answer;  // add or replace question
    long long replace;   // VREMPLACER passed in
    int code;
    std::string address;
  };
  // Billing address first (listed once per address), then the delivery address.
  const Case cases[] = {
      {0, "1", 0, 0, "compta@sgbois.fr"},
      {1, "2", 0, 2, "livraison@sgbois.fr"},
      {0, "", 1, 0, "compta@sgbois.fr"},  // already replacing: no question
      {std::nullopt, "", 0, 1, ""},
  };
  // Each case clears earlier dialogs and queues its choice. An answer is queued only when the
  // add-or-replace question is expected.
  for (const Case& k : cases) {
    dialogs.shown.clear();
    dialogs.choices.push_back(k.choice);
    if (!k.answer.empty()) dialogs.answers.push_back(k.answer);
    Chaine address;
    Entier replace(k.replace), efac(0);
    EvtParamRef evt{&address, &replace, &efac};
    EXPECT_EQ(call("VNTCLI", "CHOIX_CLIENT_EI", &evt), k.code) << k.address;
    EXPECT_EQ(address.texte(), k.address);
    // The same list is shown in every case, including the cancelled one.
    EXPECT_EQ(dialogs.texts_of("choose")[0],
              "Société Générale des Bois (SGB) - compta@sgbois.fr\nSociété Générale des Bois (SGB) - livraison@sgbois.fr\n");
  }
  // After all cases, including the final cancel, the client interface record still holds the
  // demonstration client.
  EXPECT_EQ(host->data().interface("I_VNTCLI")->record.get("IDENT"), host::demo::kClient);
}

TEST_F(ComponentTest, PersonPickersLeaveTheRecordOrCancel) {
  host::seed_demo_data(*host, {});
  dialogs.choices.push_back(0);
  Chaine ident;
  Entier replace(0), efac(0);
  EvtParamRef evt{&ident, &replace, &efac};
  EXPECT_EQ(call("VNTCONTA", "CHOIX_CONTA", &evt), 0);
  EXPECT_EQ(ident.texte(), "DEMO-CONTA-1");
  EXPECT_EQ(host->data().interface("I_VNTCONTA")->record.get("VNTADR_IDENT"), "DEMO-ADR-CONTA");
  EXPECT_EQ(dialogs.texts_of("choose")[0], "Martin Claire (MARTIN) - claire.martin@sgbois.fr\n");

  Chaine none;
  // The representative picker gets only the identifier and replace parameters. It is expected to
  // cancel with code 1 and leave the identifier empty.
  EvtParamRef cancel{&none, &replace};
  EXPECT_EQ(call("VNTREPR", "CHOIX_REPR", &cancel), 1);
  EXPECT_EQ(none.texte(), "");
  // No buyer recorded: a message, and cancelled.
  EXPECT_EQ(call("QPRREPR", "CHOIX_REPR", &cancel), 1);
  EXPECT_EQ(dialogs.texts_of("message").back(), "Aucune fiche n'est enregistrée.");
}
