#include "host/components/mail/errors.h"

namespace vnt::mail {

std::string error_text(int code) {
  switch (code) {
    case ok: return "";
    case unknown_kind: return "Type d'adresse inconnu (From, To, Cc ou Bcc attendu).";
    case invalid_address: return "Adresse électronique invalide.";
    case attachment_unreadable: return "Pièce jointe introuvable ou illisible.";
    case body_file_unreadable: return "Fichier du message introuvable ou illisible.";
    case no_sender: return "Aucune adresse d'expéditeur.";
    case no_recipient: return "Aucun destinataire.";
    case password_unencrypted:
      return "Envoi refusé : le mot de passe circulerait en clair vers le serveur SMTP. Choisissez une connexion chiffrée (TLS ou STARTTLS).";
    case unknown_host: return "Serveur SMTP introuvable.";
    case connection_refused: return "Connexion au serveur SMTP impossible.";
    case timeout: return "Le serveur SMTP ne répond pas (délai dépassé).";
    case certificate_untrusted: return "Le certificat du serveur SMTP n'est pas reconnu.";
    case tls_failed: return "La connexion chiffrée avec le serveur SMTP a échoué.";
    case authentication_refused: return "Compte ou mot de passe SMTP refusé.";
    case sender_refused: return "Adresse d'expéditeur refusée par le serveur SMTP.";
    case recipient_refused: return "Destinataire refusé par le serveur SMTP : message non envoyé.";
    case message_deferred: return "Message refusé temporairement par le serveur SMTP ; réessayez plus tard.";
    case message_rejected: return "Message refusé par le serveur SMTP.";
    case connection_lost_after_data:
      return "Connexion perdue avant la confirmation du serveur SMTP : le message n'a peut-être pas été envoyé.";
    case connection_lost: return "Connexion au serveur SMTP perdue : message non envoyé.";
    case smtp_failed: return "Échec de l'envoi SMTP.";
    case write_failed: return "Écriture du message impossible.";
    case sendmail_missing: return "Aucun programme d'envoi (sendmail) n'est installé.";
    case sendmail_failed: return "Le programme d'envoi (sendmail) a échoué.";
    case invalid_settings: return "Paramètres SMTP invalides.";
    case unknown_handle: return "Session ou message inconnu.";
    case desktop_open_failed: return "Le logiciel de messagerie n'a pas pu ouvrir le message.";
    default: return "Erreur de messagerie inconnue.";
  }
}

Result failure(ErrorCode code, std::string text) {
  return Result{code, std::move(text)};
}

}  // namespace vnt::mail
