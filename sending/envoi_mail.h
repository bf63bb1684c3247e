// Program ENVOI_MAIL: sends one message through the host's mail component, by
// MAPI or SMTP, without a screen. It opens a session, builds the message, sends
// it and always closes the session; its only output is the error code in ERR.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILEnvoi_mail : public Traitmnt {
 public:
  explicit VNTEMAILEnvoi_mail(Evt* evt);

  // Hooks of the host, also reachable as branches.
  void init(Evt* evt) override;
  void debut(Evt* evt) override;
  void faire(Evt* evt) override;

  void fin_envoi_mail(Evt* evt);

 private:
  /// Calls a procedure of "SYSMAIL" with parameters by reference; its error code.
  int sysmail(std::string_view procedure, std::initializer_list<Donnee*> params);
  /// As sysmail(), the code kept in ERR; true when the sequence may go on.
  bool etape(std::string_view procedure, std::initializer_list<Donnee*> params);

  // Parameters.
  Entier ERR;            // 0 sent, otherwise the code of the first failing call
  Chaine PDESTINATAIRE;  // To list, ";" separated
  Chaine PDESTCOPIE;     // Cc list
  Chaine PDESTCC;        // Bcc list
  Chaine POBJET;         // subject
  Chaine PMESSAGE;       // text, HTML, or "f:" + HTML file
  Entier PACCUSE;        // accepted, not used
  Entier PCONFIRM;       // accepted, not used
  Entier PPRIORITE;      // accepted, not used
  Chaine PLISTEJOINT;    // attachment paths, "|" separated
  Entier PMODIFMAPI;     // 1: edited in the mail client before it leaves
  Entier PVIA;           // route: 1 MAPI, 2 SMTP

  // Program variables.
  Double SESSION;        // session handle
  Double MESSAGE;        // message handle
  Chaine VSMTPADREXP;    // sender address

  // Tables.
  Table PREF;  // user's mail settings, base "$$"
  Champ PREF_CODE, INF1;
  Table I_VNTSTE;  // company record
  Champ RSOC;
};
