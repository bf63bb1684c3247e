// Component "SYSMAIL": ENVOYER_MESSAGE, by SMTP or through the user's own mail
// software, and the journal record of every hand-over, kept even when the journal
// cannot be written at that moment.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/components/mail/desktop_transport.h"
#include "host/components/mail/imap_copy.h"
#include "host/components/mail/interruption.h"
#include "host/components/mail/secret_mask.h"
#include "host/components/mail/smtp_transport.h"
#include "host/components/mail_journal.h"
#include "host/components/sysmail.h"
#include "host/runtime/files.h"
#include "host/runtime/host.h"

namespace fs = std::filesystem;

namespace host {

using vnt::mail::failure;
using vnt::mail::Result;

namespace {

// Drafts stay in the data folder: the mail program reads the file after we return.
Result draft_path(const Host& host, long long handle, std::string& out) {
  const fs::path folder = host.options().data_dir.empty() ? fs::temp_directory_path() / "vntemail-brouillons"
                                                          : fs::path(host.options().data_dir) / "brouillons";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure(vnt::mail::write_failed, "Dossier des brouillons impossible à créer : « " + folder.string() + " ».");
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  out = (folder / ("message-" + std::string(stamp) + "-" + std::to_string(::getpid()) + "-" + std::to_string(handle) +
                   ".eml"))
            .string();
  return {};
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : "; ") + i;
  return out;
}

// What a test's fault plan makes a hand-over return: a server that cannot be reached, so
// that nothing left.
Result injected_fault() {
  return failure(vnt::mail::connection_refused, "Connexion au serveur impossible (panne simulée).");
}

}  // namespace

Result MailComponent::hand_over(Session& session, OpenMessage& m, std::string& route, std::string& server,
                                vnt::mail::SentBytes& sent, SignIn& sign_in) {
  if (!uses_desktop_route(session.settings)) {
    route = "SMTP";
    vnt::mail::SmtpSettings smtp;
    if (Result r = smtp_settings_of(session.settings, smtp); !r.succeeded()) return r;
    server = smtp.server + ":" + std::to_string(smtp.port);
    smtp.connect_timeout = options_.connect_timeout;
    smtp.response_timeout = options_.response_timeout;
    if (host_.faults().should_fail(FaultSite::MailSend)) return injected_fault();
    if (!session.settings.oauth2) {
      if (Result r = password_of(session.settings, smtp.password); !r.succeeded()) return r;
      sign_in.password = smtp.password;
      return vnt::mail::send_smtp(smtp, m.message, &sent);
    }
    // A stored token the server refuses (revoked early, clocks apart) is renewed once; nothing
    // was sent before the refusal, so sending again cannot duplicate the message.
    const std::string stored = session.settings.secrets.access_token;
    if (Result r = access_token_of(host_, session.settings, false, smtp.bearer); !r.succeeded()) return r;
    const bool was_stored = !stored.empty() && smtp.bearer == stored;
    sign_in.bearer = smtp.bearer;
    Result r = vnt::mail::send_smtp(smtp, m.message, &sent);
    if (r.code != vnt::mail::authentication_refused || !was_stored) return r;
    if (Result renewed = access_token_of(host_, session.settings, true, smtp.bearer); !renewed.succeeded())
      return renewed;
    sign_in.bearer = smtp.bearer;
    return vnt::mail::send_smtp(smtp, m.message, &sent);
  }
  if (!session.edit_first) {
    route = "SENDMAIL";
    if (host_.faults().should_fail(FaultSite::MailSend)) return injected_fault();
    return vnt::mail::send_with_sendmail(m.message);
  }
  route = "BROUILLON";
  std::string path;
  if (Result r = draft_path(host_, next_handle_++, path); !r.succeeded()) return r;
  if (Result r = vnt::mail::write_draft(m.message, path); !r.succeeded()) return r;
  const std::string opener = desktop_opener();
  const int status = run_program_and_wait(opener, {path});
  if (status != 0)
    return failure(vnt::mail::desktop_open_failed,
                   "Le logiciel de messagerie n'a pas pu ouvrir le message « " + path + " » (" + opener +
                       (status < 0 ? " introuvable" : ", code " + std::to_string(status)) + ").");
  return {};
}

