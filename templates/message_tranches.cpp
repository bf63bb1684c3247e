/*
 * Splits a template message into three fixed-size slices for its three fields, and joins them back
 * in order. ecrireMessage cuts first and assigns the fields only when the cut succeeds, so a
 * too-long message leaves the record as it was. lireMessage reads the three fields and hands them
 * to joindreMessage.
 */
#include "message_tranches.h"

bool couperMessage(const Chaine& message, std::array<std::string, 3>& tranches, std::string& erreur) {
  const long longueur = message.longueur();
  if (longueur > LONGUEUR_MESSAGE_MAX) {
    // Never cut silently: the user shortens the message.
    erreur = "Le message compte " + std::to_string(longueur) + " caractères : un modèle en accepte " +
             std::to_string(LONGUEUR_MESSAGE_MAX) + " au plus.";
    return false;
  }
  for (long i = 0; i < 3; ++i) {
    // Positions are 1-based: i=0 gives 1 to 255, i=1 gives 256 to 510, and i=2 gives 511 to 765.
    // For a 300-character message, the third slice starts at 511 > 300 and is set empty.
    const long debut = i * LONGUEUR_TRANCHE + 1;
    tranches[i] = debut > longueur ? std::string() : message.sousChaine(debut, debut + LONGUEUR_TRANCHE - 1).str();
  }
  return true;
}

Chaine joindreMessage(const Donnee& tranche1, const Donnee& tranche2, const Donnee& tranche3) {
  // As the send dialog joins them: text first, so numbers-looking slices stay texts.
  return Chaine(tranche1) + tranche2 + tranche3;
}

bool ecrireMessage(Table& modele, const Chaine& message, std::string& erreur) {
  std::array<std::string, 3> tranches;
  // Failing here returns before any field is assigned, with erreur already filled by
  // couperMessage.
  if (!couperMessage(message, tranches, erreur)) return false;
  Champ("MESSAGE_EMAIL", modele) = std::string_view(tranches[0]);
  Champ("MESSAGE_EMAIL2", modele) = std::string_view(tranches[1]);
  Champ("MESSAGE_EMAIL3", modele) = std::string_view(tranches[2]);
  return true;
}

Chaine lireMessage(Table& modele) {
  return joindreMessage(Champ("MESSAGE_EMAIL", modele), Champ("MESSAGE_EMAIL2", modele),
                        Champ("MESSAGE_EMAIL3", modele));
}
