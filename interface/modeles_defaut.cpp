// The default templates of the sales, purchasing and training documents.
#include "interface.h"

// In these twelve entries an empty tag list leaves all three names null, and a two-tag list leaves
// the third null. Each dest string is five characters, the same width as the zeros ecrireModele
// writes for the copy fields. An empty type marks them as non-training.
const VNTEMAILInterface::ModeleDefaut kModelesVente[12] = {
    {"GENERAL", "GENERAL", "00000", "Votre document", "Veuillez trouver ci-joint votre document", {}, ""},
    {"VNTEFAC", "Les factures clients", "01000", "Votre facture n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint la facture n° [NUMERODOC]",
     {{"NUMERODOC", "I_VNTEFAC.NUMERO_DOC", "Numéro de la facture"},
      {"DATEDOC", "I_VNTEFAC.DATE_CREATION", "Date de la facture"}},
     ""},
    {"VNTCLI_FACTEL", "Lettres d'acceptation factures électroniques", "01000",
     "Demande d'acceptation des factures électroniques", "Veuillez trouver ci-joint notre demande d'acceptation", {},
     ""},
    {"VNTEABO", "Les contrats d'abonnement", "01000", "Votre contrat n° [NUMERODOC] du [DATEDOC] au format PDF",
     "Veuillez trouver ci-joint le contrat n° [NUMERODOC]",
     {{"NUMERODOC", "I_VNTEABO.NUMERO_DOC", "Numéro du contrat"},
      {"DATEDOC", "I_VNTEABO.DATE_CREATION", "Date du contrat"}},
     ""},
    {"VNTECOM", "Les commandes clients", "01000", "Votre commande n° [NUMERODOC] du [DATEDOC] au format PDF",
     "Veuillez trouver ci-joint la commande n° [NUMERODOC]",
     {{"NUMERODOC", "I_VNTECOM.NUMERO_DOC", "Numéro de la commande"},
      {"DATEDOC", "I_VNTECOM.DATE_CREATION", "Date de la commande"}},
     ""},
    {"QPREDEV", "Les demandes de prix aux fournisseurs", "01000", "Notre demande de prix n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint notre demande de prix n° [NUMERODOC]",
     {{"NUMERODOC", "I_QPREDEV.NUMERO_DOC", "Numéro de la demande"},
      {"DATEDOC", "I_QPREDEV.DATE_CREATION", "Date de la demande"}},
     ""},
    {"VNTEDEV", "Les devis clients", "00100", "Votre devis n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint le devis, en attente de votre accord.",
     {{"NUMERODOC", "I_VNTEDEV.NUMERO_DOC", "Numéro du devis"},
      {"DATEDOC", "I_VNTEDEV.DATE_CREATION", "Date du devis"}},
     ""},
    {"VNTEBL", "Les BL clients", "10000", "Votre BL n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint le bon de livraison.",
     {{"NUMERODOC", "I_VNTEBL.NUMERO_DOC", "Numéro du BL"}, {"DATEDOC", "I_VNTEBL.DATE_CREATION", "Date du BL"}},
     ""},
    {"QPRECOM", "Les commandes fournisseurs", "10000", "Notre commande n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint notre bon de commande n° [NUMERODOC]",
     {{"NUMERODOC", "I_QPRECOM.NUMERO_DOC", "Numéro de la commande"},
      {"DATEDOC", "I_QPRECOM.DATE_CREATION", "Date de la commande"}},
     ""},
    {"VNTECH", "Les relances clients", "01000", "Relance du [DATEREL]",
     "Veuillez trouver ci-joint la lettre de relance du [DATEREL]",
     {{"DATEREL", "VDATE_RELANCE", "Date de la relance"}},
     ""},
    {"M_ATTFIS", "Attestations fiscales annuelles services à la personne", "01000",
     "Votre attestation fiscale annuelle année [AADOC]",
     "Veuillez trouver ci-joint l'attestation fiscale annuelle pour les services à la personne, pour l'année [AADOC]",
     {{"AADOC", "VANNEE", "Année de l'attestation"}},
     ""},
    {"VNTREGL", "Lettres de retard de paiement des clients", "01000",
     "Lettre de retard de paiement, règlement n° [NUMERODOC] du [DATEDOC]",
     "Veuillez trouver ci-joint la lettre de retard de paiement pour le règlement [NUMERODOC] du [DATEDOC]",
     {{"NUMERODOC", "I_VNTREGL.IDENT", "Numéro du règlement"},
      {"DATEDOC", "I_VNTREGL.DATE_CREATION", "Date du règlement"}},
     ""},
};

// Fills all three tag slots for trainee documents, reaching the session fields through LPERS.
// VNT_SESSION below reads the same three tags straight from FORMA. Both expand to the braced
// initialiser of tags[3] and are undefined after the table.
#define VNT_STAGIAIRE                                                                    \
  {                                                                                      \
    {"COFOR", "LPERS->FORMA.COFOR", "N° Session"}, {"DATDB", "LPERS.DATDB", "Date début"}, \
        {"DATFN", "LPERS.DATFN", "Date fin"}                                             \
  }
