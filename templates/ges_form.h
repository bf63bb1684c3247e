// Program GES_FORM: the editor of a training mail template. Its codes are the
// training document types; recipients are eight parties, and the trainer
// documents accept only the person in charge, the assistant and the trainer.
#pragma once

#include "editeur_modele.h"

class VNTEMAILGes_form : public EditeurModele {
 public:
  explicit VNTEMAILGes_form(Evt* evt);

  /// Runs DESIG.
  void code(Evt* evt) override;
  /// Sets the designation of a known document type; empties an unknown code with "Code incorrect".
  void desig(Evt* evt) override;
  void adresses_predefinies(Evt* evt) override;
  void vpredefinie(int genre, Evt* evt) override;

  /// Designation of a training template code; null for a code that is not one.
  static const char* designationDuCode(std::string_view code);

 protected:
  std::string_view codeGeneral() const override { return "GENERAL_DIDACTIS"; }
  /// The training table a variable's field is picked from: "FORMA" for the course documents
  /// (CONVENTION, SIGNALETIQUE, PRESENCE), "LPERS" for the others, when adding and modifying alike.
  Chaine composantDuDialogue(bool modification) override;
  /// A new training template is of type "A".
  void apresDebutCreation() override;

 private:
  /// True for the trainer documents ("LETTRE", "QUESTANI").
  bool documentAnimateur();
  /// Allows or forbids the flags of the trainee and company parties (positions 1 to 5) of a list.
  void partiesStagiaire(int genre, bool permis);

  Champ TYPE;  // "A" for training templates
};
