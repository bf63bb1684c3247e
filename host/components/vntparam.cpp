// Component "VNTPARAM": PARAMETRER_SMTP, the user's own editor of his mail settings
// record ($$.PREF, CODE = user "|EMAIL"). One prompt per field, checked as it is typed;
// the record is written once, at the end, or not at all.
#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "host/components/install.h"
#include "host/components/mail/smtp_transport.h"
#include "host/components/mail_settings.h"
#include "host/components/preferences.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/values.h"

namespace host {
namespace {

constexpr int kCancelled = 1;  // the user closed a prompt: nothing written
constexpr int kStoreFailed = 2;  // the record could not be read or written

// A value to store, or the French reason why not (the value itself is never part of
// the reason for a secret field).
using Check = std::function<std::optional<std::string>(std::string& value)>;

struct Prompt {
  const char* field;   // INF1..INF10
  const char* label;   // what the user is asked
  bool secret;         // never echoed, never logged
  Check check;         // normalises the value in place; the reason it is refused, if it is
};

bool has_control_character(const std::string& text) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

std::string trimmed(const std::string& text) {
  auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

std::string upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

std::optional<std::string> check_sender(std::string& v) {
  v = trimmed(v);
  auto at = v.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == v.size() || v.find_first_of(" ;,<>\"") != std::string::npos)
    return "Adresse de l'expéditeur invalide : \"" + v + "\". Indiquez une adresse de la forme nom@domaine.fr.";
  return std::nullopt;
}

std::optional<std::string> check_route(std::string& v) {
  v = upper(trimmed(v));
  if (v == "SMTP" || v == "MAPI") return std::nullopt;
  return "Mode d'envoi invalide : \"" + v + "\". Indiquez SMTP ou MAPI.";
}

std::optional<std::string> check_account(std::string& v) {
  v = trimmed(v);
  return std::nullopt;
}

std::optional<std::string> check_server(std::string& v) {
  v = trimmed(v);
  if (v.empty() || v.find_first_of(" /\\@;") != std::string::npos)
    return "Nom du serveur SMTP invalide : \"" + v + "\".";
  return std::nullopt;
}

std::optional<std::string> check_port(std::string& v) {
  v = trimmed(v);
  bool digits = !v.empty() && v.size() <= 5;
  for (unsigned char ch : v) digits = digits && std::isdigit(ch);
  if (digits) {
    long port = std::stol(v);
    if (port >= 1 && port <= 65535) {
      v = std::to_string(port);
      return std::nullopt;
    }
  }
  return "Port SMTP invalide : \"" + v + "\". Indiquez un nombre de 1 à 65535.";
}

std::optional<std::string> check_security(std::string& v) {
  v = trimmed(v);
  for (char& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (v.empty()) v = "auto";
  if (vnt::mail::parse_security(v)) return std::nullopt;
  return "Sécurité SMTP invalide : \"" + v + "\". Indiquez none, starttls, tls ou auto.";
}

std::optional<std::string> check_password(std::string&) { return std::nullopt; }

const Prompt kPrompts[] = {
    {"INF1", "Adresse de l'expéditeur", false, check_sender},
    {"INF2", "Mode d'envoi (SMTP ou MAPI)", false, check_route},
    {"INF3", "Compte SMTP (vide : sans authentification)", false, check_account},
    {"INF4", "Mot de passe SMTP (vide : inchangé)", true, check_password},
    {"INF5", "Serveur SMTP", false, check_server},
    {"INF6", "Port SMTP", false, check_port},
    {"INF10", "Sécurité SMTP (none, starttls, tls ou auto : TLS direct sur le port 465, sinon STARTTLS si proposé)",
     false, check_security},
};

// Asks one field until its value is accepted and set in `record`; false when the user cancels.
bool ask_field(Host& host, const Prompt& p, storage::Record& record) {
  const std::string current = record.get(p.field);
  for (;;) {
    auto answer = host.dialogs().ask_text(p.label, current, p.secret);
    if (!answer) return false;
    std::string value = *answer;
    if (p.secret && value.empty()) return true;
    std::optional<std::string> refused;
    if (has_control_character(value)) {
      refused = std::string("Caractère de contrôle refusé : ") + p.label + ".";
    } else {
      refused = p.check(value);
    }
    if (!refused) {
      // Checked here, not at the write, so that one long value does not lose the whole edit.
      const storage::FieldDef* field = storage::find_field(record.table(), p.field);
      auto checked = storage::to_sql_value(record.table(), *field, 1, value);
      if (checked && record.set(p.field, value)) return true;
      refused = checked ? "Valeur refusée : " + std::string(p.label) + "."
                        : checked.error().message;  // names the field and the lengths, never the value
    }
    host.dialogs().message("Attention", *refused, 0);
  }
}

int edit_mail_settings(ComponentCall& c) {
  const std::string code = preference_code(c.host, "EMAIL");
  auto found = read_preference(c.host, code);
  if (!found) {
    report_storage_error(found.error());
    return kStoreFailed;
  }
  storage::Record record = found->has_value() ? std::move(**found) : new_preference(c.host, code);
  if (!found->has_value()) {
    // Defaults the send dialog copies: normal priority, no acknowledgement, no confirmation.
    (void)record.set("INF7", "3");
    (void)record.set("INF8", "0");
    (void)record.set("INF9", "0");
  }
  for (const Prompt& p : kPrompts) {
    if (!ask_field(c.host, p, record)) return kCancelled;
  }
  storage::Status status = write_preference(c.host, record);
  if (!status) {
    // The storage message names the field, never its value.
    c.host.log("erreur", "Paramètres de messagerie non enregistrés : " + status.error().message, "VNTPARAM");
    return kStoreFailed;
  }
  // A password typed here goes to the user's secrets file at once, never staying in the table.
  if (storage::Status moved = move_clear_text_passwords(c.host); !moved) {
    c.host.log("erreur", "Mot de passe non déplacé vers le fichier des secrets : " + moved.error().message, "VNTPARAM");
    return kStoreFailed;
  }
  return 0;
}

}  // namespace

void install_vntparam(Host& host) { host.components().add("VNTPARAM", "PARAMETRER_SMTP", edit_mail_settings); }

}  // namespace host
