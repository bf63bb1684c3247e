// What the two send dialogs (sales and purchasing, training) do alike: the texts of
// their questions, an address added to a list, and the end of a dispatch.
#pragma once

#include <string_view>

#include "host_runtime.h"

namespace envoi {

/// Question asked before a dispatch.
inline constexpr std::string_view kConfirmerEnvoi =
    "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?";
/// Abandon with the PDF kept (filed).
inline constexpr std::string_view kConfirmerSauvegarde =
    "Vous avez choisi de sauver votre fichier pdf mais de ne pas l'envoyer.@Confirmez-vous l'opération ?";
/// Abandon with the PDF deleted.
inline constexpr std::string_view kConfirmerAbandon =
    "Vous avez choisi d'abandonner l'envoi du mail. Le fichier pdf sera supprimé.@Confirmez-vous l'opération ?";
/// A dispatch through the desktop mail program that failed.
inline constexpr std::string_view kEchecMapi =
    "Nous n'avons pas réussi à envoyer le mail avec votre logiciel de messagerie. Ce logiciel de messagerie "
    "est-il compatible MAPI?@@Si ce n'est pas le cas, vous devez sélectionner l'option envoi SMTP";

/// Filing refused by the document store; the PDF's path follows.
inline constexpr std::string_view kPdfNonClasse =
    "Le fichier pdf n'a pas pu être classé dans la gestion documentaire. Il a été conservé ici :@";

/// Asks for a file to attach and adds it to the names shown (`noms`, CR LF between them) and
/// the paths given to dispatch (`chemins`, "|" between them); a path holding "|" is refused
/// with a message. Nothing changes when the user cancels.
void joindreFichier(Automate& dialogue, Chaine& noms, Chaine& chemins);

/// Back to the document's PDF alone (`nom`, `chemin`) in both attachment lists.
void reinitialiserJoints(Automate& dialogue, Chaine& noms, Chaine& chemins, const Chaine& nom, const Chaine& chemin);

/// Opens the PDF `chemin` with the desktop; says so when no program opens it (`nom` shown).
void consulterPdf(Automate& dialogue, const Chaine& chemin, const Chaine& nom);

/// Adds `email` to `liste` (";" between addresses), or makes it the whole list when
/// `remplacer` is 1; a list left as " <>" becomes empty. Never fails.
void ajouterEmail(Chaine& liste, long remplacer, const Chaine& email);

/// Shows the controls of the route `via`: the SMTP group for SMTP (2), the "modify before
/// sending" box for the desktop mail program (1). Never fails.
void afficherVoie(Automate& dialogue, long via);

/// Redisplays the three address lists (To, Cc, Bcc). Never fails.
void afficherListes(Automate& dialogue);

/// Asks the confirmation of a dispatch; true for "Oui".
bool confirmerEnvoi(Automate& dialogue);

/// The French text of a failed dispatch: the desktop mail program's text for route 1,
/// the mail component's text of `code` otherwise.
Chaine texteEchec(Automate& dialogue, long via, Entier& code);

/// Asks whether to retry a failed dispatch (default) or give up, showing `erreur` and the PDF's
/// path; true to retry.
bool relancerEnvoi(Automate& dialogue, const Chaine& erreur, const Chaine& cheminPdf);

/// Checks the SMTP settings before a dispatch by route `via`; when the server or the sender is
/// missing, says which and offers to edit the settings ("VNTPARAM" "PARAMETRER_SMTP"). 0 when the
/// dispatch may go on; 1 otherwise (edited or not), with `modifies` true when the settings were
/// edited so that the caller reads them again.
int verifierParametres(Automate& dialogue, long via, const Chaine& serveur, const Chaine& expediteur,
                       bool& modifies);

}  // namespace envoi
