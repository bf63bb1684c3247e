// GES_FORM: what differs from the sales editor, the training document codes
// and the eight parties.
#include "ges_form.h"

#include <string>

namespace {
// Parties 1 to 5 (trainee, company, contact, funding body and its contact) are
// not chosen for the trainer documents; 6 to 8 always can be.
constexpr std::size_t kPartiesStagiaire = 5;

// Pairs a training document code with the designation DESIG receives for it; designationDuCode
// matches the code by exact, case-sensitive comparison.
struct Document {
  const char* code;
  const char* desig;
};
// Nine distinct codes, so the first match in the scan is the only one. GENERAL_DIDACTIS is absent
// and is handled on its own in desig.
constexpr Document kDocuments[] = {
    {"ATTESTATION", "Les attestations de formation"},
    {"QUESTIONNAIRE", "Questionnaires évaluation stagiaires"},
    {"PRESENCE", "Les feuilles de présence"},
    {"CONVENTION", "Les conventions de formation"},
    {"SIGNALETIQUE", "Les fiches signalétiques"},
    {"INVITATION", "Les invitations"},
    {"LETTRE", "Lettres de mission aux animateurs"},
    {"QUESTANI", "Questionnaires d'évaluation aux animateurs"},
    {"QUESTIONNAIRE2", "Questionnaires évaluation stagiaires à froid"},
};
}  // namespace

// The order of the eight party codes fixes the flag positions: 0 to 4 (STAG to COPCA) are the ones
// kPartiesStagiaire covers, and 5 to 7 (RESP, ASSI, ANI) stay open for every document.
VNTEMAILGes_form::VNTEMAILGes_form(Evt* evt)
    : EditeurModele(evt, {"STAG", "FACT", "CONTA", "OPCA", "COPCA", "RESP", "ASSI", "ANI"}, true),
      TYPE("TYPE", VNTEMAIL) {
  nomEcran("GES_FORM");
}

// Linear scan of kDocuments. An empty code, GENERAL_DIDACTIS or any unlisted code gives nullptr,
// which desig treats as an incorrect code.
const char* VNTEMAILGes_form::designationDuCode(std::string_view code) {
  for (const Document& d : kDocuments)
    if (code == d.code) return d.desig;
  return nullptr;
}

bool VNTEMAILGes_form::documentAnimateur() { return CODE == "LETTRE" || CODE == "QUESTANI"; }

// Touches only positions 0 to kPartiesStagiaire-1, so the enabled state of parties 6 to 8 is left
// as the caller set it.
void VNTEMAILGes_form::partiesStagiaire(int g, bool permis) {
  for (std::size_t p = 0; p < kPartiesStagiaire; ++p) {
    if (permis)
      ecran().autorise(controleDrapeau(g, p));
    else
      ecran().interdit(controleDrapeau(g, p));
  }
}

void VNTEMAILGes_form::code(Evt* evt) {
  // CODE does no check itself; it hands over to the DESIG branch, where every code is judged.
  executerBranche(*this, "CODE", evt, [&] { brancheLocale("DESIG"); });
}

void VNTEMAILGes_form::desig(Evt* evt) {
  executerBranche(*this, "DESIG", evt, [&] {
    const Chaine code(CODE);
    if (code == "GENERAL_DIDACTIS") {
      // When modification cannot start, DESIG keeps its value and the variable access is not
      // changed.
      if (!ctrlDebutModif()) return;
      DESIG = "Général";
      accesVariables(false);
    } else if (const char* designation = designationDuCode(code.str())) {
      // Rewritten each time, whatever the user typed.
      if (!ctrlDebutModif()) return;
      DESIG = designation;
      accesVariables(true);
    } else {
      // The unknown-code branch calls no ctrlDebutModif: CODE is emptied and the variables locked
      // even when no modification has started.
      CODE = "";
      BoiteMessage("Code incorrect");
      accesVariables(false);
    }
  });
}

void VNTEMAILGes_form::apresDebutCreation() { TYPE = "A"; }

// The bool is ignored, so adding and modifying give the same table. For example, CODE "PRESENCE"
// gives "FORMA", while "LETTRE" or "ATTESTATION" gives "LPERS".
Chaine VNTEMAILGes_form::composantDuDialogue(bool) {
  // Modifying picks from the same table as adding: a training code such as ATTESTATION names
  // no table, so handing the code itself would leave the field picker with nothing to offer.
  if (CODE == "CONVENTION" || CODE == "SIGNALETIQUE" || CODE == "PRESENCE") return "FORMA";
  return "LPERS";
}

void VNTEMAILGes_form::adresses_predefinies(Evt* evt) {
  executerBranche(*this, "ADRESSES_PREDEFINIES", evt, [&] {
    // For each of the three kGenres, a genre counts as predefined as soon as one party flag equals
    // 1.
    for (int g = 0; g < 3; ++g) {
      bool predefinie = false;
      for (std::size_t p = 0; p < nombreParties(); ++p) predefinie = predefinie || drapeau(g, p) == 1;
      if (!predefinie) {
        // No party ticked: the case is unticked, free addresses can be typed, and no party can be
        // chosen.
        caseGenre(g) = 0;
        ecran().autorise(kGenres[g].champAdresses);
        for (std::size_t p = 0; p < nombreParties(); ++p) ecran().interdit(controleDrapeau(g, p));
      } else {
        caseGenre(g) = 1;
        ecran().interdit(kGenres[g].champAdresses);
        // Parties 6 to 8 are always offered, and parties 1 to 5 only when the code is not a
        // trainer document.
        for (std::size_t p = kPartiesStagiaire; p < nombreParties(); ++p) ecran().autorise(controleDrapeau(g, p));
        partiesStagiaire(g, !documentAnimateur());
      }
    }
    // The case values may have been rewritten above, so each is redisplayed.
    for (const Genre& g : kGenres) ecran().affiche(g.caseGenre);
  });
}

void VNTEMAILGes_form::vpredefinie(int g, Evt* evt) {
  executerBranche(*this, kGenres[g].caseGenre, evt, [&] {
    // Ticked: the same screen state as a predefined genre in adresses_predefinies. A trainer
    // document also clears flags 1 to 5, so no trainee party stays selected while its control is
    // disabled.
    if (caseGenre(g) == 1) {
      ecran().interdit(kGenres[g].champAdresses);
      for (std::size_t p = kPartiesStagiaire; p < nombreParties(); ++p) ecran().autorise(controleDrapeau(g, p));
      if (documentAnimateur()) {
        partiesStagiaire(g, false);
        for (std::size_t p = 0; p < kPartiesStagiaire; ++p) drapeau(g, p) = 0;
        ecran().affiche("P2");
      } else {
        partiesStagiaire(g, true);
      }
    } else {
      // Unticked: every flag is reset to 0 and redisplayed. A later adresses_predefinies then
      // finds the genre not predefined, which keeps the case and the flags consistent.
      ecran().autorise(kGenres[g].champAdresses);
      for (std::size_t p = 0; p < nombreParties(); ++p) {
        ecran().interdit(controleDrapeau(g, p));
        drapeau(g, p) = 0;
        ecran().affiche(controleDrapeau(g, p));
      }
    }
  });
}