#define VNT_SESSION                                                                      \
  {                                                                                      \
    {"COFOR", "FORMA.COFOR", "N° Session"}, {"DATDB", "FORMA.DATDB", "Date début"},      \
        {"DATFN", "FORMA.DATFN", "Date fin"}                                             \
  }

// Every one of these ten entries has type "A", which makes ecrireModele write TYPE and use
// eight-character zeros. Each dest string is eight characters to match.
const VNTEMAILInterface::ModeleDefaut kModelesFormation[10] = {
    {"GENERAL_DIDACTIS", "Général DIDACTIS", "00000000", "Votre document", "Veuillez trouver ci-joint votre document",
     {}, "A"},
    {"ATTESTATION", "Les attestations", "10000000", "Votre attestation de formation",
     "Veuillez trouver ci-joint votre attestation de formation pour la session n° [COFOR].", VNT_STAGIAIRE, "A"},
    {"INVITATION", "Les invitations", "10000000", "invitation au stage [COFOR] pour les dates du [DATDB] au [DATFN]",
     "Veuillez trouver ci-joint votre convocation à la session de formation n° [COFOR]", VNT_STAGIAIRE, "A"},
    {"QUESTIONNAIRE", "Questionnaires évaluation stagiaires", "10000000",
     "Questionnaire d'évaluation du stage n° [COFOR]", "Veuillez trouver ci-joint notre questionnaire d'évaluation",
     VNT_STAGIAIRE, "A"},
    {"CONVENTION", "Les conventions de formation", "00100000", "Convention de formation",
     "Veuillez trouver ci-joint notre convention de stage n° [COFOR]", VNT_SESSION, "A"},
    {"PRESENCE", "Les feuilles de présence", "00100000", "Feuilles de présence de la session n° [COFOR]",
     "Veuillez trouver ci-joint les feuilles de présence du stage n° [COFOR]", VNT_SESSION, "A"},
    {"SIGNALETIQUE", "Les fiches signalétiques", "00000100", "Fiche signalétique de la session n° [COFOR]",
     "Veuillez trouver ci-joint la fiche signalétique pour la formation n° [COFOR]", VNT_SESSION, "A"},
    {"LETTRE", "Lettres de mission aux animateurs", "00000001", "Lettre de mission de la session n° [COFOR]",
     "Veuillez trouver ci-joint votre lettre de mission pour la formation n° [COFOR]", VNT_SESSION, "A"},
    {"QUESTIONNAIRE2", "Questionnaires évaluation stagiaires à froid", "10000000",
     "Questionnaire d'évaluation à froid du stage n° [COFOR]",
     "Veuillez trouver ci-joint notre questionnaire d'évaluation à froid", VNT_STAGIAIRE, "A"},
    {"QUESTANI", "Questionnaires évaluation des animateurs", "00000001",
     "Questionnaire d'évaluation du stage n° [COFOR]", "Veuillez trouver ci-joint notre questionnaire d'évaluation",
     VNT_SESSION, "A"},
};

#undef VNT_STAGIAIRE
#undef VNT_SESSION

namespace {
// A linear search by code over the first n entries. The string_view comparison compares text, not
// pointers.
const VNTEMAILInterface::ModeleDefaut& modele(const VNTEMAILInterface::ModeleDefaut* liste, std::size_t n,
                                              std::string_view code) {
  for (std::size_t i = 0; i < n; ++i)
    if (code == liste[i].code) return liste[i];
  // A code not in the list yields the first entry, GENERAL or GENERAL_DIDACTIS, so n must be at
  // least 1. Every caller in this file passes a code that is present.
  return liste[0];
}
}  // namespace

// Skips a template whose code already exists; otherwise it fills the interface table, prepares it
// and writes it. Only ECRITURE's result decides success.
bool VNTEMAILInterface::ecrireModele(const ModeleDefaut& m) {
  // A code already present is the administrator's: it is kept, and that is no failure.
  VNTEMAIL_T.effacerCriteres();
  // A read returning 0 means the code exists; that record is left exactly as it is. Running an
  // init branch twice therefore writes the template once and never overwrites edits.
  if (VNTEMAIL_T.lireCle("CODE", Chaine(m.code)) == 0) return true;
  EvtParamVal vide{InfoCode{}};
  // The interface table is initialised before any field is set, so values from an earlier record
  // do not carry into this one.
  appelerProcedure("", "", "", "INIT_INTERFACE", &vide, 0);
  Table& t = interfaceTable();
  // Example: type "A" gives true and eight zeros; type "" gives false and five zeros.
  const bool formation = m.type[0] != '\0';
  const char* zeros = formation ? "00000000" : "00000";
  Champ("CODE", t) = m.code;
  Champ("DESIG", t) = m.desig;
  Champ("DEST", t) = m.dest;
  Champ("DEST_COPIE", t) = zeros;
  Champ("DEST_COPIE_CACHEE", t) = zeros;
  Champ("OBJET_EMAIL", t) = m.objet;
  Champ("MESSAGE_EMAIL", t) = m.message;
  // The loop stops at the first null name. VNTECH writes one tag and stops at i = 1, VNTEFAC
  // writes two, ATTESTATION all three, and GENERAL none. Tag i goes to position i + 1 of each
  // array.
  for (int i = 0; i < 3 && m.tags[i].nom != nullptr; ++i) {
    Champ("NOMTAG", t, 1, i + 1) = m.tags[i].nom;
    Champ("CODECHAMPTAG", t, 1, i + 1) = m.tags[i].champ;
    Champ("LIBELTAG", t, 1, i + 1) = m.tags[i].libelle;
  }
  Champ("DATE_CREATION", t) = Date::dateCourante();
  Champ("HEURE_CREATION", t) = Date::heureCourante();
  // TYPE is written only for training templates; sales templates leave it as INIT_INTERFACE set
  // it.
  if (formation) Champ("TYPE", t) = m.type;
  // preparer comes after every field is set and before ECRITURE, which writes what was prepared.
  t.preparer();
  EvtParamVal ecriture{InfoCode{}};
  return appelerProcedure("", "", "", "ECRITURE", &ecriture, 0) == 0;
}

