// The "Réglages" page: the current user's mail settings as a form, saved with the checks of
// `vntemail settings`. The password is write-only: the form never carries it back, a typed
// one goes to the user's secrets file, an empty field keeps the one recorded. OAuth2 tokens
// are never shown, only whether the sign-in holds.
#include <string>
#include <string_view>

#include "host/components/mail/password_command.h"
#include "host/components/mail_settings.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"
#include "host/web/pages.h"
#include "host/web/renderer.h"

namespace host::web {

namespace {

constexpr const char* kPath = "/reglages";

bool checked(const Request& request, const std::string& name) { return !request.field(name).empty(); }

// The company's name, which every SMTP message carries as the sender's name ("" when unknown).
// Read from the table itself: the interface record may belong to a dialog that is open.
std::string company_name(Host& host) {
  auto cursor = host.data().table("GESCOM", "VNTSTE").select();
  if (!cursor) return {};
  auto first = cursor->first();
  std::string name = first && first.value() ? cursor->record().get("RSOC") : std::string();
  cursor->close();
  return name;
}

std::string text_input(const std::string& name, const std::string& label, const std::string& value,
                       const std::string& hint = {}) {
  return "<p><label for=\"r-" + name + "\">" + escape_html(label) + "</label><input type=\"text\" id=\"r-" + name +
         "\" name=\"" + name + "\" value=\"" + escape_html(value) + "\">" +
         (hint.empty() ? "" : " <small>" + escape_html(hint) + "</small>") + "</p>";
}

std::string checkbox(const std::string& name, const std::string& label, bool on) {
  return "<p><input type=\"checkbox\" id=\"r-" + name + "\" name=\"" + name + "\" value=\"1\"" +
         (on ? " checked" : "") + "><label for=\"r-" + name + "\">" + escape_html(label) + "</label></p>";
}

// A list of choices; a stored value the list does not know is kept as a choice of its own.
std::string select(const std::string& name, const std::string& label,
                   std::initializer_list<std::pair<const char*, const char*>> choices, const std::string& value) {
  std::string out = "<p><label for=\"r-" + name + "\">" + escape_html(label) + "</label><select id=\"r-" + name +
                    "\" name=\"" + name + "\">";
  bool known = false;
  for (const auto& [v, l] : choices) {
    known = known || value == v;
    out += "<option value=\"" + escape_html(v) + "\"" + (value == v ? " selected" : "") + ">" + escape_html(l) +
           "</option>";
  }
  if (!known) out += "<option value=\"" + escape_html(value) + "\" selected>" + escape_html(value) + "</option>";
  return out + "</select></p>";
}

std::string paragraph(const std::string& label, const std::string& text) {
  return "<p><span class=\"label\">" + escape_html(label) + "</span> " + escape_html(text) + "</p>";
}

// How the account signs in, without a password or a token.
std::string sign_in_state(const MailSettings& s) {
  if (!s.oauth2) return paragraph("Connexion :", "mot de passe");
  const bool connected = oauth2_state(s) == "connecté";
  const std::string state =
      connected ? "connecté" : oauth2_state(s) + " : reconnectez-vous (vntemail settings --oauth2 " + s.provider.name + ")";
  return "<p data-oauth2=\"" + std::string(connected ? "connecté" : "reconnectez-vous") +
         "\"><span class=\"label\">Connexion :</span> OAuth2 (" + escape_html(s.provider.name) + "), " +
         escape_html(state) + "</p>";
}

std::string settings_body(Host& host) {
  const MailSettings s = read_mail_settings(host);
  const std::string company = company_name(host);
  std::string out = "<h2>Réglages de messagerie</h2>";
  out += paragraph("Utilisateur :", host.user());
  if (!s.found) out += "<p class=\"empty\">Aucun réglage de messagerie enregistré pour cet utilisateur.</p>";
  out += "<form method=\"post\" action=\"" + std::string(kPath) + "\" class=\"settings\" autocomplete=\"off\">";

  out += "<fieldset><legend>Expéditeur</legend>";
  out += paragraph("Nom affiché :", company.empty() ? "—" : company + " (raison sociale de la société)");
  out += text_input("expediteur", "Adresse de l'expéditeur", s.sender);
  out += "</fieldset>";

  out += "<fieldset><legend>Envoi</legend>";
  out += select("voie", "Voie d'envoi", {{"SMTP", "Serveur SMTP"}, {"MAPI", "Logiciel de messagerie"}},
                s.route.empty() ? "SMTP" : text::upper(s.route));
  out += text_input("serveur", "Serveur SMTP", s.server, "nom ou adresse IP");
  out += text_input("port", "Port", s.port, "25, 587, 465… ; vide : 465 en TLS, 25 sinon");
  out += select("securite", "Sécurité",
                {{"auto", "Automatique"}, {"starttls", "STARTTLS"}, {"tls", "TLS direct"}, {"none", "Aucune"}},
                s.security.empty() ? "auto" : s.security);
  out += text_input("compte", "Compte", s.account, "vide : sans authentification");
  // Write-only: the recorded password is never sent back to the page.
  out += "<p><label for=\"r-mot_de_passe\">Mot de passe</label><input type=\"password\" id=\"r-mot_de_passe\" "
         "name=\"mot_de_passe\" value=\"\" autocomplete=\"new-password\"> <small>" +
         std::string(!s.password.empty()                       ? "enregistré ; vide : inchangé"
                     : forgotten_password_text(s).empty() ? "aucun enregistré"
                                                          : forgotten_password_text(s)) +
         "</small></p>";
  if (!s.password.empty()) out += checkbox("effacer_mot_de_passe", "Effacer le mot de passe enregistré", false);
  if (!s.password_command.empty()) {
    const auto words = vnt::mail::split_command_line(s.password_command);
    out += paragraph("Mot de passe donné par la commande :", words && !words->empty() ? words->front() : "?");
  }
  out += sign_in_state(s);
  if (!s.ca_file.empty()) out += paragraph("Autorité de certification :", s.ca_file);
  out += "</fieldset>";

  out += "<fieldset><legend>Options par défaut</legend>";
  out += checkbox("accuse", "Demander un accusé de réception", s.receipt == "1");
  out += checkbox("confirmation", "Demander une confirmation de lecture", s.confirmation == "1");
  out += select("priorite", "Priorité",
                {{"1", "1 (la plus haute)"}, {"2", "2"}, {"3", "3 (normale)"}, {"4", "4"}, {"5", "5 (la plus basse)"}},
                s.priority.empty() ? "3" : s.priority);
  out += "</fieldset>";

  out += "<fieldset><legend>Copie dans « Envoyés »</legend>";
  out += checkbox("copie_envoyes", "Copier chaque message envoyé dans le dossier « Envoyés » (IMAP)", s.copy_sent);
  out += text_input("imap", "Serveur IMAP", s.imap, "imaps://serveur[:port] ou imap://serveur[:port]");
  out += "</fieldset>";

  out += "<p><button type=\"submit\">Enregistrer</button></p></form>";
  return out;
}

ActionResult refused(const std::string& message) { return {kPath, message + " Réglages inchangés.", true}; }

ActionResult save_settings(Host& host, const Request& request) {
  MailSettings s = read_mail_settings(host);
  const std::string priority = request.trimmed_field("priorite");
  // A value recorded by another tool is kept as it stands; a new one is 1 to 5.
  if (priority != s.priority && !priority.empty() && (priority.size() != 1 || priority[0] < '1' || priority[0] > '5'))
    return refused("Priorité invalide : « " + text::to_valid_utf8(priority) + " » (1 à 5 attendu).");
  s.sender = request.trimmed_field("expediteur");
  s.route = text::upper(request.trimmed_field("voie"));
  s.server = request.trimmed_field("serveur");
  s.port = request.trimmed_field("port");
  s.security = text::lower(request.trimmed_field("securite"));
  s.account = request.trimmed_field("compte");
  s.receipt = checked(request, "accuse") ? "1" : "0";
  s.confirmation = checked(request, "confirmation") ? "1" : "0";
  s.priority = priority;
  s.copy_sent = checked(request, "copie_envoyes");
  s.imap = request.trimmed_field("imap");
  if (checked(request, "effacer_mot_de_passe")) s.password.clear();
  // An empty field keeps the recorded password: the page never had it to send back.
  if (const std::string typed = request.field("mot_de_passe"); !typed.empty()) s.password = typed;
  if (storage::Status written = write_mail_settings(host, s); !written) return refused(written.error().message);
  return {kPath, "Réglages enregistrés.", false};
}

}  // namespace

void add_settings_page(Server& server, Exchange& /*exchange*/, host::Host& host) {
  server.add_page(kPath, "Réglages", [&host](const Request&) { return settings_body(host); });
  server.add_action(kPath, [&host](const Request& request) { return save_settings(host, request); });
}

}  // namespace host::web
