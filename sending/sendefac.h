// Program SENDEFAC: sends one invoice's PDF to the e-invoicing platform without a
// dialog. It finds the recipient's address from the document's mail template and
// parties, hands the PDF to the invoice component while its screen shows the wait
// animation, then files or deletes the PDF after a good send and keeps it otherwise.
#pragma once

#include "branche.h"
#include "host_runtime.h"

/// Method error code of a run of SENDEFAC that sent nothing (no address, or the platform
/// did not accept the invoice): its caller must not take the invoice as sent. 0 after a good send.
inline constexpr int CODE_NON_ENVOYEE = 1;

class VNTEMAILSendefac : public Traitecr {
 public:
  explicit VNTEMAILSendefac(Evt* evt);

  // Hooks of the host, also reachable as branches.
  void init(Evt* evt) override;
  void debut(Evt* evt) override;
  /// The dispatch; every way through it ends the program.
  void faire(Evt* evt) override;

  void defaut_valeurs(Evt* evt);
  void remplir_defaut(Evt* evt);
  void corr_admail(Evt* evt);
  void lecture_en_lien(Evt* evt);
  void destinataire_defaut(Evt* evt);
  void lecture_en_lien_document(Evt* evt);

 private:
  /// Runs one of the program's own branches (or a host branch) with parameters by reference.
  int brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params = {});
  /// The document's PDF: folder, "\", file name.
  Chaine cheminPdf() const;
  /// Files the PDF in the document store; when the store refuses it, says where it stays.
  void classerPdf();

  // Parameters.
  Chaine PREPERTOIREPDF;  // folder of the PDF, no trailing separator
  Chaine PFICHIERJOINT;   // file name of the PDF
  Chaine PNOMCOMPOSANT;   // component of the document, code of its template
  Chaine PIDENT_EDITION;  // identifier of the document's record

  // Program variables.
  Entier VSAUVE;          // non-zero: file the PDF after a good send; 0: delete it
  Chaine V_DESTINATAIRE;  // the single address given to the platform
  Entier V_LOGO;          // send the logo (preference "HEB_FAC_LOGO")

  // Tables.
  Table I_VNTSTE;  // company record
  Champ SAUVEPDF;
  Table I_VNTEMAIL;  // mail template
  Champ DEST, EMAIL_DEST;
  Table I_VNTCLI;  // client
  Champ VNTADRL_IDENT, VNTADRF_IDENT, VNTCONTA_IDENT, VNTREPR_IDENT, VNTAPPOR_IDENT;
  Table I_VNTADR;  // address
  Champ EMAIL;
  Table I_VNTCONTA, I_VNTREPR, I_VNTAPPOR;  // contact, representative, agent
};
