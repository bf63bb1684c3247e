// Program SENDMAIL: the send dialog of a sales or purchasing document. It
// opens on the document's PDF with the recipients, subject and message taken
// from the document's mail template, lets the user complete them, hands the
// message to dispatch and then deletes or files the PDF.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILSendmail : public Fenetre_simple {
 public:
  explicit VNTEMAILSendmail(Evt* evt);
  /// Removes the dialog's filled HTML message, however the dialog ended.
  ~VNTEMAILSendmail() override;

  // Hooks of the host, also reachable as branches.
  void init(Evt* evt) override;
  void debut(Evt* evt) override;
  void abandon(Evt* evt) override;

  // Opening and defaults.
  void defaut_valeurs(Evt* evt);
  void vvia(Evt* evt);
  void remplir_defaut(Evt* evt);
  void lecture_en_lien(Evt* evt);
  void document_vente(Evt* evt);
  void document_achat(Evt* evt);
  void destinataire_defaut(Evt* evt);
  void lecture_adresse_en_lien(Evt* evt);
  void lecture_en_lien_document(Evt* evt);
  void objet_defaut(Evt* evt);
  void message_defaut(Evt* evt);

  // Recipients and attachments.
  void client__1__3(Evt* evt);
  void cont__1__3(Evt* evt);
  void contf__1__3(Evt* evt);
  void four__1__3(Evt* evt);
  void repr__1__3(Evt* evt);
  void appor__1__3(Evt* evt);
  void acheteur__1__3(Evt* evt);
  void demandeur__1__3(Evt* evt);
  void ajouter_email(Evt* evt);
  void corr_admail(Evt* evt);
  void badd_joint(Evt* evt);
  void binit_joint(Evt* evt);
  void bconsult(Evt* evt);

  // Validation and hand-off.
  void verif_par(Evt* evt);
  void valider(Evt* evt);
  /// E-invoice send button: one recipient required, then the invoice component; always closes.
  void valid_efac(Evt* evt);
  /// E-invoice web button: opens the e-invoicing web page on the desktop.
  void efac_bout(Evt* evt);

 private:
  /// Reads the user's mail settings record into the settings variables; false when there is none.
  bool lireParametres();
  /// Runs one of the dialog's own branches with the given parameters by reference.
  int brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params = {});
  /// Picker that returns a party identifier (contacts, representatives...).
  void choixIdentifiant(std::string_view branche, std::string_view composant, std::string_view procedure,
                        std::string_view message, bool avecEfac, Evt* evt);
  /// Picker that returns an address (clients, suppliers).
  void choixAdresse(std::string_view branche, std::string_view composant, std::string_view procedure,
                    bool avecEfac, Evt* evt);
  /// The list a picker button targets (1 To, 2 Cc, 3 Bcc), or null for another index.
  Chaine* listeCible();
  /// The document's PDF: folder, "\", file name.
  Chaine cheminPdf() const;
  /// Files the PDF in the document store and, once it is filed, removes it from its folder;
  /// the component's error code (the PDF stays where it was on a failure).
  int classerPdf();
  /// Deletes the PDF; 0 when removed.
  int supprimerPdf();
  void afficherListes();
  /// Removes the filled HTML message of this dialog, if any (never the model).
  void retirerMessageHtml();

  // Parameters.
  Chaine PREPERTOIREPDF;  // folder of the PDF, no trailing separator
  Chaine PFICHIERJOINT;   // file name of the PDF
  Chaine PNOMCOMPOSANT;   // component of the document, code of its template
  Chaine PIDENT_EDITION;  // identifier of the document's record
  Entier PUI;             // kept, never read

  // Program variables.
  Entier VMAIL;           // 1, never read
  Entier VVIA;            // route: 1 MAPI, 2 SMTP
  Entier VSAUVE;          // 1 keep (file) the PDF after sending
  Entier VDOCUMENT;       // 0 other, 1 sales, 2 purchasing
  Chaine V_DESTINATAIRE;  // To list
  Chaine V_COPIE;         // Cc list
  Chaine V_COPIECACHEE;   // Bcc list
  Chaine V_OBJET;         // subject
  Chaine V_MESSAGE;       // message, or "f:" + HTML file
  Entier VMODIF;          // edit in the mail client before a MAPI dispatch
  Chaine VLISTEJOINT;     // attachment names, CR LF separated
  Chaine VLISTEFICJOINT;  // attachment paths, "|" separated
  Entier VACCUSE;         // receipt acknowledgement
  Entier VCONFIRM;        // read confirmation
  Entier VPRIORITE;       // priority, 3 by default
  Entier VREMPLACER;      // pickers replace the target list
  Entier V_EFAC;          // invoice with e-invoice hosting on
  Entier V_LOGO;          // e-invoice logo preference
  Entier VDROIT_WEB;      // the user holds the web-access right
  Entier V_COPEFA;        // e-invoice option at validation
  Chaine VANNEE;          // year of a fiscal certificate
  Chaine VSMTPADREXP;     // sender address
  Chaine VSMTPPROF;       // SMTP account
  Chaine VSMTPMDP;        // SMTP password
  Chaine VSMTPADRESSE;    // SMTP server
  Chaine VSMTPPORT;       // SMTP port
  Chaine VSMTPPRIORITE;   // default priority
  Entier VMAPISMTP;       // route of the settings: 1 MAPI, 2 SMTP, 0 unknown
  Entier VSMTPACCUSE;     // default acknowledgement
  Entier VSMTPCONFIRM;    // default confirmation

  // Tables.
  Table PREF;  // user's mail settings, base "$$"
  Champ PREF_CODE, INF1, INF2, INF3, INF4, INF5, INF6, INF7, INF8, INF9;
  Table I_VNTSTE;  // company record
  Champ MAPIMODIF, SAUVEPDF;
  Table I_SYSDROIT;  // current user's rights
  Champ DROITS;
  Table I_VNTEMAIL;  // mail template
  Champ CODE, OBJET_EMAIL, MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3, DEST, EMAIL_DEST, DEST_COPIE,
      EMAIL_DEST_COPIE, DEST_COPIE_CACHEE, EMAIL_DEST_CACHEE;
  Table I_VNTCLI;  // client
  Champ CLI_VNTADRL_IDENT, CLI_VNTADRF_IDENT, CLI_VNTCONTA_IDENT, CLI_VNTREPR_IDENT, CLI_VNTAPPOR_IDENT;
  Table I_VNTFOUR;  // supplier
  Champ FOUR_VNTADR_IDENT, FOUR_VNTADRR_IDENT, FOUR_QPRCONTA_IDENT, FOUR_QPRREPR_IDENT, FOUR_QPRAPPOR_IDENT;
  Table I_VNTCONTA, I_VNTREPR, I_VNTAPPOR, I_QPRCONTA, I_QPRREPR, I_QPRAPPOR;  // parties
  Table I_VNTADR;  // address
  Champ EMAIL;
  Table M_ATTFIS;  // fiscal certificate
  Champ ATT_VNTLFAC_IDENT, AAAA_MM, ATT_VNTCLI_IDENT;

  std::string messageHtml_;  // this dialog's own filled copy of the HTML model, "" when none
};
