// Component "SYSMAIL": registration, sessions, messages and error texts.
#include "host/components/sysmail.h"

#include <cmath>

#include "host/components/install.h"
#include "host/runtime/calls.h"
#include "host/runtime/files.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace host {

using vnt::mail::failure;
using vnt::mail::Result;

namespace {

// Handles travel as decimals: only whole positive numbers can name something.
long long handle_value(const ComponentCall& call, int i) {
  const double d = call.decimal(i);
  // handle_value yields 0 whenever the decimal cannot name a handle. `!(d >= 1)` also rejects NaN,
  // the 9e15 bound keeps the value within the range where a double holds every whole number
  // exactly, and the floor test drops fractions. So 3.0 gives 3, while 2.5, 0 and -4 all give 0.
  if (!(d >= 1) || d > 9e15 || std::floor(d) != d) return 0;
  return static_cast<long long>(d);
}

std::string handle_text(const ComponentCall& call, int i) {
  const long long h = handle_value(call, i);
  // For messages, a usable handle is shown as its number. Anything else is shown as the caller's
  // raw text, made valid UTF-8 and put in guillemets, so "abc" reads "« abc »".
  return h ? std::to_string(h) : "« " + text::to_valid_utf8(call.text(i)) + " »";
}

// Paths come from programs written for the other platform ("C:\dossier\fichier.pdf").
std::string body_with_native_path(const std::string& body) {
  // Only a body that starts with "f:" or "F:" and has something after it is treated as a path.
  // That rest is converted and the "f:" prefix is put back in lower case. Any other HTML body
  // passes through unchanged.
  if (body.size() > 2 && (body[0] == 'f' || body[0] == 'F') && body[1] == ':') return "f:" + native_path(body.substr(2));
  return body;
}

}  // namespace

// The steps run in a fixed order. The password is masked first, so neither the stored text, the
// log nor the dialog can show it. An empty text is then replaced by the standard text for the
// code. The code itself is returned unchanged to the caller.
int MailComponent::fail(const char* procedure, Result result, const std::string& password) {
  // A server may echo what it was given: never let the password reach a log or a screen.
  if (!password.empty())
    for (auto at = result.text.find(password); at != std::string::npos; at = result.text.find(password, at))
      result.text.replace(at, password.size(), "********");
  if (result.text.empty()) result.text = vnt::mail::error_text(result.code);
  // Texts are kept per code for TEXTE_ERREUR, and a later failure with the same code overwrites
  // the earlier text.
  last_texts_[result.code] = result.text;
  host_.log("erreur", result.text, std::string("SYSMAIL ") + procedure + " : code " + std::to_string(result.code));
  // The dialog is suppressed while MUET has set silent_; the log line is still written.
  if (!silent_) host_.dialogs().message("Messagerie", result.text, 0);
  return result.code;
}

int MailComponent::unknown(const char* procedure, const char* what, const ComponentCall& call, int i) {
  // A "what" starting with 'S' takes the feminine ending, giving "Session inconnue" but "Message
  // inconnu".
  return fail(procedure, failure(vnt::mail::unknown_handle, std::string(what) + " inconnu" +
                                                                (what[0] == 'S' ? "e" : "") + " : " +
                                                                handle_text(call, i) + "."));
}

MailComponent::Session* MailComponent::session_of(const ComponentCall& call, int i) {
  auto it = sessions_.find(handle_value(call, i));
  return it == sessions_.end() ? nullptr : &it->second;
}

MailComponent::OpenMessage* MailComponent::message_of(const ComponentCall& call, int i) {
  auto it = messages_.find(handle_value(call, i));
  return it == messages_.end() ? nullptr : &it->second;
}

std::string MailComponent::company_name() {
  int code = 0;
  // The company record is read through its LECTURE procedure into I_VNTSTE. A nonzero code, or a
  // missing interface, gives an empty name.
  read_component_record(host_, "VNTSTE", "LECTURE", nullptr, &code);
  InterfaceRecord* company = host_.data().interface("I_VNTSTE");
  return code == 0 && company ? company->record.get("RSOC") : std::string();
}

int MailComponent::muet(ComponentCall& call) {
  silent_ = call.integer(0) != 0;
  return 0;
}

int MailComponent::nouvelle_session(ComponentCall& call) {
  Session session;
  session.settings = read_mail_settings(host_);
  // Only the exact value 1 sets edit_first; any other value leaves it false.
  session.edit_first = call.integer(1) == 1;
  // On the desktop route no SMTP settings are checked here.
  if (!uses_desktop_route(session.settings)) {
    // Settings that cannot work are refused now, before anything is built.
    vnt::mail::SmtpSettings smtp;
    if (Result r = smtp_settings_of(session.settings, smtp); !r.succeeded())
      return fail("NOUVELLE_SESSION", r, session.settings.password);
  }
  // A handle is consumed only once the settings have been accepted, so a refused session takes no
  // number.
  const long long handle = next_handle_++;
  sessions_.emplace(handle, std::move(session));
  // The handle is returned as a decimal in parameter 0, the form that handle_value reads back.
  call.set_decimal(0, static_cast<double>(handle));
  return 0;
}

int MailComponent::nouveau_message(ComponentCall& call) {
  const long long handle = next_handle_++;
  messages_.emplace(handle, OpenMessage(call.text(1)));
  call.set_decimal(0, static_cast<double>(handle));
  return 0;
}

