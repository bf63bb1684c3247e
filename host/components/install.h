// Installs the host's and the suite's components into a host.
#pragma once

namespace host {
class Host;

/// Every component this host provides.
void install_components(Host& host);

void install_sysascii(Host& host);
void install_sysutil(Host& host);
/// "VNTUTIL": LIT_PREF, ECRIT_PREF (the user's named preferences).
void install_vntutil(Host& host);
/// "SYSDROIT": LECTURE_DROITS_COURANTS_CODES (the user's rights).
void install_sysdroit(Host& host);
/// "SYSMAIL": mail sessions and messages, SMTP or the user's mail software, the sent-mail journal.
void install_sysmail(Host& host);
/// "SYSGED": AJOUTER (a file filed in the document store against a component and document).
void install_sysged(Host& host);
/// "VNTPARAM": PARAMETRER_SMTP (the user edits his mail settings record).
void install_vntparam(Host& host);
/// Party pickers: CHOIX_CLIENT_EI, CHOIX_FOUR_EI, CHOIX_CONTA, CHOIX_REPR, CHOIX_APPOR (cancel 1, replace 2).
void install_pickers(Host& host);
/// "VNTEFAC": ENVOYER_EFACTURE (an invoice submitted to the e-invoicing platform as Factur-X).
void install_vntefac(Host& host);
/// "SYSCHAMP": CHOIX_CHAMPS_MONO (one field of a table, by its dictionary label; cancel 1, unknown table 2).
void install_syschamp(Host& host);
/// "SAIBASE" program "CHOISIR_ANIMA_PDF": the trainer picker (code, return flag "1" when cancelled, replace flag).
void install_training_pickers(Host& host);
}  // namespace host
