/*
 * Gives the field dictionary a French label for each suite field. A single callback passed to
 * Catalog::label_fields decides each field's label: host tables get none, then a label specific to
 * the table and field is tried, then a label shared by every field of that name. The two maps are
 * built once, as function-local statics, and looked up with exact names.
 */
#include "host/components/field_labels.h"

#include <map>
#include <string>
#include <utility>

namespace host {

namespace {

using Key = std::pair<std::string, std::string>;  // table, field

// Labels that depend on the kind of document: the number and the date name the document.
const std::map<Key, std::string>& labels_by_table() {
  // These pairs are checked before the name-only map, so for example VNTEFAC.NUMERO_DOC reads
  // "Numéro de la facture" rather than the generic "Numéro du document".
  static const std::map<Key, std::string> labels = {
      {{"VNTEDEV", "NUMERO_DOC"}, "Numéro du devis"},
      {{"VNTEDEV", "DATE_CREATION"}, "Date du devis"},
      {{"VNTECOM", "NUMERO_DOC"}, "Numéro de la commande"},
      {{"VNTECOM", "DATE_CREATION"}, "Date de la commande"},
      {{"VNTEBL", "NUMERO_DOC"}, "Numéro du BL"},
      {{"VNTEBL", "DATE_CREATION"}, "Date du BL"},
      {{"VNTEFAC", "NUMERO_DOC"}, "Numéro de la facture"},
      {{"VNTEFAC", "DATE_CREATION"}, "Date de la facture"},
      {{"VNTEABO", "NUMERO_DOC"}, "Numéro du contrat"},
      {{"VNTEABO", "DATE_CREATION"}, "Date du contrat"},
      {{"VNTREGL", "NUMERO_DOC"}, "Numéro du règlement"},
      {{"VNTREGL", "DATE_CREATION"}, "Date du règlement"},
      {{"QPREDEV", "NUMERO_DOC"}, "Numéro de la demande"},
      {{"QPREDEV", "DATE_CREATION"}, "Date de la demande"},
      {{"QPRECOM", "NUMERO_DOC"}, "Numéro de la commande"},
      {{"QPRECOM", "DATE_CREATION"}, "Date de la commande"},
      {{"QPREBL", "NUMERO_DOC"}, "Numéro de la réception"},
      {{"QPREBL", "DATE_CREATION"}, "Date de la réception"},
      {{"QPREFAC", "NUMERO_DOC"}, "Numéro de la facture fournisseur"},
      {{"QPREFAC", "DATE_CREATION"}, "Date de la facture fournisseur"},
      {{"M_ATTFIS", "NUMERO_DOC"}, "Numéro de l'attestation"},
      {{"M_ATTFIS", "DATE_CREATION"}, "Date de l'attestation"},
      {{"VNTFOUR", "VNTADR_IDENT"}, "Adresse du fournisseur"},
      {{"VNTCLI", "VNTADRL_IDENT"}, "Adresse de la société"},
      {{"VNTSTE", "RSOC"}, "Raison sociale de la société"},
      {{"FORMA", "LIBELLE"}, "Intitulé de la session"},
      {{"FORMA", "COFOR"}, "N° Session"},
      {{"LPERS", "COFORFOR"}, "N° Session"},
      {{"LPERS", "COFOR"}, "Stagiaire"},
  };
  return labels;
}

// Labels a field keeps whatever its table: the same name means the same thing across the suite.
const std::map<std::string, std::string>& labels_by_name() {
  // A field name found here gets the same label in every table that has no more specific entry
  // above.
  static const std::map<std::string, std::string> labels = {
      {"IDENT", "Identifiant"},
      {"CODE", "Code"},
      {"NUMERO_DOC", "Numéro du document"},
      {"DATE_CREATION", "Date du document"},
      {"MONTANT_TTC", "Montant TTC"},
      {"MONTANT", "Montant"},
      {"VNTCLI_IDENT", "Client"},
      {"VNTFOUR_IDENT", "Fournisseur"},
      {"VNTLFAC_IDENT", "Ligne de facture"},
      {"AAAA_MM", "Année et mois"},
      {"RSOC", "Raison sociale"},
      {"VNTADRL_IDENT", "Adresse de livraison"},
      {"MONTANT_HT", "Montant HT"},
      {"MONTANT_TVA", "Montant de la TVA"},
      {"CONDITIONS_PAIEMENT", "Conditions de paiement"},
      {"DATE_ECHEANCE", "Date d'échéance"},
      {"NATURE", "Nature"},
      {"VNTADRF_IDENT", "Adresse de facturation"},
      {"VNTADRR_IDENT", "Seconde adresse"},
      {"VNTADR_IDENT", "Adresse"},
      {"VNTCONTA_IDENT", "Contact"},
      {"VNTREPR_IDENT", "Représentant"},
      {"VNTAPPOR_IDENT", "Apporteur"},
      {"QPRCONTA_IDENT", "Contact"},
      {"QPRREPR_IDENT", "Acheteur"},
      {"QPRAPPOR_IDENT", "Demandeur"},
      {"NOM", "Nom"},
      {"PRENOM", "Prénom"},
      {"PRNOM", "Prénom"},
      {"ADRESSE", "Adresse"},
      {"CP", "Code postal"},
      {"VILLE", "Ville"},
      {"EMAIL", "Adresse email"},
      {"LIBELLE", "Libellé"},
      {"DATDB", "Date début"},
      {"DATFN", "Date fin"},
      {"COANI", "Formateur"},
      {"CLIEN_COCLI", "Entreprise"},
      {"OPCA_CODE", "OPCA"},
      {"DESIG", "Désignation"},
      {"PRIX", "Prix"},
  };
  return labels;
}

}  // namespace

void label_suite_fields(storage::Catalog& catalog) {
  catalog.label_fields([](const storage::TableDef& table, const storage::FieldDef& field) -> std::string {
    // The host's own tables (templates, settings, dictionary) are not offered to the pickers.
    if (table.base == "@@" || table.base == "$$" || storage::same_name(table.name, "VNTEMAIL")) return {};
    // The table's own label wins. For example, FORMA.COFOR is "N° Session", while LPERS.COFOR is
    // "Stagiaire".
    if (auto it = labels_by_table().find({table.name, field.name}); it != labels_by_table().end()) return it->second;
    if (auto it = labels_by_name().find(field.name); it != labels_by_name().end()) return it->second;
    // An unknown field gets no label, and the pickers then fall back to its name.
    return {};
  });
}

}  // namespace host
