// The template editors' tools in the browser: a preview of the stored template on a printed
// document, and "send me a test", the same message sent to the user's own sender address.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/host_runtime.h"
#include "host/components/mail_settings.h"
#include "host/components/printed_documents.h"
#include "host/components/training_documents.h"
#include "host/runtime/calls.h"
#include "host/runtime/screen.h"
#include "host/runtime/text/utf8.h"
#include "host/web/page_guard.h"
#include "host/web/pages.h"

namespace host::web {

namespace {

namespace st = host::storage;

constexpr const char* kPreviewTitle = "Aperçu du modèle";
constexpr const char* kTestTitle = "Essai du modèle";

// What the template filled for one document, as the send dialog would fill it.
struct Rendered {
  std::string to, cc, bcc, subject, message, unfilled_tags;
};

// The text a control of the editor holds now: the program's variable, else what was shown.
std::string screen_value(const ScreenModel& screen, const std::string& name) {
  if (screen.value_of)
    if (auto v = screen.value_of(name)) return *v;
  return screen.state(name).shown;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The stored template of the editor's code; nullopt after telling the user why there is none.
std::optional<st::Record> stored_template(Host& host, const ScreenModel& screen, Dialogs& dialogs, const char* title) {
  const std::string code = trimmed(screen_value(screen, "CODE"));
  if (code.empty()) {
    dialogs.message(title, "Saisissez d'abord le code du modèle et enregistrez-le : l'aperçu se fait sur le modèle enregistré.", 0);
    return std::nullopt;
  }
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  auto record = table.read(code);
  if (!record && record.error().kind == st::ErrorKind::NotFound) record = table.read(text::upper(code));
  if (!record) {
    if (record.error().kind == st::ErrorKind::NotFound)
      dialogs.message(title, "Le modèle « " + code + " » n'est pas encore enregistré : validez-le d'abord, l'aperçu se fait sur le modèle enregistré.", 0);
    else
      dialogs.message(title, record.error().message, 0);
    return std::nullopt;
  }
  if (record->get("TYPE") == "A") {
    dialogs.message(title, "L'aperçu vaut pour les modèles de vente et d'achat, pas pour les modèles de formation.", 0);
    return std::nullopt;
  }
  return std::move(record.value());
}

// True when the editor shows a designation, subject or message other than the stored ones.
bool has_unsaved_changes(const ScreenModel& screen, const st::Record& stored) {
  if (!screen.value_of) return false;
  auto differs = [&](const char* variable, const std::string& stored_text) {
    auto v = screen.value_of(variable);
    return v && *v != stored_text;
  };
  return differs("DESIG", stored.get("DESIG")) || differs("OBJET_EMAIL", stored.get("OBJET_EMAIL")) ||
         differs("V_MESSMAIL", stored.get("MESSAGE_EMAIL") + stored.get("MESSAGE_EMAIL2") + stored.get("MESSAGE_EMAIL3"));
}

// The user's choice among the printed sales and purchasing documents (with their PDF when
// `need_pdf`); nullopt when there is none (said) or the user cancelled.
std::optional<PrintedDocument> choose_document(Host& host, Dialogs& dialogs, const char* title, bool need_pdf) {
  auto all = printed_documents(host);
  if (!all) {
    dialogs.message(title, all.error().message, 0);
    return std::nullopt;
  }
  std::vector<PrintedDocument> documents;
  std::vector<std::string> items;
  for (PrintedDocument& d : *all) {
    std::error_code ec;
    if (is_training_document(d.component)) continue;
    if (need_pdf && !std::filesystem::is_regular_file(d.pdf, ec)) continue;
    items.push_back((d.label.empty() ? d.component + " " + d.ident : d.label) + " (" + d.component + " " + d.ident + ")");
    documents.push_back(std::move(d));
  }
  if (documents.empty()) {
    dialogs.message(title,
                    need_pdf ? "Aucun document de vente ou d'achat imprimé n'a encore son PDF : ajoutez-en un depuis la page Documents."
                             : "Aucun document de vente ou d'achat imprimé : ajoutez-en un depuis la page Documents.",
                    0);
    return std::nullopt;
  }
  auto chosen = dialogs.choose("Sur quel document ?", items);
  if (!chosen || *chosen >= documents.size()) return std::nullopt;
  return documents[*chosen];
}

// Fills the stored template `code` for `d` as `vntemail templates preview` does; nullopt after
// telling the user why it could not.
std::optional<Rendered> render(Host& host, Dialogs& dialogs, const char* title, const std::string& code,
                               const PrintedDocument& d) {
  Chaine vcode(code), component(d.component), ident(d.ident), to, cc, bcc, subject, message, tags;
  EvtParamRef evt{&vcode, &component, &ident, &to, &cc, &bcc, &subject, &message, &tags};
  const int rc = call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", "APERCU_MODELE", &evt);
  if (rc == 1) {
    dialogs.message(title, "Aucun modèle n'a le code « " + code + " ».", 0);
    return std::nullopt;
  }
  if (rc == 2) {
    dialogs.message(title, "Le document « " + d.ident + " » du composant " + d.component + " n'existe plus.", 0);
    return std::nullopt;
  }
  if (rc != 0) {
    dialogs.message(title, "L'aperçu du modèle " + code + " n'a pas pu être calculé (code " + std::to_string(rc) + ").", 0);
    return std::nullopt;
  }
  return Rendered{to.str(), cc.str(), bcc.str(), subject.str(), message.str(), tags.str()};
}

std::string preview_text(const Rendered& r, const PrintedDocument& d, bool unsaved) {
  std::string text;
  if (unsaved) text += "Modifications non enregistrées : l'aperçu montre le modèle enregistré.\n\n";
  text += "Document : " + (d.label.empty() ? d.component + " " + d.ident : d.label) + "\n";
  text += "À : " + r.to + "\nCc : " + r.cc + "\nCci : " + r.bcc + "\nObjet : " + r.subject + "\nMessage :\n" + r.message;
  if (r.unfilled_tags.empty())
    text += "\n\nToutes les balises ont une valeur pour ce document.";
  else
    text += "\n\nBalises sans valeur pour ce document :\n" + r.unfilled_tags;
  return text;
}

// Runs a tool; a host failure is told to the user, never thrown into the dialogs.
void guarded(Host& host, Dialogs& dialogs, const char* title, const std::function<void()>& body) {
  if (const std::string failure = host_failure_of(host, title, body); !failure.empty())
    dialogs.message(title, failure, 0);
}

}  // namespace

void preview_template(Host& host, const ScreenModel& screen, Dialogs& dialogs) {
  guarded(host, dialogs, kPreviewTitle, [&] {
    auto stored = stored_template(host, screen, dialogs, kPreviewTitle);
    if (!stored) return;
    auto document = choose_document(host, dialogs, kPreviewTitle, false);
    if (!document) return;
    auto rendered = render(host, dialogs, kPreviewTitle, stored->get("CODE"), *document);
    if (!rendered) return;
    dialogs.message(kPreviewTitle, preview_text(*rendered, *document, has_unsaved_changes(screen, *stored)), 0);
  });
}

void send_template_test(Host& host, const ScreenModel& screen, Dialogs& dialogs) {
  guarded(host, dialogs, kTestTitle, [&] {
    auto stored = stored_template(host, screen, dialogs, kTestTitle);
    if (!stored) return;
    const MailSettings settings = read_mail_settings(host);
    if (trimmed(settings.sender).empty()) {
      dialogs.message(kTestTitle,
                      "Vos réglages de messagerie n'ont pas d'adresse d'expéditeur (page Réglages) : l'essai n'est pas envoyé.",
                      0);
      return;
    }
    auto document = choose_document(host, dialogs, kTestTitle, true);
    if (!document) return;
    auto rendered = render(host, dialogs, kTestTitle, stored->get("CODE"), *document);
    if (!rendered) return;
    // The dispatch every send dialog uses, so the journal records the test as any other mail;
    // only the user's own address receives it, and the document's PDF stays where it is.
    Chaine to(trimmed(settings.sender)), cc, bcc, subject("[Essai] " + rendered->subject), message(rendered->message),
        attachments(document->pdf);
    Entier receipt(0), confirmation(0), priority(0), edit(0), route(uses_desktop_route(settings) ? 1 : 2);
    EvtParamRef evt{&to, &cc, &bcc, &subject, &message, &receipt, &confirmation, &priority, &attachments, &edit, &route};
    const int rc = call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", "ENVOI_MAIL", &evt);
    if (rc == 0) {
      std::string text = "Essai envoyé à " + to.str() + ", avec le PDF de " + document->label + ".";
      if (has_unsaved_changes(screen, *stored))
        text += "\nModifications non enregistrées : l'essai reprend le modèle enregistré.";
      dialogs.message(kTestTitle, text, 0);
      return;
    }
    Chaine why;
    Entier code(rc);
    EvtParamRef error_text{&why, &code};
    call_procedure(host, nullptr, "*", "SYSMAIL", "INTERFACE", "TEXTE_ERREUR", &error_text);
    dialogs.message(kTestTitle,
                    "L'essai n'a pas pu être envoyé à " + to.str() + " : " + why.str() + " (code " + std::to_string(rc) + ").",
                    0);
  });
}

void add_template_tools(WebDialogs& dialogs, Host& host) {
  dialogs.add_tool("apercu", [&host](const ScreenModel& screen, Dialogs& d) { preview_template(host, screen, d); });
  dialogs.add_tool("essai", [&host](const ScreenModel& screen, Dialogs& d) { send_template_test(host, screen, d); });
}

}  // namespace host::web