bool VNTEMAILInterface::ecrireModeles(const ModeleDefaut* modeles, std::size_t nombre, std::string_view branche,
                                      Evt* evt) {
  // tous starts true and only a failed write turns it false. With nombre at 0 nothing is written
  // and the result is true.
  bool tous = true;
  for (std::size_t i = 0; i < nombre; ++i) {
    if (ecrireModele(modeles[i])) continue;
    // The others are still written; the caller learns that one was not.
    tous = false;
    // Each failed template sets method error 1 and is logged under the calling branch's name, with
    // its code in the message. The loop then goes on to the next template.
    erreurMethode(1, evt);
    signalerEchec(*this, branche, nullptr,
                  hoteCreer<Exception>("table", std::string("Modèle non écrit : ") + modeles[i].code));
  }
  return tous;
}

void VNTEMAILInterface::initialise_parametrage(Evt* evt) {
  executerBranche(*this, "INITIALISE_PARAMETRAGE", evt, [&] {
    VNTEMAIL_T.effacerCriteres();
    // A table holding any record gets none of the twelve, even if some are missing. The
    // single-template branches below are how one is added later.
    if (VNTEMAIL_T.nombre() != 0) return;  // defaults go only into an empty table
    ecrireModeles(kModelesVente, 12, "INITIALISE_PARAMETRAGE", evt);
  });
}

void VNTEMAILInterface::init_par_1001(Evt* evt) {
  // Each of these branches writes one template picked from the list by code. ecrireModele still
  // skips it if present, with no check on whether the table is empty.
  executerBranche(*this, "INIT_PAR_1001", evt,
                  [&] { ecrireModeles(&modele(kModelesVente, 12, "VNTECH"), 1, "INIT_PAR_1001", evt); });
}
void VNTEMAILInterface::init_param_1038(Evt* evt) {
  executerBranche(*this, "INIT_PARAM_1038", evt,
                  [&] { ecrireModeles(&modele(kModelesVente, 12, "VNTREGL"), 1, "INIT_PARAM_1038", evt); });
}
void VNTEMAILInterface::init_param_2806(Evt* evt) {
  executerBranche(*this, "INIT_PARAM_2806", evt,
                  [&] { ecrireModeles(&modele(kModelesVente, 12, "M_ATTFIS"), 1, "INIT_PARAM_2806", evt); });
}
void VNTEMAILInterface::init_param_didactis(Evt* evt) {
  // All ten training templates are written, with no emptiness check unlike INITIALISE_PARAMETRAGE.
  // Codes already present are kept one by one.
  executerBranche(*this, "INIT_PARAM_DIDACTIS", evt,
                  [&] { ecrireModeles(kModelesFormation, 10, "INIT_PARAM_DIDACTIS", evt); });
}
void VNTEMAILInterface::init_param_didactis_257(Evt* evt) {
  executerBranche(*this, "INIT_PARAM_DIDACTIS_257", evt, [&] {
    ecrireModeles(&modele(kModelesFormation, 10, "LETTRE"), 1, "INIT_PARAM_DIDACTIS_257", evt);
  });
}
void VNTEMAILInterface::init_param_didactis_280(Evt* evt) {
  executerBranche(*this, "INIT_PARAM_DIDACTIS_280", evt, [&] {
    ecrireModeles(&modele(kModelesFormation, 10, "QUESTIONNAIRE2"), 1, "INIT_PARAM_DIDACTIS_280", evt);
  });
}
void VNTEMAILInterface::init_param_didactis_298(Evt* evt) {
  executerBranche(*this, "INIT_PARAM_DIDACTIS_298", evt, [&] {
    ecrireModeles(&modele(kModelesFormation, 10, "QUESTANI"), 1, "INIT_PARAM_DIDACTIS_298", evt);
  });
}
