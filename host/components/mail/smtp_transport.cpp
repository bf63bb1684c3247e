#include "host/components/mail/smtp_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "host/components/mail/spool_file.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail {
namespace {

void ensure_curl() {
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

struct CurlFree {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

// What the server said, reply by reply, with the command each reply answers.
// curl sends one command and waits for its reply, so pairing them is exact.
// Each stage keeps its own refusal, so a failure is named by the stage that failed.
struct Transcript {
  std::string command;       // last command sent (AUTH lines are never kept)
  std::string partial;       // reply lines received so far
  bool data_sent = false;    // message bytes have left
  long long data_bytes = 0;  // how many (with dot-stuffing, so at least the message's size once all left)
  int last_code = 0;         // code of the last complete reply
  std::string last_reply;    // text of the last complete reply
  std::string refused_recipient;  // first RCPT TO refused, and the reply
  std::string refused_reply;
  int sender_code = 0;            // MAIL FROM refusal
  std::string sender_reply;
  bool size_declared = false;     // MAIL FROM carried SIZE=
  std::string auth_reply;         // AUTH refusal
  int data_command_code = 0;      // DATA command refused (no 354)
  std::string data_command_reply;
  int final_code = 0;             // reply to the end of the data
  std::string final_reply;
  bool ehlo_done = false;         // an EHLO reply arrived (the latest one counts: STARTTLS repeats it)
  bool smtputf8_offered = false;  // that reply lists SMTPUTF8
  bool smtputf8_missing = false;  // stopped before MAIL FROM: an accented local part, no SMTPUTF8

  static bool starts_with(const std::string& up, const char* verb) { return up.rfind(verb, 0) == 0; }

  void on_command(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Anything but a plain command is AUTH or its credentials: never kept.
    const std::string up = host::text::upper(line.substr(0, std::min<std::size_t>(line.size(), 9)));
    const bool known = starts_with(up, "EHLO") || starts_with(up, "HELO") || starts_with(up, "MAIL FROM") ||
                       starts_with(up, "RCPT TO") || starts_with(up, "DATA") || starts_with(up, "QUIT") ||
                       starts_with(up, "STARTTLS") || starts_with(up, "RSET") || starts_with(up, "NOOP");
    command = known ? std::string(line) : "AUTH";
    if (starts_with(up, "EHLO")) {
      ehlo_done = false;
      smtputf8_offered = false;
    }
    if (starts_with(up, "MAIL FROM"))
      size_declared = host::text::upper(command).find(" SIZE=") != std::string::npos;
  }

  void on_reply_bytes(std::string_view bytes) {
    partial.append(bytes);
    std::size_t eol;
    while ((eol = partial.find('\n')) != std::string::npos) {
      std::string line = partial.substr(0, eol);
      partial.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      reply_lines.push_back(line);
      const bool last = line.size() < 4 || line[3] != '-';
      if (last) finish_reply();
    }
  }

  void finish_reply() {
    std::string text;
    bool utf8 = false;
    for (const auto& l : reply_lines) {
      if (!text.empty()) text += ' ';
      text += l;
      if (l.size() >= 4 && host::text::upper(std::string_view(l).substr(4)) == "SMTPUTF8") utf8 = true;
    }
    reply_lines.clear();
    const int code = text.size() >= 3 ? std::atoi(text.substr(0, 3).c_str()) : 0;
    last_code = code;
    last_reply = host::text::to_valid_utf8(text);
    const std::string up = host::text::upper(command.substr(0, std::min<std::size_t>(command.size(), 9)));
    if (starts_with(up, "EHLO") && code == 250) {
      ehlo_done = true;
      smtputf8_offered = utf8;
    }
    if (data_sent) {
      if (final_code == 0) {
        final_code = code;
        final_reply = last_reply;
      }
    } else if (code >= 400) {
      if (starts_with(up, "RCPT TO") && refused_recipient.empty()) {
        auto open = command.find('<'), close = command.rfind('>');
        refused_recipient = open != std::string::npos && close != std::string::npos && close > open
                                ? command.substr(open + 1, close - open - 1)
                                : command.substr(8);
        refused_reply = last_reply;
      } else if (starts_with(up, "MAIL FROM")) {
        sender_code = code;
        sender_reply = last_reply;
      } else if (starts_with(up, "DATA")) {
        data_command_code = code;
        data_command_reply = last_reply;
      } else if (command == "AUTH") {
        auth_reply = last_reply;
      }
    }
  }

  std::vector<std::string> reply_lines;
};

// The enhanced status after the reply code ("552 5.3.4 ..." gives "5.3.4"), or "".
std::string enhanced_status(const std::string& reply) {
  if (reply.size() < 9 || reply[3] != ' ') return {};
  const auto end = reply.find(' ', 4);
  const std::string status = reply.substr(4, end == std::string::npos ? std::string::npos : end - 4);
  const bool shaped = status.size() >= 5 && (status[0] == '4' || status[0] == '5') && status[1] == '.' &&
                      status.find_first_not_of("0123456789.") == std::string::npos;
  return shaped ? status : std::string();
}

// A refusal for size: 552 (its historical meaning) unless its enhanced status says another
// thing (5.2.2 is a full mailbox), or any refusal whose status is "message too big".
bool says_too_big(int code, const std::string& reply) {
  const std::string status = enhanced_status(reply);
  if (status.size() >= 5 && (status.substr(1) == ".3.4" || status.substr(1) == ".2.3")) return true;
  return code == 552 && status.empty();
}

int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transcript*>(user);
  const std::string_view bytes(data, size);
  switch (type) {
    case CURLINFO_HEADER_OUT: t->on_command(bytes); break;
    case CURLINFO_HEADER_IN: t->on_reply_bytes(bytes); break;
    case CURLINFO_DATA_OUT:
      t->data_sent = true;
      t->data_bytes += static_cast<long long>(size);
      break;
    default: break;
  }
  return 0;
}

// Called once the server has greeted us, answered EHLO, and STARTTLS and AUTH are done,
// before MAIL FROM: the last moment to stop without having sent any address.
struct BeforeMail {
  Transcript* transcript;
  bool needs_smtputf8;  // an address has an accented local part
};

int on_prereq(void* user, char*, char*, int, int) {
  auto* b = static_cast<BeforeMail*>(user);
  if (b->needs_smtputf8 && !b->transcript->smtputf8_offered) {
    b->transcript->smtputf8_missing = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  const int fd = *static_cast<int*>(user);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size * count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

std::string with_reply(std::string text, const std::string& reply) {
  if (!reply.empty()) text += " Réponse du serveur : « " + reply + " ».";
  return text;
}

std::string url_host(const std::string& server) {
  in6_addr v6{};
  if (server.find(':') != std::string::npos && inet_pton(AF_INET6, server.c_str(), &v6) == 1) return "[" + server + "]";
  return server;
}

Result too_big(const std::string& reply) {
  return failure(message_too_big, with_reply(error_text(message_too_big), reply));
}

// `size`: bytes of the message. Only once all of it has left can the server have taken it.
Result classify(CURLcode rc, const Transcript& t, const SmtpSettings& s, long long size, const char* curl_error) {
  const std::string server = host::text::to_valid_utf8(s.server) + ":" + std::to_string(s.port);
  const std::string detail = curl_error && *curl_error ? std::string(curl_error) : curl_easy_strerror(rc);
  // Stages in the order of the conversation: the first refusal is the one that counts.
  if (t.sender_code != 0) {
    // The size declared with MAIL FROM (SIZE=) is refused there, before any data.
    if (says_too_big(t.sender_code, t.sender_reply)) return too_big(t.sender_reply);
    return failure(sender_refused, with_reply("Adresse d'expéditeur refusée par le serveur SMTP.", t.sender_reply));
  }
  if (!t.refused_recipient.empty())
    return failure(recipient_refused,
                   with_reply("Destinataire refusé par le serveur SMTP : « " + t.refused_recipient +
                                  " ». Le message n'a été envoyé à personne.",
                              t.refused_reply));
  const int refusal = t.data_command_code != 0 ? t.data_command_code : (t.data_sent ? t.final_code : 0);
  const std::string& refusal_reply = t.data_command_code != 0 ? t.data_command_reply : t.final_reply;
  if (refusal >= 400 && says_too_big(refusal, refusal_reply)) return too_big(refusal_reply);
  if (refusal >= 400 && refusal < 500)
    return failure(message_deferred,
                   with_reply("Message refusé temporairement par le serveur SMTP ; réessayez plus tard.", refusal_reply));
  if (refusal >= 500) return failure(message_rejected, with_reply("Message refusé par le serveur SMTP.", refusal_reply));
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return failure(unknown_host, "Serveur SMTP introuvable : « " + host::text::to_valid_utf8(s.server) + " ».");
    case CURLE_COULDNT_CONNECT:
      return failure(connection_refused, "Connexion impossible au serveur SMTP " + server + " (" + detail + ").");
    case CURLE_OPERATION_TIMEDOUT:
      // The whole message left and no answer came: it may have been taken, like a cut link.
      if (t.data_sent && t.data_bytes >= size)
        return failure(connection_lost_after_data,
                       "Le serveur SMTP " + server +
                           " n'a pas confirmé le message à temps : le message n'a peut-être pas été envoyé.");
      return failure(timeout, "Le serveur SMTP " + server + " ne répond pas (délai dépassé).");
    case CURLE_PEER_FAILED_VERIFICATION:
      return failure(certificate_untrusted,
                     "Le certificat du serveur SMTP " + server + " n'est pas reconnu (" + detail + ").");
    case CURLE_SSL_CACERT_BADFILE:
      return failure(certificate_untrusted, "Fichier de certificats illisible : « " +
                                                host::text::to_valid_utf8(s.ca_file) + " » (" + detail + ").");
    case CURLE_USE_SSL_FAILED:
      return failure(tls_failed, with_reply("Le serveur SMTP " + server + " ne propose pas de connexion chiffrée (STARTTLS).",
                                            t.last_reply));
    case CURLE_SSL_CONNECT_ERROR:
      return failure(tls_failed, "La connexion chiffrée avec le serveur SMTP " + server + " a échoué (" + detail + ").");
    case CURLE_LOGIN_DENIED:
      return failure(authentication_refused,
                     with_reply("Compte ou mot de passe refusé par le serveur SMTP " + server + ".", t.auth_reply));
    default: break;
  }
  // Cut in the middle of the message: without its end the server cannot have taken it.
  if (t.data_sent && t.final_code == 0 && t.data_bytes >= size)
    return failure(connection_lost_after_data,
                   "Connexion perdue avant la confirmation du serveur SMTP " + server +
                       " : le message n'a peut-être pas été envoyé (" + detail + ").");
  if (rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING ||
      (rc == CURLE_WEIRD_SERVER_REPLY && t.last_code == 0) || (t.data_sent && t.final_code == 0))
    return failure(connection_lost,
                   "Connexion au serveur SMTP " + server + " perdue : message non envoyé (" + detail + ").");
  return failure(smtp_failed, with_reply("Échec de l'envoi SMTP (" + detail + ").", t.last_reply));
}

}  // namespace

std::optional<Security> parse_security(std::string_view text) {
  const std::string t = host::text::lower(text);
  if (t.empty() || t == "auto") return Security::automatic;
  if (t == "none") return Security::none;
  if (t == "starttls") return Security::starttls;
  if (t == "tls") return Security::tls;
  return std::nullopt;
}

bool is_loopback_server(std::string_view server) {
  std::string s(server);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  if (host::text::lower(s) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Result send_smtp(const SmtpSettings& s, Message& message, SentBytes* sent) {
  if (s.server.empty() || s.server.find_first_of(std::string_view("/?#@ \r\n\0", 8)) != std::string::npos)
    return failure(invalid_settings, "Nom de serveur SMTP invalide : « " + host::text::to_valid_utf8(s.server) + " ».");
  if (s.port < 1 || s.port > 65535)
    return failure(invalid_settings, "Port SMTP invalide : " + std::to_string(s.port) + ".");
  if (s.account.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
      s.password.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
      s.bearer.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return failure(invalid_settings, "Compte ou mot de passe SMTP invalide (retour à la ligne).");
  if (message.sender().empty()) return failure(no_sender, "Aucune adresse d'expéditeur.");
  if (message.recipients().empty()) return failure(no_recipient, "Aucun destinataire.");

  const bool loopback = is_loopback_server(s.server);
  const bool implicit_tls = s.security == Security::tls || (s.security == Security::automatic && s.port == 465);
  const bool credentials = !s.account.empty();
  long use_ssl = CURLUSESSL_NONE;
  if (s.security == Security::starttls) use_ssl = CURLUSESSL_ALL;
  if (s.security == Security::automatic && !implicit_tls)
    use_ssl = credentials && !loopback ? CURLUSESSL_ALL : CURLUSESSL_TRY;
  // Refused before any connection: the password must not leave in clear text.
  if (credentials && s.security == Security::none && !loopback)
    return failure(password_unencrypted,
                   "Envoi refusé : le mot de passe circulerait en clair vers le serveur SMTP « " +
                       host::text::to_valid_utf8(s.server) + " ». Choisissez une connexion chiffrée (TLS ou STARTTLS).");

  detail::SpoolFile spool;
  if (Result r = spool.write(message, LineEnding::crlf); !r.succeeded()) return r;

  ensure_curl();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return failure(smtp_failed, "Échec de l'envoi SMTP (initialisation).");
  CURL* c = curl.get();
  const std::string url =
      std::string(implicit_tls ? "smtps://" : "smtp://") + url_host(s.server) + ":" + std::to_string(s.port);
  std::string from = "<" + message.sender() + ">";
  std::unique_ptr<curl_slist, CurlFree> rcpt;
  for (const auto& r : message.recipients()) {
    curl_slist* next = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
    if (!next) return failure(smtp_failed, "Échec de l'envoi SMTP (mémoire).");
    (void)rcpt.release();
    rcpt.reset(next);
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transcript transcript;
  // Domains are already in their ASCII form: anything else left is in a local part.
  std::string accented = host::text::is_ascii(message.sender()) ? std::string() : message.sender();
  for (const auto& r : message.recipients())
    if (accented.empty() && !host::text::is_ascii(r)) accented = r;
  BeforeMail before_mail{&transcript, !accented.empty()};
  int fd = spool.fd();

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USE_SSL, use_ssl);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.ca_file.c_str());
  if (credentials) {
    curl_easy_setopt(c, CURLOPT_USERNAME, s.account.c_str());
    if (!s.bearer.empty()) {
      // Only XOAUTH2: the servers that take a token offer it beside mechanisms it would not suit.
      curl_easy_setopt(c, CURLOPT_XOAUTH2_BEARER, s.bearer.c_str());
      curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
    } else {
      curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
    }
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.response_timeout.count()));
  // A stalled upload (server stops reading) would escape the reply timeout.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.response_timeout.count()));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  // Left off on purpose: a dropped recipient must fail the message, never vanish.
  // (curl 7.88 spells the option with three L.)
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 0L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
  curl_easy_setopt(c, CURLOPT_READDATA, &fd);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(spool.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transcript);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds the transcript; nothing is printed
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_prereq);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &before_mail);

  const CURLcode rc = curl_easy_perform(c);
  // Kept whatever the answer: the journal gives the size of what was offered to the server.
  if (sent) sent->keep(::dup(spool.fd()), static_cast<long long>(spool.size()));
  if (rc == CURLE_OK) return {};
  if (transcript.smtputf8_missing)
    return failure(smtputf8_unsupported,
                   "Le serveur SMTP " + host::text::to_valid_utf8(s.server) + ":" + std::to_string(s.port) +
                       " n'accepte pas les adresses accentuées (SMTPUTF8) : « " + accented +
                       " ». Message non envoyé.");
  return classify(rc, transcript, s, static_cast<long long>(spool.size()), error_buffer);
}

}  // namespace vnt::mail