int MailComponent::envoyer_message(ComponentCall& call) {
  Session* session = session_of(call, 0);
  if (!session) return unknown("ENVOYER_MESSAGE", "Session", call, 0);
  OpenMessage* m = message_of(call, 1);
  if (!m) return unknown("ENVOYER_MESSAGE", "Message", call, 1);
  // Records still waiting for the journal go in first, so that it stays in sending order.
  (void)add_spooled_entries(host_);
  std::string route, server;
  vnt::mail::SentBytes sent;
  SignIn sign_in;
  Result result = hand_over(*session, *m, route, server, sent, sign_in);
  // The link was cut after the whole message went: it may have arrived, and the user (now, or
  // later in the journal) must know that before sending it again.
  if (state_of_code(result.code) == SendState::Uncertain)
    result.text = (result.text.empty() ? vnt::mail::error_text(result.code) : result.text) + " " + kUncertainText;

  HandOver done;
  JournalEntry& entry = done.entry;
  entry.route = route;
  entry.server = server;
  entry.sender = m->message.sender();
  entry.recipients = joined(m->message.recipients());
  entry.to = joined(m->message.recipients_of("To"));
  entry.cc = joined(m->message.recipients_of("Cc"));
  entry.bcc = joined(m->message.recipients_of("Bcc"));
  entry.subject = m->subject;
  entry.attachments = m->attachments;
  // What the server received: the bytes the transport kept, headers added at send time included.
  entry.size = sent.kept() ? sent.size() : m->message.written_size();
  entry.message_id = m->message.message_id();
  // The document a send dialog carries, so that its mails can be found in the journal later.
  entry.component = host_.running_variable("PNOMCOMPOSANT").value_or("");
  entry.document = host_.running_variable("PIDENT_EDITION").value_or("");
  entry.code = result.code;
  entry.state = state_of_code(result.code);
  entry.text = result.succeeded() ? std::string() : (result.text.empty() ? vnt::mail::error_text(result.code) : result.text);
  const vnt::mail::SentSecrets secrets{
      session->settings.account, {session->settings.password, sign_in.password}, {sign_in.bearer}};
  entry.text = vnt::mail::masked(entry.text, secrets);
  result.text = vnt::mail::masked(result.text, secrets);
  // The message left (or not) whatever becomes of its record: the outcome is the route's,
  // and a record the journal refuses waits in a spool file for the next run. It is written
  // before the copy to "Sent", which can hang or be interrupted: a record that says the copy
  // is not confirmed stays true whatever stops the program during it.
  const bool copy = result.succeeded() && route == "SMTP" && session->settings.copy_sent;
  if (copy) {
    entry.copy = "ECHEC";
    entry.copy_text = "Copie dans le dossier « Envoyés » non confirmée : le programme s'est arrêté pendant la copie.";
  }
  done.journal = record_hand_over(host_, entry);
  // Shown even when silent: the screen is the only place left where this record exists.
  if (done.journal.where == JournalWrite::Lost) host_.dialogs().message("Journal des envois", done.journal.unkept, 0);
  // The copy follows and never changes the send's outcome: its own is kept beside it.
  if (copy) {
    copy_to_sent(*session, *m, sent, sign_in, entry);
    (void)record_copy_outcome(host_, done.journal, entry);
  }
  hand_overs_.push_back(std::move(done));

  if (!result.succeeded()) return fail("ENVOYER_MESSAGE", result, session->settings.password);
  return 0;
}

void MailComponent::copy_to_sent(Session& session, OpenMessage& m, const vnt::mail::SentBytes& sent,
                                 const SignIn& sign_in, JournalEntry& entry) {
  auto imap = vnt::mail::parse_imap_address(session.settings.imap);
  Result r;
  std::string folder;
  if (!imap) {
    r = failure(vnt::mail::sent_copy_failed,
                "Copie dans le dossier « Envoyés » impossible : serveur IMAP invalide « " + session.settings.imap + " ».");
  } else {
    imap->account = session.settings.account;
    imap->password = sign_in.password;
    imap->bearer = sign_in.bearer;
    imap->ca_file = session.settings.ca_file;
    imap->connect_timeout = options_.connect_timeout;
    imap->response_timeout = options_.response_timeout;
    imap->total_timeout = options_.copy_timeout;
    // The copy keeps the Bcc line that the wire left out, so the sender still sees who got it.
    const std::string bcc = joined(m.message.recipients_of("Bcc"));
    std::string bcc_line;
    if (!bcc.empty()) {
      bcc_line = "Bcc: ";
      for (char c : bcc) bcc_line += c == ';' ? ',' : c;
      bcc_line += "\r\n";
    }
    if (host_.faults().should_fail(FaultSite::MailCopy)) {
      r = failure(vnt::mail::sent_copy_failed, "Copie dans le dossier « Envoyés » impossible (panne simulée).");
    } else {
      // Ctrl+C stops the copy only: the dialog still ends as after any sent message.
      vnt::mail::InterruptWatch interruption;
      imap->stop = [&interruption] { return interruption.interrupted(); };
      host_.dialogs().progress("Copie dans le dossier « Envoyés » en cours (serveur IMAP " + imap->server + ":" +
                               std::to_string(imap->port) + ", " + std::to_string(imap->total_timeout.count()) +
                               " s au plus)...");
      r = vnt::mail::copy_to_sent(*imap, sent, bcc_line, folder);
      imap->stop = nullptr;
      host_.dialogs().progress("");
    }
  }
  if (r.succeeded()) {
    entry.copy = "COPIE";
    entry.copy_text = folder;
    return;
  }
  r.text = vnt::mail::masked(
      r.text, {session.settings.account, {session.settings.password, sign_in.password}, {sign_in.bearer}});
  entry.copy = "ECHEC";
  entry.copy_text = r.text;
  host_.log("erreur", r.text, "SYSMAIL ENVOYER_MESSAGE : copie dans Envoyés");
  if (!silent_) host_.dialogs().message("Messagerie", r.text, 0);
}

}  // namespace host
