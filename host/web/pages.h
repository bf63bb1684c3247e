// The pages around the screens of `vntemail ui`, each added to the server by one function.
// Their bodies and actions run on the host thread (through the server's exchange).
#pragma once

#include "host/runtime/host.h"
#include "host/web/server.h"
#include "host/web/web_exchange.h"

namespace host::web {

/// "Journal" (/journal): the sent-mail journal, filtered and paged, and the e-invoice journal
/// (/journal/efacture). A journal that cannot be read shows its French error in the page.
void add_journal_pages(Server& server, Exchange& exchange, host::Host& host);

/// "Réglages" (/reglages): the user's mail settings as a form; POST /reglages saves them with the
/// checks of `vntemail settings` (a refused value is shown as an error notice, nothing saved).
void add_settings_page(Server& server, Exchange& exchange, host::Host& host);

}  // namespace host::web
