// Program SMAIL_FOR: the send dialog of a training document (convention, attendance
// sheet, certificate, invitation, questionnaire, mission letter). It opens on the
// document's PDF with the recipients, subject and message of the document kind's
// template, read against the training tables, lets the user complete them, hands the
// message to dispatch, deletes or files the PDF under its course and marks the
// document as sent in the training tables.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILSmail_for : public Fenetre_simple {
 public:
  explicit VNTEMAILSmail_for(Evt* evt);

  // Hooks of the host, also reachable as branches.
  void init(Evt* evt) override;
  void debut(Evt* evt) override;
  void abandon(Evt* evt) override;

  // Opening and defaults.
  void defaut_valeurs(Evt* evt);
  void vvia(Evt* evt);
  void remplir_defaut_adr(Evt* evt);
  void document_form(Evt* evt);
  void lecture_princ(Evt* evt);
  void lecture_en_lien(Evt* evt);
  void destinataire_defaut(Evt* evt);
  void objet_defaut(Evt* evt);
  void message_defaut(Evt* evt);

  // Recipients and attachments.
  void client__1__3(Evt* evt);
  void cont__1__3(Evt* evt);
  void anim__1__3(Evt* evt);
  void ajouter_email(Evt* evt);
  void badd_joint(Evt* evt);
  void binit_joint(Evt* evt);
  void bconsult(Evt* evt);

  // Validation, hand-off and the sent marks.
  void verif_par(Evt* evt);
  void valider(Evt* evt);
  /// Marks the document as sent; method error code 0 when marked (or nothing to mark), the
  /// table's code when a write was refused.
  void maj_flag(Evt* evt);

 private:
  /// Reads the user's mail settings record into the settings variables; false when there is none.
  bool lireParametres();
  /// Runs one of the dialog's own branches with the given parameters by reference; its error code.
  int brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params = {});
  /// Reads `ident` into "I_" + `module` with procedure `procedure` (base "*1").
  void lire(std::string_view module, std::string_view procedure, const Donnee& ident);
  /// The e-mail of the address record `ident`, read into "I_VNTADR".
  Chaine adresse(const Donnee& ident);
  /// The list a picker button targets (1 To, 2 Cc, 3 Bcc), or null for another index.
  Chaine* listeCible();
  /// The document's PDF: folder, "\", file name.
  Chaine cheminPdf() const;
  /// Files the PDF under the course ("FORMA" and its "COFOR") and then removes it from its
  /// folder; the document store's error code (the PDF stays where it was on a failure, and
  /// the user is told where).
  int classerPdf();
  /// Deletes the PDF; 0 when removed.
  int supprimerPdf();
  /// Sets the flag `champ` of the current record of `table` to 1 (and "DATE_ENV_QF1" to today
  /// when asked) and rewrites it; 0 when there was no record to mark.
  int marquer(Table& table, std::string_view champ, bool avecDate = false);
  /// Marks a link record of `table` whose "INDEX1" is `cofor` "|" `code`, creating it when absent.
  int marquerLien(Table& table, std::string_view champCode, const Chaine& cofor, const Chaine& code,
                  std::string_view drapeau);
  void afficherListes();

  // Parameters.
  Chaine PREPERTOIREPDF;  // folder of the PDF, no trailing separator
  Chaine PFICHIERJOINT;   // file name of the PDF
  Chaine PNOMCOMPOSANT;   // training document kind, code of its template
  Chaine PIDENT_EDITION;  // key of the document: a course code or a trainee line key
  Chaine PCODEANI;        // trainer of the documents addressed to one

  // Program variables.
  Entier VMAIL;           // 1, never read
  Entier VVIA;            // route: 1 MAPI, 2 SMTP
  Entier VSAUVE;          // 1 keep (file) the PDF after sending
  Entier VDOCUMENT;       // 3 course, 4 trainee line, 5 course for a trainer, 0 other
  Chaine VTABLE;          // "FORMA" or "LPERS": where the document is
  Entier CPT_TENT;        // declared for the screen
  Chaine V_DESTINATAIRE;  // To list
  Chaine V_COPIE;         // Cc list
  Chaine V_COPIECACHEE;   // Bcc list
  Chaine V_OBJET;         // subject
  Chaine V_MESSAGE;       // message
  Entier VMODIF;          // edit in the mail client before a MAPI dispatch
  Chaine VLISTEJOINT;     // attachment names, CR LF separated
  Chaine VLISTEFICJOINT;  // attachment paths, "|" separated
  Entier VACCUSE;         // receipt acknowledgement
  Entier VCONFIRM;        // read confirmation
  Entier VPRIORITE;       // priority, 3 by default
  Entier VREMPLACER;      // pickers replace the target list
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
  Table I_VNTEMAIL;  // mail template
  Champ CODE, OBJET_EMAIL, MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3, DEST, EMAIL_DEST, DEST_COPIE,
      EMAIL_DEST_COPIE, DEST_COPIE_CACHEE, EMAIL_DEST_CACHEE;
  Table LPERS, FORMA, ANIMA, LIEU, NATFOR, PARAMSOC, FORANI, FORCLI;  // training tables, base "BP"
  Table I_VNTSTE, I_VNTCLI, I_VNTCONTA, I_CONT_CLI, I_CLI_OPCA, I_CONT_OPCA, I_VNTADR, I_VNTARTIC;
  Champ EMAIL;  // of I_VNTADR
};
