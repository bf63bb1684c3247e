#include "host/components/suite_tables.h"

#include <limits>
#include <string_view>

namespace host {

using namespace storage;

namespace {

// Width of a text that must never be cut (recipient lists): SQLite's own limit is far below.
constexpr int kUnlimited = std::numeric_limits<int>::max();

// Identifiers are texts ("DEMO-FAC-1"): each module of the suite numbers its records its own way.

// Identifier key, number and date of a document, and the party it is addressed to.
TableDef document(std::string name, std::string party) {
  return TableDef{"GESCOM",
                  std::move(name),
                  {text_field("IDENT", 40), text_field("NUMERO_DOC", 30), date_field("DATE_CREATION"),
                   text_field(party + "_IDENT", 40, 1, "C " + party), decimal_field("MONTANT_TTC")},
                  "IDENT"};
}

// A person attached to a party: contact, representative, agent, buyer, requester.
TableDef person(std::string name) {
  return TableDef{"GESCOM",
                  std::move(name),
                  {text_field("IDENT", 40), text_field("CODE", 30), text_field("PRENOM", 60), text_field("NOM", 60),
                   text_field("VNTADR_IDENT", 40, 1, "C VNTADR")},
                  "IDENT"};
}

}  // namespace

void add_suite_tables(Catalog& catalog) {
  for (const char* d : kSalesDocuments) {
    TableDef def = document(d, "VNTCLI");
    // What an e-invoice carries besides the printed PDF: totals, delivery address, payment
    // terms, and whether it sells goods (B), services (S) or both (M).
    if (std::string_view(d) == "VNTEFAC")
      def.fields.insert(def.fields.end(),
                        {decimal_field("MONTANT_HT"), decimal_field("MONTANT_TVA"),
                         text_field("VNTADRL_IDENT", 40, 1, "C VNTADR"), text_field("CONDITIONS_PAIEMENT", 255),
                         date_field("DATE_ECHEANCE"), text_field("NATURE", 1),
                         // "FACTURE" (or empty) or "AVOIR"; an AVOIR names the invoice it corrects
                         // (no link to follow: reading it would replace the document's own record).
                         text_field("TYPE_DOC", 10), text_field("VNTEFAC_ORIGINE_IDENT", 40),
                         date_field("DATE_LIVRAISON")});
    catalog.add(std::move(def));
  }
  // Invoice lines, in RANG order; amounts net of VAT, TAUX_TVA in percent.
  catalog.add(TableDef{"GESCOM",
                       "VNTLFAC",
                       {text_field("IDENT", 40), text_field("VNTEFAC_IDENT", 40, 1, "C VNTEFAC"), integer_field("RANG"),
                        text_field("DESIGNATION", 255), decimal_field("QUANTITE"), decimal_field("PRIX_UNITAIRE"),
                        decimal_field("TAUX_TVA"), decimal_field("MONTANT_HT"),
                        // Unit (C62, HUR, DAY...), VAT category (S, Z, E, AE, K, G, O; empty: by the
                        // rate) and, for a line without VAT, the reason in words and its code.
                        text_field("UNITE", 3), text_field("CATEGORIE_TVA", 2), text_field("MOTIF_EXONERATION", 255),
                        text_field("CODE_EXONERATION", 30)},
                       "IDENT"});
  // Discounts (TYPE "REMISE") and charges ("FRAIS") of a whole invoice, net of VAT.
  catalog.add(TableDef{"GESCOM",
                       "VNTRFAC",
                       {text_field("IDENT", 40), text_field("VNTEFAC_IDENT", 40, 1, "C VNTEFAC"), integer_field("RANG"),
                        text_field("TYPE", 10), text_field("MOTIF", 255), text_field("CODE_MOTIF", 10),
                        decimal_field("MONTANT_HT"), decimal_field("TAUX_TVA"), text_field("CATEGORIE_TVA", 2)},
                       "IDENT"});
  for (const char* d : kPurchasingDocuments) catalog.add(document(d, "VNTFOUR"));
  catalog.add(TableDef{"GESCOM",
                       "M_ATTFIS",
                       {text_field("IDENT", 40), text_field("VNTLFAC_IDENT", 40), text_field("AAAA_MM", 7),
                        text_field("VNTCLI_IDENT", 40, 1, "C VNTCLI"), text_field("NUMERO_DOC", 30),
                        date_field("DATE_CREATION"), decimal_field("MONTANT")},
                       "IDENT"});
  catalog.add(TableDef{"GESCOM",
                       "VNTCLI",
                       {text_field("IDENT", 40), text_field("CODE", 30), text_field("RSOC", 100),
                        text_field("VNTADRL_IDENT", 40, 1, "C VNTADR"), text_field("VNTADRF_IDENT", 40, 1, "C VNTADR"),
                        text_field("VNTCONTA_IDENT", 40, 1, "C VNTCONTA"), text_field("VNTREPR_IDENT", 40, 1, "C VNTREPR"),
                        text_field("VNTAPPOR_IDENT", 40, 1, "C VNTAPPOR"), text_field("SIREN", 14),
                        text_field("TVA_INTRA", 20), text_field("SIRET", 20), text_field("CODE_ROUTAGE", 100)},
                       "IDENT"});
  catalog.add(TableDef{"GESCOM",
                       "VNTFOUR",
                       {text_field("IDENT", 40), text_field("CODE", 30), text_field("RSOC", 100),
                        text_field("VNTADR_IDENT", 40, 1, "C VNTADR"), text_field("VNTADRR_IDENT", 40, 1, "C VNTADR"),
                        text_field("QPRCONTA_IDENT", 40, 1, "C QPRCONTA"), text_field("QPRREPR_IDENT", 40, 1, "C QPRREPR"),
                        text_field("QPRAPPOR_IDENT", 40, 1, "C QPRAPPOR")},
                       "IDENT"});
  catalog.add(TableDef{"GESCOM",
                       "VNTADR",
                       {text_field("IDENT", 40), text_field("NOM", 100), text_field("ADRESSE", 200),
                        text_field("CP", 10), text_field("VILLE", 60), text_field("EMAIL", 255),
                        text_field("PAYS", 2)},
                       "IDENT"});
  for (const char* p : {"VNTCONTA", "VNTREPR", "VNTAPPOR", "QPRCONTA", "QPRREPR", "QPRAPPOR"}) catalog.add(person(p));
  catalog.add(TableDef{"GESCOM",
                       "VNTSTE",
                       {text_field("IDENT", 40), text_field("RSOC", 100), text_field("EMAIL", 255),
                        integer_field("MAPIMODIF"), integer_field("SAUVEPDF"), text_field("SIREN", 14),
                        text_field("TVA_INTRA", 20), text_field("ADRESSE", 200), text_field("CP", 10),
                        text_field("VILLE", 60), text_field("PAYS", 2),
                        // Invoicing: establishment, bank account, how clients pay ("virement",
                        // "cheque", "carte") and the legal notes (empty: the usual wording).
                        text_field("SIRET", 20), text_field("IBAN", 40), text_field("BIC", 11), text_field("PAIEMENT", 10),
                        text_field("MENTION_RECOUVREMENT", 500), text_field("MENTION_PENALITES", 500),
                        text_field("MENTION_ESCOMPTE", 500)},
                       "IDENT"});
  // Users, rights (CODE: user "|" domain "|" right) and preferences live with the settings.
  catalog.add(TableDef{"$$", "SYSUTIL", {text_field("CODE", 60), text_field("NOM", 100), text_field("EMAIL", 255)}, "CODE"});
  catalog.add(TableDef{"$$", "SYSDROIT", {text_field("CODE", 200), text_field("DROITS", 60)}, "CODE"});
  catalog.add(TableDef{"$$",
                       "SYSGED",
                       {text_field("IDENT", 40), text_field("COMPOSANT", 30), text_field("IDENT_DOC", 60),
                        text_field("NOM", 255), text_field("CHEMIN", 1000), date_field("DATE"),
                        text_field("HEURE", 8), integer_field("TAILLE"), text_field("EMPREINTE", 64)},
                       "IDENT"});
  // The journal keeps every envelope recipient and every attachment: those lists have no width.
  // Fields added since the first layout come last, so that older fields keep their rank.
  catalog.add(TableDef{"$$",
                       "JOURNAL_MAIL",
                       {text_field("IDENT", 40), date_field("DATE"), text_field("HEURE", 8), text_field("UTILISATEUR", 60),
                        text_field("VOIE", 10), text_field("EXPEDITEUR", 255), text_field("DESTINATAIRES", kUnlimited),
                        text_field("OBJET", 1000), text_field("PIECES", kUnlimited), integer_field("CODE"),
                        text_field("MESSAGE", 1000), integer_field("TAILLE"), text_field("MESSAGE_ID", 255),
                        text_field("ETAT", 10), text_field("SERVEUR", 300), text_field("A", kUnlimited),
                        text_field("CC", kUnlimited), text_field("CCI", kUnlimited), text_field("COMPOSANT", 30),
                        text_field("IDENT_DOC", 60), text_field("COPIE", 10), text_field("COPIE_MESSAGE", 1000)},
                       "IDENT"});
  // Every invoice submitted to the e-invoicing platform; FLOW_ID is empty when it was not accepted.
  catalog.add(TableDef{"$$",
                       "JOURNAL_EFACTURE",
                       {text_field("IDENT", 40), text_field("FACTURE", 40), text_field("NUMERO", 30),
                        text_field("FLOW_ID", 100), text_field("TRACKING_ID", 100), date_field("DATE"),
                        text_field("HEURE", 8), text_field("UTILISATEUR", 60), text_field("DESTINATAIRE", 255),
                        text_field("ETAT", 20), text_field("MESSAGE", 1000)},
                       "IDENT"});
  // The e-invoicing directory's last answer per buyer (IDENT: SIREN "|" SIRET "|" routing code).
  catalog.add(TableDef{"$$",
                       "ANNUAIRE_EFACTURE",
                       {text_field("IDENT", 130), text_field("SIREN", 9), text_field("SIRET", 14),
                        text_field("CODE_ROUTAGE", 100), integer_field("CONNU"), integer_field("JOIGNABLE"),
                        text_field("ETAT_LIGNE", 10), text_field("ADRESSE", 125), text_field("SCHEMA", 4),
                        text_field("PLATEFORME", 3), date_field("DATE"), text_field("HEURE", 8)},
                       "IDENT"});
}

}  // namespace host
