// Program AJOUT_VAR_PRED: the add-variable wizard of the template editors.
// Three pages: P1 the field of the document's table the variable stands for,
// P2 the variable's code, P3 its designation. It gives the three values back
// to its caller through its in-out parameters and writes nothing itself;
// cancelled, it gives back what it received.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILAjout_var_pred : public Traitecr {
 public:
  /// Parameters: component (in), code, designation, field (in-out).
  explicit VNTEMAILAjout_var_pred(Evt* evt);

  // Hooks of the host, also reachable as branches.
  void debut(Evt* evt) override;
  void abandon(Evt* evt) override;

  void valid(Evt* evt);
  void valider(Evt* evt);
  void suite(Evt* evt);
  void retour(Evt* evt);
  void retourn(Evt* evt);
  void p1(Evt* evt);
  void p2(Evt* evt);
  void p3(Evt* evt);
  void choix_champ(Evt* evt);
  /// The host's choose control; parameter 0 names the control ("VCHAMP" opens the field picker).
  void ctrl_choisir(Evt* evt);

  /// Page of "GRP_ONGLET" shown now: "P1", "P2" or "P3".
  const std::string& pageCourante() const { return page_; }

 private:
  /// Hides the current page, shows `page`, makes it current and runs its entering branch.
  void allerPage(std::string_view page);
  /// Runs one of the wizard's own branches with an empty by-value event.
  void brancheLocale(std::string_view nom);
  /// Refuses the event with `message`, the focus on `champ`.
  void refuser(std::string_view message, std::string_view champ, Evt* evt);

  // Parameters.
  Chaine CODE_COMPO;  // component whose table the field is chosen from
  Chaine VCODE;       // the variable's code (page P2)
  Chaine VLIBEL;      // its designation (page P3)
  Chaine VCHAMP;      // the chosen field, "I_VNTEFAC.NUMERO_DOC" (page P1)

  // The values as received: restored on cancel, and they tell a new variable from a modified one.
  Chaine VOLDCODE;
  Chaine VOLDLIBEL;
  Chaine VOLDCHAMP;

  std::string page_ = "P1";  // current page of "GRP_ONGLET"
};
