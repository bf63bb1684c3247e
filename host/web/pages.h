// The pages around the screens of `vntemail ui`, each added to the server by one function.
// Their bodies and actions run on the host thread (through the server's exchange).
#pragma once

#include "host/runtime/host.h"
#include "host/runtime/screen.h"
#include "host/web/server.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_exchange.h"

namespace host::web {

/// Told when a page would open a second screen while one is open.
inline constexpr const char* kScreenOpen = "Une fenêtre est déjà ouverte : terminez-la d'abord.";

/// "Documents" (/documents, the home page: add it first): the printed documents of the data
/// folder by group (Ventes, Achats, Formation), each with its PDF and an "Envoyer" button;
/// POST /documents/envoyer opens that document's send dialog on the host thread (refused with a
/// notice while another screen is open, or when the document or its PDF is gone);
/// POST /documents/ajouter stores an uploaded PDF under <data>/documents/ and registers it.
void add_document_pages(Server& server, Exchange& exchange, host::Host& host);

/// "Modèles" (/modeles): the mail templates (code, designation); POST /modeles/gerer opens the
/// template list ACCES, POST /modeles/modifier the editor of one template in modification
/// (refused with a notice while another screen is open, or for an unknown template).
void add_template_pages(Server& server, Exchange& exchange, host::Host& host);

/// The template editors' tools: "apercu" (the stored template filled for a chosen printed
/// document, shown in a message box) and "essai" (that message sent to the user's own sender
/// address, the document's PDF attached). Each says in a message box why it could not run.
void add_template_tools(WebDialogs& dialogs, host::Host& host);

/// The tool "apercu" on the editor `screen` (its CODE control names the template): the user
/// chooses a printed sales or purchasing document, and a message box shows the stored template's
/// To, Cc, Bcc, subject and message for it and the tags without a value (nothing is sent). An
/// empty code, a template not stored yet, a training template, no document: a French message.
void preview_template(host::Host& host, const host::ScreenModel& screen, host::Dialogs& dialogs);

/// The tool "essai": as preview_template, then that message is sent to the sender address of the
/// user's mail settings only, subject prefixed "[Essai] ", the document's PDF attached (the PDF
/// stays where it is); the journal records it. The outcome, or why nothing was sent, in a message box.
void send_template_test(host::Host& host, const host::ScreenModel& screen, host::Dialogs& dialogs);

/// "Journal" (/journal): the sent-mail journal, filtered and paged, and the e-invoice journal
/// (/journal/efacture). A journal that cannot be read shows its French error in the page.
void add_journal_pages(Server& server, Exchange& exchange, host::Host& host);

/// "Réglages" (/reglages): the user's mail settings as a form; POST /reglages saves them with the
/// checks of `vntemail settings` (a refused value is shown as an error notice, nothing saved).
void add_settings_page(Server& server, Exchange& exchange, host::Host& host);

}  // namespace host::web
