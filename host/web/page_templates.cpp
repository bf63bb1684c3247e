// The "Modèles" page: the mail templates, the button that opens the template list ACCES, and
// one that opens the editor of each template in modification, as the list itself would.
#include <string>
#include <vector>

#include "frame/host_runtime.h"
#include "host/runtime/calls.h"
#include "host/runtime/text/utf8.h"
#include "host/web/page_guard.h"
#include "host/web/pages.h"
#include "host/web/renderer.h"

namespace host::web {

namespace {

namespace st = host::storage;

ActionResult refused(const std::string& notice) { return ActionResult{"/modeles", notice, true}; }

// A training template is edited by GES_FORM, every other one by GESTION.
bool is_training_template(const st::Record& r) { return r.get("TYPE") == "A"; }

st::Result<std::vector<st::Record>> all_templates(Host& host) {
  auto cursor = host.data().table("GESCOM", "VNTEMAIL").select();
  if (!cursor) return cursor.error();
  std::vector<st::Record> out;
  for (auto more = cursor->first();; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    out.push_back(cursor->record());
  }
  return out;
}

std::string templates_body(Host& host) {
  std::string html =
      "<h1>Modèles</h1><form method=\"post\" action=\"/modeles/gerer\" class=\"actions\">"
      "<button type=\"submit\" name=\"type\" value=\"\" data-action=\"gerer\">Ouvrir la gestion des modèles</button>"
      "<button type=\"submit\" name=\"type\" value=\"formation\" data-action=\"gerer-formation\">"
      "Ouvrir la gestion des modèles de formation</button></form>";
  auto templates = all_templates(host);
  if (!templates) return html + "<p class=\"error\">" + escape_html(templates.error().message) + "</p>";
  if (templates->empty()) return html + "<p>Aucun modèle : vntemail init écrit les modèles par défaut.</p>";
  html += "<table class=\"templates\"><thead><tr><th>Code</th><th>Désignation</th><th>Type</th><th></th></tr></thead>"
          "<tbody>";
  for (const st::Record& r : *templates) {
    const std::string code = escape_html(r.get("CODE"));
    html += "<tr data-template=\"" + code + "\"><td>" + code + "</td><td>" + escape_html(r.get("DESIG")) + "</td><td>" +
            (is_training_template(r) ? "Formation" : "Vente, achat") +
            "</td><td><form method=\"post\" action=\"/modeles/modifier\"><input type=\"hidden\" name=\"code\" value=\"" +
            code + "\"><button type=\"submit\" data-edit=\"" + code + "\">Modifier</button></form></td></tr>";
  }
  return html + "</tbody></table>";
}

// Runs `body` (a program with a screen) on the host thread; a host failure is told to the
// user, never thrown further.
void run_screen(Host& host, const std::string& what, const std::function<void()>& body) {
  if (const std::string failure = host_failure_of(host, what, body); !failure.empty())
    host.dialogs().message("Erreur", failure, 0);
}

ActionResult manage_action(Exchange& exchange, Host& host, const Request& request) {
  const bool training = !request.field("type").empty();
  if (exchange.screen_open()) return refused(kScreenOpen);
  bool started = exchange.start_on_host([&host, training] {
    run_screen(host, "Liste des modèles", [&] {
      // The list's only parameter: empty for the sales templates, any text for the training ones.
      Chaine kind(training ? "FORMATION" : "");
      EvtParamRef evt{&kind};
      run_module(host, nullptr, "VNTEMAIL", "ACCES", &evt);
    });
  });
  if (!started) return refused(kScreenOpen);
  return ActionResult{"/modeles", "Gestion des modèles ouverte.", false};
}

ActionResult edit_action(Exchange& exchange, Host& host, const Request& request) {
  const std::string code = request.field("code");
  auto table = host.data().table("GESCOM", "VNTEMAIL");
  auto record = table.read(code);
  if (!record) {
    if (record.error().kind == st::ErrorKind::NotFound) return refused("Aucun modèle n'a le code « " + code + " ».");
    return refused(record.error().message);
  }
  if (exchange.screen_open()) return refused(kScreenOpen);
  const std::string procedure = is_training_template(*record) ? "GES_FORM" : "GESTION";
  bool started = exchange.start_on_host([&host, code, procedure] {
    run_screen(host, "Modèle " + code, [&] {
      // As the template list opens it in modification, but called: the page waits for the editor.
      Chaine ident(code), mode("mVMCA"), request;
      EvtParamRef evt{&ident, &mode, &request};
      call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", procedure, &evt);
    });
  });
  if (!started) return refused(kScreenOpen);
  return ActionResult{"/modeles", "Modèle " + code + " ouvert.", false};
}


}  // namespace

void add_template_pages(Server& server, Exchange& exchange, Host& host) {
  server.add_page("/modeles", "Modèles", guarded_page(host, "Page Modèles", "Modèles", [&host] { return templates_body(host); }));
  server.add_action("/modeles/gerer", guarded_action(host, "Gestion des modèles", [&exchange, &host](const Request& r) {
                      return manage_action(exchange, host, r);
                    }, refused));
  server.add_action("/modeles/modifier", guarded_action(host, "Modification d'un modèle", [&exchange, &host](const Request& r) {
                      return edit_action(exchange, host, r);
                    }, refused));
}

}  // namespace host::web
