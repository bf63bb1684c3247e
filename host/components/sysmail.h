// Component "SYSMAIL": mail sessions and messages as numeric handles, sent by SMTP
// or handed to the user's own mail software, each hand-over written to the journal.
//
// Procedures (parameters by rank; every one returns a mail error code, 0 = success):
//   MUET (Entier 1)                     failures are no longer shown, only logged
//   NOUVELLE_SESSION (session out, modifier)
//       reads the user's mail settings; route "MAPI" is the user's mail software:
//       modifier 1 opens the message as a draft for the user to edit and send,
//       0 submits it through the local sendmail program. Any other route is SMTP.
//   NOUVEAU_MESSAGE (message out, subject)
//   AJOUTER_ADRESSE (message, kind, address, display name)   From without name: the company's name
//   AJOUTER_ADRESSES (message, kind, ";"-separated list)
//   MESSAGE_TEXTE (message, body [, 1 = HTML])               "f:" + path: an HTML file
//   AJOUTER_FICHIER (message, path)
//   ENVOYER_MESSAGE (session, message)
//   EFFACER_MESSAGE (message)
//   TERMINER_SESSION (session)          closing the last session also drops its messages
//   TEXTE_ERREUR (text out, code)       the text of the last failure with that code, else the generic one
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/components/mail/errors.h"
#include "host/components/mail/message.h"
#include "host/components/mail_journal.h"
#include "host/components/mail_settings.h"

namespace host {

class Host;
struct ComponentCall;

/// Limits of the SMTP route and of the copy to "Sent".
struct SysmailOptions {
  std::chrono::seconds connect_timeout{15};   // TCP and TLS connection
  std::chrono::seconds response_timeout{60};  // each server reply
  std::chrono::seconds copy_timeout{60};      // the whole IMAP copy of a sent message
};

/// One ENVOYER_MESSAGE: what the route answered, and where its journal record went.
struct HandOver {
  JournalEntry entry;     // as recorded: state, code and text come from the route itself
  JournalRecord journal;  // written, spooled or lost
};

/// The component's state for one host: open sessions and messages, last failure texts.
class MailComponent {
 public:
  MailComponent(Host& host, SysmailOptions options) : host_(host), options_(options) {}

  /// Every hand-over since the component was installed, oldest first: the outcome of a
  /// dispatch, whatever became of its journal record.
  const std::vector<HandOver>& hand_overs() const { return hand_overs_; }

  std::size_t open_sessions() const { return sessions_.size(); }
  std::size_t open_messages() const { return messages_.size(); }

  int muet(ComponentCall& call);
  int nouvelle_session(ComponentCall& call);
  int nouveau_message(ComponentCall& call);
  int ajouter_adresse(ComponentCall& call);
  int ajouter_adresses(ComponentCall& call);
  int message_texte(ComponentCall& call);
  int ajouter_fichier(ComponentCall& call);
  int envoyer_message(ComponentCall& call);
  int effacer_message(ComponentCall& call);
  int terminer_session(ComponentCall& call);
  int texte_erreur(ComponentCall& call);

 private:
  struct Session {
    MailSettings settings;  // read when the session opened
    bool edit_first = false;  // desktop route: open as a draft instead of submitting
  };
  struct OpenMessage {
    explicit OpenMessage(std::string s) : message(s), subject(std::move(s)) {}
    vnt::mail::Message message;
    std::string subject;
    std::string attachments;  // file names, "; "-separated, for the journal
  };

  /// Records, logs (and shows unless silent) a failure of `procedure`; returns its code.
  int fail(const char* procedure, vnt::mail::Result result, const std::string& password = {});
  OpenMessage* message_of(const ComponentCall& call, int i);
  Session* session_of(const ComponentCall& call, int i);
  int unknown(const char* procedure, const char* what, const ComponentCall& call, int i);
  /// What a hand-over signed in with, for the copy to "Sent" that follows it.
  struct SignIn {
    std::string password;  // the password sent, "" when none
    std::string bearer;    // the OAuth2 access token sent, "" when none
  };
  vnt::mail::Result hand_over(Session& session, OpenMessage& message, std::string& route, std::string& server,
                              vnt::mail::SentBytes& sent, SignIn& sign_in);
  /// Files the sent message in the IMAP "Sent" folder, within the copy limit and until Ctrl+C,
  /// showing that it runs; the outcome goes to `entry` (COPIE, COPIE_MESSAGE).
  void copy_to_sent(Session& session, OpenMessage& message, const vnt::mail::SentBytes& sent, const SignIn& sign_in,
                    JournalEntry& entry);
  std::string company_name();

  Host& host_;
  SysmailOptions options_;
  bool silent_ = false;
  long long next_handle_ = 1;
  std::map<long long, Session> sessions_;
  std::map<long long, OpenMessage> messages_;
  std::map<int, std::string> last_texts_;  // code -> specific text of its last failure
  std::vector<HandOver> hand_overs_;       // every ENVOYER_MESSAGE, oldest first
};

/// Installs "SYSMAIL" on `host` (replacing an earlier one); the returned state
/// lets callers see what is still open.
std::shared_ptr<MailComponent> install_sysmail(Host& host, SysmailOptions options);

}  // namespace host
