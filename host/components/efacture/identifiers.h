// Key checks of the identifiers an e-invoice carries: SIREN, SIRET, French VAT number, IBAN, BIC.
// Each check gives a French statement of the fault that names the field and the value (without
// a final stop: the caller says what to do), or nothing when valid.
#pragma once

#include <optional>
#include <string>

namespace vnt::efacture {

/// `text` without the spaces, dots and dashes people type in identifiers ("512 345 678").
std::string compact_identifier(const std::string& text);

/// A SIREN: 9 digits whose Luhn key is right. `field` names it, with its article,
/// at the head of the message ("Le SIREN de la société").
std::optional<std::string> siren_fault(const std::string& field, const std::string& siren);

/// A SIRET: 14 digits, Luhn key right (La Poste's establishments, SIREN 356000000, sum their
/// digits to a multiple of 5 instead).
std::optional<std::string> siret_fault(const std::string& field, const std::string& siret);

/// A French VAT number: "FR", a 2-digit key, the SIREN; the key is (12 + 3 × (SIREN mod 97)) mod 97.
/// Other countries' numbers are checked for their shape only (2 letters and 2 to 13 characters).
std::optional<std::string> vat_number_fault(const std::string& field, const std::string& vat);

/// An IBAN: country, key, account, the ISO 13616 mod 97 key equal to 1.
std::optional<std::string> iban_fault(const std::string& field, const std::string& iban);

/// A BIC: 8 or 11 characters, 4 letters (bank), 2 letters (country), 2 then 3 letters or digits.
std::optional<std::string> bic_fault(const std::string& field, const std::string& bic);

}  // namespace vnt::efacture
