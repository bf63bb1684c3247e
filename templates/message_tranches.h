// The message of a mail template is one text of at most 765 characters, stored
// in three fields of 255 characters: MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3.
// Slices are cut by characters, never bytes, so accents at the cut come back whole.
#pragma once

#include <array>
#include <string>

#include "host_runtime.h"

/// Characters in one stored slice, and in the whole message.
inline constexpr long LONGUEUR_TRANCHE = 255;
inline constexpr long LONGUEUR_MESSAGE_MAX = 3 * LONGUEUR_TRANCHE;

/// Cuts `message` into characters 1-255, 256-510 and 511-765 (empty slices when shorter).
/// False, with a French message in `erreur` and `tranches` untouched, when it is longer than 765.
bool couperMessage(const Chaine& message, std::array<std::string, 3>& tranches, std::string& erreur);

/// The message held by three slices, joined in order.
Chaine joindreMessage(const Donnee& tranche1, const Donnee& tranche2, const Donnee& tranche3);

/// Assigns `message` to the three message fields of `modele`'s current record (not written yet).
/// False, with the French message of couperMessage and the record untouched, when it is too long.
bool ecrireMessage(Table& modele, const Chaine& message, std::string& erreur);

/// The message of `modele`'s current record, its three fields joined.
Chaine lireMessage(Table& modele);