int MailComponent::ajouter_adresse(ComponentCall& call) {
  OpenMessage* m = message_of(call, 0);
  if (!m) return unknown("AJOUTER_ADRESSE", "Message", call, 0);
  const std::string kind = call.text(1);
  std::string address = call.text(2), name = call.text(3);
  if (text::iequals(kind, "From")) {
    // A sender address that is empty or made only of spaces and tabs is refused. A sender with no
    // name gets the company's RSOC, which may itself be empty.
    if (address.find_first_not_of(" \t") == std::string::npos)
      return fail("AJOUTER_ADRESSE", failure(vnt::mail::no_sender,
                                             "Aucune adresse d'expéditeur n'est indiquée dans vos paramètres de messagerie."));
    if (name.empty()) name = company_name();
  }
  if (Result r = m->message.add_address(kind, address, name); !r.succeeded()) return fail("AJOUTER_ADRESSE", r);
  return 0;
}

int MailComponent::ajouter_adresses(ComponentCall& call) {
  OpenMessage* m = message_of(call, 0);
  if (!m) return unknown("AJOUTER_ADRESSES", "Message", call, 0);
  if (Result r = m->message.add_addresses(call.text(1), call.text(2)); !r.succeeded())
    return fail("AJOUTER_ADRESSES", r);
  return 0;
}

int MailComponent::message_texte(ComponentCall& call) {
  OpenMessage* m = message_of(call, 0);
  if (!m) return unknown("MESSAGE_TEXTE", "Message", call, 0);
  // The body is treated as HTML only when a third parameter is present and equals 1.
  const bool html = call.count() > 2 && call.integer(2) == 1;
  const std::string body = call.text(1);
  if (Result r = m->message.set_body(html ? body_with_native_path(body) : body, html); !r.succeeded())
    return fail("MESSAGE_TEXTE", r);
  return 0;
}

int MailComponent::ajouter_fichier(ComponentCall& call) {
  OpenMessage* m = message_of(call, 0);
  if (!m) return unknown("AJOUTER_FICHIER", "Message", call, 0);
  const std::string path = native_path(call.text(1));
  if (Result r = m->message.attach(path); !r.succeeded()) return fail("AJOUTER_FICHIER", r);
  // After a successful attach, only the file name is appended to the list. Two files give, for
  // example, "a.pdf; b.pdf".
  const auto slash = path.find_last_of('/');
  if (!m->attachments.empty()) m->attachments += "; ";
  m->attachments += slash == std::string::npos ? path : path.substr(slash + 1);
  return 0;
}

int MailComponent::effacer_message(ComponentCall& call) {
  // Handle 0: the message was never made (a failed NOUVEAU_MESSAGE); nothing worth a log line.
  if (handle_value(call, 0) == 0) return vnt::mail::unknown_handle;
  // A nonzero handle that names no open message is logged and reported as unknown.
  if (messages_.erase(handle_value(call, 0)) == 0) return unknown("EFFACER_MESSAGE", "Message", call, 0);
  return 0;
}

int MailComponent::terminer_session(ComponentCall& call) {
  if (sessions_.erase(handle_value(call, 0)) == 0) return unknown("TERMINER_SESSION", "Session", call, 0);
  // No message can leave without a session: nothing may outlive the last one.
  if (sessions_.empty()) messages_.clear();
  return 0;
}

int MailComponent::texte_erreur(ComponentCall& call) {
  const int code = static_cast<int>(call.integer(1));
  auto it = last_texts_.find(code);
  // The text returned is the last one recorded for that code, or else the standard text for the
  // code.
  call.set_text(0, it != last_texts_.end() ? it->second : vnt::mail::error_text(code));
  return 0;
}

std::shared_ptr<MailComponent> install_sysmail(Host& host, SysmailOptions options) {
  auto state = std::make_shared<MailComponent>(host, options);
  using Member = int (MailComponent::*)(ComponentCall&);
  // Each procedure name is paired with the member that serves it.
  const std::pair<const char*, Member> procedures[] = {
      {"MUET", &MailComponent::muet},
      {"NOUVELLE_SESSION", &MailComponent::nouvelle_session},
      {"NOUVEAU_MESSAGE", &MailComponent::nouveau_message},
      {"AJOUTER_ADRESSE", &MailComponent::ajouter_adresse},
      {"AJOUTER_ADRESSES", &MailComponent::ajouter_adresses},
      {"MESSAGE_TEXTE", &MailComponent::message_texte},
      {"AJOUTER_FICHIER", &MailComponent::ajouter_fichier},
      {"ENVOYER_MESSAGE", &MailComponent::envoyer_message},
      {"EFFACER_MESSAGE", &MailComponent::effacer_message},
      {"TERMINER_SESSION", &MailComponent::terminer_session},
      {"TEXTE_ERREUR", &MailComponent::texte_erreur}};
  // Each registered lambda holds a copy of the shared_ptr, so every procedure acts on the same
  // sessions, messages and handle counter. The state also lives as long as any registration or the
  // returned pointer.
  for (const auto& procedure : procedures)
    host.components().add("SYSMAIL", procedure.first,
                          [state, member = procedure.second](ComponentCall& call) { return (*state.*member)(call); });
  return state;
}

// This overload installs the component with default-constructed options.
void install_sysmail(Host& host) { install_sysmail(host, SysmailOptions{}); }

}  // namespace host
