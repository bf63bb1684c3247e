// The "Documents" page: the printed documents of the data folder, by group, each with its PDF
// and a button that opens its send dialog, and a form that adds a PDF printed elsewhere.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/host_runtime.h"
#include "host/components/document_check.h"
#include "host/components/printed_documents.h"
#include "host/components/training_documents.h"
#include "host/runtime/calls.h"
#include "host/runtime/private_files.h"
#include "host/runtime/text/utf8.h"
#include "host/web/page_guard.h"
#include "host/web/pages.h"
#include "host/web/renderer.h"

namespace host::web {

namespace {

// Shown instead of a PDF that is no longer a regular file at its recorded path, both in the table
// and in send refusals.
constexpr const char* kPdfGone = "PDF déjà envoyé ou déplacé";
// 50 MiB (52,428,800 bytes); a larger upload is refused before anything is written.
constexpr std::size_t kMaxPdfBytes = 50u * 1024 * 1024;

// Every refusal redirects to the Documents page; the third field is true for refusals and false
// for the success results below.
ActionResult refused(const std::string& notice) { return ActionResult{"/documents", notice, true}; }

enum class Group { Sales, Purchasing, Training };

// Training is tested first, so a training component lands in Formation even if it starts with
// "QPR"; rfind at position 0 is a prefix test, so "QPRECOM" is Purchasing and anything else Sales.
Group group_of(const std::string& component) {
  if (is_training_document(component)) return Group::Training;
  if (component.rfind("QPR", 0) == 0) return Group::Purchasing;
  return Group::Sales;
}

// An empty path counts as absent without touching the filesystem; the error_code overload turns a
// stat failure into false rather than an exception.
bool pdf_present(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string hidden(const char* name, const std::string& value) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + escape_html(value) + "\">";
}

std::string document_row(const PrintedDocument& d) {
  // The row id joins component, ident and trainer with '|', which is why upload_action refuses
  // that character in all three.
  const std::string id = d.component + "|" + d.ident + "|" + d.trainer;
  // With no label the row shows "component ident", the same fallback send_action uses in its
  // messages.
  std::string html = "<tr data-document=\"" + escape_html(id) + "\"><td>" +
                     escape_html(d.label.empty() ? d.component + " " + d.ident : d.label) + "</td><td>" +
                     escape_html(d.component) + "</td><td>" + escape_html(d.ident) + "</td><td>" +
                     escape_html(d.trainer) + "</td><td>" + escape_html(d.date) + "</td>";
  // Only a row whose PDF still exists gets a send form; its hidden fields use the names component,
  // ident and animateur that send_action reads back.
  if (pdf_present(d.pdf)) {
    html += "<td class=\"pdf\">" + escape_html(file_name_of(d.pdf)) +
            "</td><td><form method=\"post\" action=\"/documents/envoyer\">" + hidden("component", d.component) +
            hidden("ident", d.ident) + hidden("animateur", d.trainer) +
            "<button type=\"submit\" data-send=\"" + escape_html(id) + "\">Envoyer</button></form></td>";
  } else {
    html += "<td class=\"pdf gone\">" + std::string(kPdfGone) + "</td><td></td>";
  }
  return html + "</tr>";
}

std::string group_table(const char* title, const char* name, const std::vector<const PrintedDocument*>& documents) {
  std::string html = std::string("<section class=\"documents\" data-group=\"") + name + "\"><h2>" + title + "</h2>";
  // An empty group still renders its heading, so all three sections always appear.
  if (documents.empty()) return html + "<p>Aucun document.</p></section>";
  html +=
      "<table><thead><tr><th>Document</th><th>Composant</th><th>Identifiant</th><th>Animateur</th><th>Date</th>"
      "<th>PDF</th><th></th></tr></thead><tbody>";
  for (const PrintedDocument* d : documents) html += document_row(*d);
  return html + "</tbody></table></section>";
}

constexpr const char* kUploadForm =
    "<section class=\"upload\"><h2>Envoyer un autre PDF</h2>"
    "<form method=\"post\" action=\"/documents/ajouter\" enctype=\"multipart/form-data\" data-form=\"ajouter\">"
    "<label for=\"doc-component\">Composant</label>"
    "<input type=\"text\" id=\"doc-component\" name=\"component\" placeholder=\"VNTEFAC, QPRECOM, CONVENTION...\">"
    "<label for=\"doc-ident\">Identifiant</label><input type=\"text\" id=\"doc-ident\" name=\"ident\">"
    "<label for=\"doc-trainer\">Animateur (LETTRE, QUESTANI)</label>"
    "<input type=\"text\" id=\"doc-trainer\" name=\"animateur\">"
    "<label for=\"doc-file\">Fichier PDF</label>"
    "<input type=\"file\" id=\"doc-file\" name=\"file\" accept=\"application/pdf,.pdf\">"
    "<button type=\"submit\">Ajouter</button></form></section>";

std::string documents_body(Host& host) {
  auto documents = printed_documents(host);
  // On a failed lookup the page shows only the heading and the error, without the groups or the
  // upload form.
  if (!documents) return "<h1>Documents</h1><p class=\"error\">" + escape_html(documents.error().message) + "</p>";
  // These hold pointers into *documents, which stays alive until the concatenation below has used
  // them.
  std::vector<const PrintedDocument*> sales, purchasing, training;
  for (const PrintedDocument& d : *documents) {
    switch (group_of(d.component)) {
      case Group::Sales: sales.push_back(&d); break;
      case Group::Purchasing: purchasing.push_back(&d); break;
      case Group::Training: training.push_back(&d); break;
    }
  }
  // Groups appear in the fixed order Ventes, Achats, Formation, followed by the upload form.
  return "<h1>Documents</h1>" + group_table("Ventes", "ventes", sales) +
         group_table("Achats", "achats", purchasing) + group_table("Formation", "formation", training) + kUploadForm;
}

// "" when the document exists (and its trainer, for a training document); else why not.
std::string check_any_document(Host& host, const std::string& component, const std::string& ident,
                               const std::string& trainer) {
  // Only a training document may name a trainer; for any other component a non-empty trainer is
  // itself the reason to refuse.
  if (is_training_document(component)) return check_training_document(host, component, ident, trainer);
  if (!trainer.empty()) return "L'animateur ne vaut que pour les documents de formation (LETTRE, QUESTANI).";
  return check_document(host, component, ident);
}

// The send dialog of `d`, as other modules open it; runs on the host thread with the web
// dialogs as the host's dialogs. A host failure is told to the user, never thrown further.
void open_send_dialog(Host& host, const PrintedDocument& d) {
  // The PDF path is split into folder and file name, passed as separate parameters to the
  // procedure.
  const std::filesystem::path pdf(d.pdf);
  // Host exceptions from the call are caught by host_failure_of, so a failure ends in a message
  // box on the host's dialogs rather than leaving this function.
  const std::string failure = host_failure_of(host, "Fenêtre d'envoi de " + d.component + " " + d.ident, [&] {
    Chaine folder(pdf.parent_path().string()), file(pdf.filename().string()), component(d.component),
        ident(d.ident);
    // Training documents pass the trainer as fifth parameter and call ENVOYER_MAIL_DIDACTIS;
    // others pass an integer 0 there and call ENVOYER_MAIL.
    if (is_training_document(d.component)) {
      Chaine trainer(d.trainer);
      EvtParamRef evt{&folder, &file, &component, &ident, &trainer};
      call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", "ENVOYER_MAIL_DIDACTIS", &evt);
    } else {
      Entier ui(0);
      EvtParamRef evt{&folder, &file, &component, &ident, &ui};
      call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", "ENVOYER_MAIL", &evt);
    }
  });
  if (!failure.empty()) host.dialogs().message("Erreur", failure, 0);
}

ActionResult send_action(Exchange& exchange, Host& host, const Request& request) {
  // The component is uppercased before the lookup, so "vntefac" finds the same document as
  // "VNTEFAC"; ident and trainer are only trimmed.
  const std::string component = text::upper(request.trimmed_field("component")), ident = request.trimmed_field("ident"),
                    trainer = request.trimmed_field("animateur");
  auto found = find_printed_document(host, component, ident, trainer);
  if (!found) {
    // A missing document gets a message naming the component and ident; any other storage error is
    // shown as it stands.
    if (found.error().kind == storage::ErrorKind::NotFound)
      return refused("Aucun document imprimé « " + component + " " + ident + " ».");
    return refused(found.error().message);
  }
  PrintedDocument d = std::move(found.value());
  const std::string label = d.label.empty() ? d.component + " " + d.ident : d.label;
  // The recorded path goes into the message so the user sees where the PDF was expected.
  if (!pdf_present(d.pdf)) return refused(label + " : " + kPdfGone + " (" + d.pdf + ").");
  // Refused early when a screen is already open; start_on_host can still refuse later, with the
  // same notice.
  if (exchange.screen_open()) return refused(kScreenOpen);
  // A document deleted since it was printed is refused before the dialog opens.
  if (std::string why = check_any_document(host, d.component, d.ident, d.trainer); !why.empty())
    return refused(why + " Aucun message envoyé ; le PDF reste où il est.");
  // The lambda captures d by value, carrying its own copy of the document to the host thread,
  // while host is captured by reference.
  if (!exchange.start_on_host([&host, d] { open_send_dialog(host, d); })) return refused(kScreenOpen);
  return ActionResult{"/documents", "Fenêtre d'envoi ouverte : " + label + ".", false};
}

// The uploaded file's name made safe for the documents folder, ending in ".pdf".
std::string pdf_name(const std::string& uploaded) {
  std::string name = safe_file_name(uploaded);
  // Example: "scan" becomes "scan.pdf", "SCAN.PDF" is kept because the comparison ignores case,
  // and "a.pd" becomes "a.pd.pdf".
  if (name.size() < 4 || !text::iequals(name.substr(name.size() - 4), ".pdf")) name += ".pdf";
  return name;
}

// Writes `content` as a new file of `folder` named `name` (or "name (2).pdf"... when taken: a
// PDF waiting there is never overwritten); its path, or "" with a French `error`.
std::string write_new_pdf(const std::string& folder, const std::string& name, const std::string& content,
                          std::string& error) {
  std::error_code ec;
  // create_directories succeeds when the folder already exists, so only a real failure sets ec.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "Le dossier " + folder + " ne peut pas être créé : " + ec.message();
    return {};
  }
  // Relies on name ending in ".pdf", as pdf_name guarantees: "facture.pdf" gives the stem
  // "facture".
  const std::string stem = name.substr(0, name.size() - 4);
  // Tries "facture.pdf", then "facture (2).pdf" up to "facture (999).pdf"; only an existing file
  // moves to the next name, any other failure stops with the error set by write_new_private_file.
  for (int n = 1; n < 1000; ++n) {
    std::string path = folder + "/" + (n == 1 ? name : stem + " (" + std::to_string(n) + ").pdf");
    NewFile made = write_new_private_file(path, content, error);
    if (made == NewFile::Exists) continue;
    if (made == NewFile::Failed) return {};
    return path;
  }
  error = "Trop de fichiers nommés « " + name + " » dans " + folder + ".";
  return {};
}

ActionResult upload_action(Host& host, const Request& request) {
  const std::string component = text::upper(request.trimmed_field("component")), ident = request.trimmed_field("ident"),
                    trainer = request.trimmed_field("animateur");
  // Checks run before anything is written, so any refusal here leaves the documents folder
  // untouched.
  if (component.empty() || ident.empty())
    return refused("Indiquez le composant et l'identifiant du document. Aucun PDF ajouté.");
  if (request.file_content.empty()) return refused("Choisissez le fichier PDF du document. Aucun PDF ajouté.");
  if (request.file_content.size() > kMaxPdfBytes)
    return refused("Le fichier dépasse 50 Mo. Aucun PDF ajouté.");
  // The content must begin with the PDF signature "%PDF-"; the uploaded name goes through
  // safe_file_name before it is shown.
  if (request.file_content.rfind("%PDF-", 0) != 0)
    return refused("« " + safe_file_name(request.file_name) + " » n'est pas un fichier PDF. Aucun PDF ajouté.");
  // '|' would break the row id built by document_row, and line breaks are refused by the same
  // test; an empty trainer passes.
  for (const std::string* part : {&component, &ident, &trainer})
    if (part->find('|') != std::string::npos || part->find_first_of("\r\n") != std::string::npos)
      return refused("Caractère refusé dans « " + *part + " ». Aucun PDF ajouté.");
  if (std::string why = check_any_document(host, component, ident, trainer); !why.empty())
    return refused(why + " Aucun PDF ajouté.");
  std::string error;
  const std::string path =
      write_new_pdf(host.options().data_dir + "/documents", pdf_name(request.file_name), request.file_content, error);
  if (path.empty()) return refused(error + " Aucun PDF ajouté.");
  // The label is computed now and stored with the record; the last field is left default.
  PrintedDocument d{component, ident, trainer, printed_document_label(host, component, ident, trainer), path, {}};
  if (storage::Status s = register_printed_document(host, d); !s) {
    // When the record cannot be registered, the PDF just written is removed so no file stays
    // without its record; a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return refused(s.error().message + " Aucun PDF ajouté.");
  }
  return ActionResult{"/documents", "PDF ajouté : " + d.label + ".", false};
}

}  // namespace

void add_document_pages(Server& server, Exchange& exchange, Host& host) {
  // host and exchange are captured by reference, so both must outlive the server's handlers.
  server.add_page("/documents", "Documents",
                  guarded_page(host, "Page Documents", "Documents", [&host] { return documents_body(host); }));
  // Sends use refused itself for host failures; uploads wrap it to append "Aucun PDF ajouté.".
  server.add_action("/documents/envoyer", guarded_action(host, "Envoi d'un document", [&exchange, &host](const Request& r) {
                      return send_action(exchange, host, r);
                    }, refused));
  server.add_action("/documents/ajouter", guarded_action(host, "Ajout d'un PDF", [&host](const Request& r) {
                      return upload_action(host, r);
                    }, [](const std::string& failure) { return refused(failure + " Aucun PDF ajouté."); }));
}

}  // namespace host::web
