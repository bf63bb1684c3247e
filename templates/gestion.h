// Program GESTION: the editor of a sales or purchasing mail template. Its code
// is checked against the component catalogue; recipients are five parties.
#pragma once

#include "editeur_modele.h"

class VNTEMAILGestion : public EditeurModele {
 public:
  explicit VNTEMAILGestion(Evt* evt);

  /// Checks the typed code against the catalogue and sets the designation.
  void code(Evt* evt) override;

 protected:
  std::string_view codeGeneral() const override { return "GENERAL"; }

 private:
  Table I_SYSCOMPO;       // component read by code
  Champ SYSAPPLI_IDENT;   // its application
  Champ COMPO_DESIG;      // its designation
  Table I_SYSAPPLI;       // that application
  Champ APPLI_CODE;       // its code, "GESCOM" for this editor's templates
};
