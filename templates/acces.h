// Program ACCES: the list of the mail templates. Listing and selecting are the base list's;
// the program chooses the editor (sales or training templates), the mode it opens in, and
// refreshes the list when its window becomes active again.
#pragma once

#include "branche.h"

class VNTEMAILAcces : public Bseacc {
 public:
  explicit VNTEMAILAcces(Evt* evt);

  void debut_activation(Evt* evt) override;
  void fin_activation(Evt* evt);
  void gerer(Evt* evt) override;
  void lst_choix(Evt* evt);
  void modifier(Evt* evt) override;
  void creer(Evt* evt) override;
  void lst_liste_vide(Evt* evt);
  void lst_liste_pleine(Evt* evt);

 private:
  /// Starts the editor on the current template in mode `mode` ("cVMCA", "mVMCA", "vVMCA").
  void ouvrirEditeur(const char* mode);
  /// Forbids or allows the manage and modify commands together.
  void commandes(bool permises);

  Double VNBENREG;  // record count when the window was last deactivated; -1 until then
  Chaine VCODE;     // code variable of the screen
  Chaine PTYPE;     // kind of templates: empty for the sales ones, else training
};
