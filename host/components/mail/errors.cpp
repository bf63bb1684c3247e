/*
 * Holds the table of mail error codes, each with the stage where it arises and its generic French
 * text, plus two helpers built on it. error_text looks a code up in the table. failure packs a
 * code and a specific text into a Result. The table is a function-local static, built once on the
 * first call and shared by every later caller. Because codes are stable numbers handed to
 * programs, a row's code and meaning must not change, and each code from 1 upward has exactly one
 * row.
 */
#include "host/components/mail/errors.h"

namespace vnt::mail {

const std::vector<ErrorInfo>& error_table() {
  // One table for the program, `vntemail --help` and the README: a code never changes meaning.
  static const std::vector<ErrorInfo> table{
      {unknown_kind, "adresses du message", "Type d'adresse inconnu (From, To, Cc ou Bcc attendu)."},
      {invalid_address, "adresses du message", "Adresse électronique invalide."},
      {attachment_unreadable, "pièces jointes", "Pièce jointe introuvable ou illisible."},
      {body_file_unreadable, "texte du message", "Fichier du message introuvable ou illisible."},
      {no_sender, "adresses du message", "Aucune adresse d'expéditeur."},
      {no_recipient, "adresses du message", "Aucun destinataire."},
      {password_unencrypted, "avant la connexion",
       "Envoi refusé : le mot de passe circulerait en clair vers le serveur SMTP. Choisissez une connexion chiffrée "
       "(TLS ou STARTTLS)."},
      {unknown_host, "connexion", "Serveur SMTP introuvable."},
      {connection_refused, "connexion", "Connexion au serveur SMTP impossible."},
      {timeout, "connexion ou réponse", "Le serveur SMTP ne répond pas (délai dépassé)."},
      {certificate_untrusted, "chiffrement (TLS)", "Le certificat du serveur SMTP n'est pas reconnu."},
      {tls_failed, "chiffrement (TLS, STARTTLS)", "La connexion chiffrée avec le serveur SMTP a échoué."},
      {authentication_refused, "authentification (AUTH)", "Compte ou mot de passe SMTP refusé."},
      {sender_refused, "expéditeur (MAIL FROM)", "Adresse d'expéditeur refusée par le serveur SMTP."},
      {recipient_refused, "destinataire (RCPT TO)", "Destinataire refusé par le serveur SMTP : message non envoyé."},
      {message_deferred, "message (DATA), refus temporaire 4xx",
       "Message refusé temporairement par le serveur SMTP ; réessayez plus tard."},
      {message_rejected, "message (DATA), contenu refusé 5xx", "Message refusé par le serveur SMTP."},
      {connection_lost_after_data, "message (DATA), sans confirmation après l'envoi",
       "Connexion perdue avant la confirmation du serveur SMTP : le message n'a peut-être pas été envoyé."},
      {connection_lost, "connexion coupée avant la fin du message", "Connexion au serveur SMTP perdue : message non envoyé."},
      {smtp_failed, "autre erreur SMTP", "Échec de l'envoi SMTP."},
      {write_failed, "écriture du message", "Écriture du message impossible."},
      {sendmail_missing, "sendmail", "Aucun programme d'envoi (sendmail) n'est installé."},
      {sendmail_failed, "sendmail", "Le programme d'envoi (sendmail) a échoué."},
      {invalid_settings, "paramètres", "Paramètres SMTP invalides."},
      {unknown_handle, "session", "Session ou message inconnu."},
      {desktop_open_failed, "logiciel de messagerie", "Le logiciel de messagerie n'a pas pu ouvrir le message."},
      {message_too_big, "message (taille), 552",
       "Message trop volumineux pour le serveur SMTP : réduisez ou retirez des pièces jointes."},
      {smtputf8_unsupported, "adresses, avant l'envoi",
       "Le serveur SMTP n'accepte pas les adresses accentuées (SMTPUTF8) : message non envoyé."},
      {signin_required, "authentification OAuth2",
       "Connexion au compte de messagerie expirée ou révoquée : reconnectez-vous (vntemail settings --oauth2)."},
      {signin_unreachable, "authentification OAuth2",
       "Serveur de connexion (OAuth2) injoignable : message non envoyé."},
      {sent_copy_failed, "copie dans « Envoyés » (IMAP)",
       "Message envoyé, mais sa copie dans le dossier « Envoyés » a échoué."},
  };
  // The same static vector is returned on every call, so callers may keep the reference for the
  // life of the program.
  return table;
}

std::string error_text(int code) {
  // Code 0 (ok) has no row in the table, so it is handled before the search. It gives an empty
  // text, matching the empty text of a successful Result.
  if (code == ok) return "";
  // This is a linear search over the 31 rows, and the first row with a matching code wins. A
  // duplicated code would therefore hide the later row's text.
  for (const ErrorInfo& e : error_table())
    if (e.code == code) return e.text;
  // Codes without a row, such as a negative number or 32, get this fixed text rather than an empty
  // one. This way a failure is never shown without words.
  return "Erreur de messagerie inconnue.";
}

Result failure(ErrorCode code, std::string text) {
  // The code is stored as given, and succeeded() looks only at the code. The specific text is what
  // the caller shows; error_text(code) remains available as the generic fallback.
  return Result{code, std::move(text)};
}

}  // namespace vnt::mail
