/*
 * Shape and key checks for the identifiers an e-invoice carries, each returning a French fault
 * text built by shown() or nullopt. The checks take the string exactly as given;
 * compact_identifier strips only the separators people type, and any other stray character then
 * fails the shape tests.
 */
#include "host/components/efacture/identifiers.h"

#include <algorithm>

namespace vnt::efacture {
namespace {

bool digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool alnum(char c) { return upper_letter(c) || (c >= '0' && c <= '9'); }

// Luhn: doubling every second digit from the right, the sum is a multiple of 10.
bool luhn(const std::string& s) {
  int sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int d = s[s.size() - 1 - i] - '0';
    // A doubled digit above 9 loses 9: 7 becomes 14, then 5. For "18": 8 stays, 1 doubles to 2,
    // the sum is 10, so the key is right.
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

std::string shown(const std::string& field, const std::string& value) { return field + " « " + value + " »"; }

}  // namespace

std::string compact_identifier(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '.' && c != '-' && c != '\t') out += c;
  return out;
}

std::optional<std::string> siren_fault(const std::string& field, const std::string& siren) {
  // The size test comes first, so digits() and luhn() only ever see nine characters.
  if (siren.size() != 9 || !digits(siren)) return shown(field, siren) + " n'a pas 9 chiffres";
  if (!luhn(siren)) return shown(field, siren) + " a une clé fausse";
  return std::nullopt;
}

std::optional<std::string> siret_fault(const std::string& field, const std::string& siret) {
  if (siret.size() != 14 || !digits(siret)) return shown(field, siret) + " n'a pas 14 chiffres";
  bool valid = luhn(siret);
  if (siret.compare(0, 9, "356000000") == 0) {
    // La Poste numbers its many establishments beyond what the Luhn key allows.
    int sum = 0;
    for (char c : siret) sum += c - '0';
    // For these SIRETs either key is enough; every other SIRET needs the Luhn key.
    valid = valid || sum % 5 == 0;
  }
  if (!valid) return shown(field, siret) + " a une clé fausse";
  return std::nullopt;
}

std::optional<std::string> vat_number_fault(const std::string& field, const std::string& vat) {
  // Length 4 to 15, two capital letters, then capitals or digits; only French numbers get a key
  // check below.
  if (vat.size() < 4 || !upper_letter(vat[0]) || !upper_letter(vat[1]) || vat.size() > 15 ||
      !std::all_of(vat.begin() + 2, vat.end(), alnum))
    return shown(field, vat) + " n'est pas un numéro de TVA (deux lettres du pays puis le numéro)";
  if (vat.compare(0, 2, "FR") != 0) return std::nullopt;
  const std::string key = vat.substr(2, 2), siren = vat.substr(4);
  if (vat.size() != 13 || !digits(key) || !digits(siren))
    return shown(field, vat) + " n'est pas un numéro de TVA français (FR, 2 chiffres de clé, le SIREN)";
  // Example: a SIREN whose remainder mod 97 is 5 expects the key (12 + 15) mod 97 = 27, written
  // "FR27" before the SIREN.
  const long expected = (12 + 3 * (std::stol(siren) % 97)) % 97;
  if (std::stol(key) != expected) return shown(field, vat) + " a une clé fausse";
  return std::nullopt;
}

std::optional<std::string> iban_fault(const std::string& field, const std::string& iban) {
  if (iban.size() < 15 || iban.size() > 34 || !upper_letter(iban[0]) || !upper_letter(iban[1]) ||
      !std::all_of(iban.begin(), iban.end(), alnum))
    return shown(field, iban) + " n'est pas un IBAN (pays, clé et compte, de 15 à 34 caractères)";
  // The first four characters go to the end, letters count 10 to 35, the number mod 97 is 1.
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  int rest = 0;
  for (char c : moved) {
    const int v = upper_letter(c) ? c - 'A' + 10 : c - '0';
    // A letter adds two decimal digits (10 to 35), a digit one; reducing at each step keeps rest
    // below 97, so the int never overflows.
    rest = (v >= 10 ? rest * 100 + v : rest * 10 + v) % 97;
  }
  if (rest != 1) return shown(field, iban) + " a une clé fausse";
  return std::nullopt;
}

std::optional<std::string> bic_fault(const std::string& field, const std::string& bic) {
  // The size test short-circuits first, so begin() + 6 always lies inside the string.
  const bool shape = (bic.size() == 8 || bic.size() == 11) && std::all_of(bic.begin(), bic.begin() + 6, upper_letter) &&
                     std::all_of(bic.begin() + 6, bic.end(), alnum);
  if (!shape) return shown(field, bic) + " n'est pas un BIC (8 ou 11 caractères : banque, pays, lieu, agence)";
  return std::nullopt;
}

}  // namespace vnt::efacture
