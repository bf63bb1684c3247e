// The local web server: guards first (Host, session, Origin), then the API of the page, the
// assets from the binary, and the pages and actions, whose work runs on the host thread.
#include "host/web/server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host/web/asset_files.h"
#include "host/web/guarded_http.h"
#include "host/web/renderer.h"

namespace host::web {
namespace {

constexpr std::size_t kMaxUpload = 50u * 1024u * 1024u;  // the file itself
constexpr std::size_t kMaxPayload = kMaxUpload + 1024u * 1024u;  // the form around it adds a little
// The longest an /api/view request waits for a new version, when it is one of the first
// kMaxLongPolls polls held.
constexpr std::chrono::seconds kLongPoll{15};
constexpr std::chrono::milliseconds kPollSlice{500};  // a stopping server ends its long polls this fast
// How long a page or action waits for the host thread before the answer becomes 503 with kBusy.
constexpr std::chrono::seconds kHostLimit{10};
constexpr std::chrono::seconds kShortPoll{1};  // the hold of a poll beyond kMaxLongPolls
constexpr int kMaxLongPolls = 16;              // long polls held at once (one per open tab)
constexpr std::chrono::seconds kReadLimit{10}; // a request arrives whole within this, or is cut off
constexpr int kMaxReading = 32;                // connections reading their request at once
constexpr int kThreads = 64;                   // readers and long polls at their bounds leave 16 for pages

constexpr const char* kUnknownSession = "Session inconnue : ouvrez l'adresse affichée par « vntemail ui ».";
constexpr const char* kSpentCode =
    "Cette adresse a déjà servi ou a expiré : relancez « vntemail ui » pour en obtenir une nouvelle.";
constexpr const char* kRefusedHost = "Adresse refusée.";
constexpr const char* kRefusedOrigin = "Origine refusée : cette requête ne vient pas de la page de vntemail.";
constexpr const char* kBusy = "Le programme est occupé : réessayez dans un instant.";
constexpr const char* kUnreadable = "Requête illisible.";
constexpr const char* kTooBig = "Fichier trop volumineux : 50 Mo au plus.";

// Scans every Cookie header, splits it on ';' and strips leading spaces, then returns the value of
// the first part named `name`. For "a=1; vn=xyz" and the name "vn", the result is "xyz". The '='
// check keeps "vn" from matching "vnx=...". No match gives "".
std::string cookie_value(const httplib::Request& req, std::string_view name) {
  for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    std::string header = req.get_header_value("Cookie", i);
    std::size_t pos = 0;
    while (pos < header.size()) {
      std::size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string_view part(header.data() + pos, end - pos);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
        return std::string(part.substr(name.size() + 1));
      pos = end + 1;
    }
  }
  return {};
}

// Keeps the unreserved characters and writes every other byte as %XX in uppercase hex. For
// example, a space gives "%20", and the UTF-8 "é" (bytes C3 A9) gives "%C3%A9".
std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A newline is appended, and the content type is plain UTF-8 text.
void text_answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Chosen by suffix only; any other name is served as application/octet-stream.
std::string content_type_of(std::string_view name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
  };
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// emplace keeps the first value of a repeated name. Multipart parts without a file name count as
// plain fields, and only the first part with a file name becomes the request's file.
Request to_request(const httplib::Request& req) {
  Request out;
  out.path = req.path;
  for (const auto& [key, value] : req.params) out.fields.emplace(key, value);  // the first of each name
  for (const auto& [key, part] : req.files) {
    if (part.filename.empty()) {
      out.fields.emplace(key, part.content);
    } else if (out.file_name.empty()) {
      out.file_name = part.filename;
      out.file_content = part.content;
    }
  }
  return out;
}

// A JSON string member, "" when missing; false when present and not a string.
bool string_member(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

// Handlers run on the server's threads, so pages and actions are read under mutex. stopping and
// long_polls are shared by every poll without the lock.
struct Server::Impl {
  struct Page {
    std::string path;
    std::string label;  // "" for a page outside the navigation bar
    std::function<std::string(const Request&)> body;
  };

  Exchange& exchange;
  WebSession session;
  GuardedHttpServer http{kReadLimit, kMaxReading, kThreads};
  std::thread thread;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> long_polls{0};
  std::mutex mutex;  // guards the pages and actions below
  std::vector<Page> pages;
  std::map<std::string, std::function<ActionResult(const Request&)>> actions;

  Impl(Exchange& e, std::string code) : exchange(e), session(std::move(code)) {}

  // Returns a copy, so the lock is released before the page's body runs on the host thread.
  std::optional<Page> find_page(const std::string& path) {
    std::lock_guard lock(mutex);
    for (const Page& p : pages)
      if (p.path == path) return p;
    return std::nullopt;
  }

  // The first page registered is home; with no page at all, home is "/".
  std::string home() {
    std::lock_guard lock(mutex);
    return pages.empty() ? std::string("/") : pages.front().path;
  }

  bool allowed_host(const std::string& value) const {
    std::string p = std::to_string(port);
    return value == "127.0.0.1:" + p || value == "localhost:" + p;
  }

  bool allowed_origin(const std::string& value) const {
    std::string p = std::to_string(port);
    return value == "http://127.0.0.1:" + p || value == "http://localhost:" + p;
  }

  // Host, then the one-time code of the address, then the cookie and the page's key, then the
  // Origin of a POST. The cookie alone (which the browser would also send to any other port of
  // 127.0.0.1) only gets the assets and an empty shell of the page, which fetches the page
  // itself with its key.
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) {
    if (!allowed_host(req.get_header_value("Host"))) {
      text_answer(res, 403, kRefusedHost);
      return httplib::Server::HandlerResponse::Handled;
    }
    // The code is checked before the cookie, because a browser opening the address for the first
    // time has no cookie yet.
    if (req.method == "GET" && req.path == "/" && req.has_param("jeton")) {
      open_session(req.get_param_value("jeton"), res);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!session.cookie_matches(cookie_value(req, kSessionCookie))) {
      text_answer(res, 403, kUnknownSession);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Assets skip the key: the shell loads them through <link> and <script> tags, which cannot add
    // the key header.
    const bool assets = req.method == "GET" && req.path.rfind("/assets/", 0) == 0;
    if (!assets && !session.key_matches(req.get_header_value(kSessionHeader))) {
      // A plain navigation (a GET with no key header, outside /api/) gets the empty shell, and its
      // script then fetches the page with the key it keeps. Any other request without the key gets
      // 403.
      if (req.method == "GET" && !req.has_header(kSessionHeader) && req.path.rfind("/api/", 0) != 0) {
        res.set_content(shell(""), "text/html; charset=utf-8");
      } else {
        text_answer(res, 403, kUnknownSession);
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    // The Origin is checked only when present. GET requests are never refused here on their
    // Origin.
    if (req.method != "GET" && req.has_header("Origin") && !allowed_origin(req.get_header_value("Origin"))) {
      text_answer(res, 403, kRefusedOrigin);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.get_header_value_count("Content-Length") > 0) {
      // Refused on its announced size, before a byte of the body is read.
      unsigned long long length = 0;
      try {
        length = std::stoull(req.get_header_value("Content-Length"));
      } catch (const std::exception&) {
        // A length that cannot be parsed is taken as the maximum, so it is refused as too big.
        length = ~0ull;
      }
      if (length > kMaxPayload) {
        text_answer(res, 413, kTooBig);
        // The body is never read, so the connection is closed rather than reused with unread bytes
        // still waiting on it.
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // Reached only by a request that passed every guard above.
    exchange.heard_from_page();
    return httplib::Server::HandlerResponse::Unhandled;
  }

  // The one-time code exchanged for the cookie and the key; the key goes to the page in a page
  // of its own, which keeps it and leaves for the home page (so that no address of the history
  // carries the code).
  void open_session(const std::string& code, httplib::Response& res) {
    SessionKeys keys;
    switch (session.open(code, keys)) {
      case WebSession::Opening::Unknown:
        text_answer(res, 403, kUnknownSession);
        return;
      case WebSession::Opening::Spent:
        text_answer(res, 403, kSpentCode);
        return;
      case WebSession::Opening::Opened:
        break;
    }
    // HttpOnly keeps the cookie from the page's script, and SameSite=Strict keeps other sites'
    // pages from sending it.
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + keys.cookie + "; Path=/; HttpOnly; SameSite=Strict");
    // The shell's meta carries the key and the home path, for the script to keep and to go to
    // next.
    res.set_content(shell("<meta name=\"vntemail-cle\" content=\"" + escape_html(keys.key) + "\" data-home=\"" +
                          escape_html(home()) + "\">"),
                    "text/html; charset=utf-8");
  }

  // A page without content: the script, which fetches the page with the key it keeps.
  static std::string shell(const std::string& meta) {
    return "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">" + meta +
           "<title>VNTEMAIL</title><link rel=\"stylesheet\" href=\"/assets/style.css\"></head>\n"
           "<body data-shell=\"1\"><main id=\"page\"></main><script src=\"/assets/app.js\"></script></body></html>\n";
  }

  std::string layout(const std::string& current, const std::string& body, const httplib::Request& req) {
    std::string nav = "<nav><span class=\"brand\">VNTEMAIL</span>";
    std::string title = "VNTEMAIL";
    {
      std::lock_guard lock(mutex);
      for (const Page& p : pages) {
        if (p.label.empty()) continue;
        // The nav key is the path without its leading slash, so "/envoi" gives "envoi", while "/"
        // gives "accueil".
        std::string key = p.path.size() > 1 ? p.path.substr(1) : "accueil";
        bool here = p.path == current;
        if (here) title += " – " + p.label;
        nav += "<a href=\"" + escape_html(p.path) + "\" data-nav=\"" + escape_html(key) + "\"" +
               (here ? " class=\"current\" aria-current=\"page\"" : "") + ">" + escape_html(p.label) + "</a>";
      }
    }
    nav += "</nav>";
    std::string notice;
    // avis and erreur arrive on the redirect that post builds after an action, and erreur=1 adds
    // the error class.
    if (req.has_param("avis") && !req.get_param_value("avis").empty()) {
      bool error = req.get_param_value("erreur") == "1";
      notice = std::string("<div id=\"notice\" class=\"") + (error ? "notice error" : "notice") + "\" role=\"status\">" +
               escape_html(req.get_param_value("avis")) + "</div>";
    }
    return "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + escape_html(title) + "</title>"
           "<link rel=\"stylesheet\" href=\"/assets/style.css\"></head>\n<body>" +
           nav + notice + "<main id=\"page\">" + body + "</main>" +
           "<div id=\"screen-window\"></div><div id=\"modal-layer\"></div><div id=\"waiting\"></div>"
           "<script src=\"/assets/app.js\"></script></body></html>\n";
  }

  void get(const httplib::Request& req, httplib::Response& res) {
    GuardedHttpServer::request_read();
    if (req.path == "/") {
      // "/" is redirected with 303 to home, the first registered page.
      res.set_redirect(home(), 303);
      return;
    }
    if (req.path.rfind("/assets/", 0) == 0) {
      // 8 is the length of "/assets/", so "/assets/app.js" gives "app.js".
      std::string name = req.path.substr(8);
      for (const auto& [asset, bytes] : builtin_assets()) {
        if (asset == name) {
          res.set_content(std::string(bytes), content_type_of(name).c_str());
          return;
        }
      }
      text_answer(res, 404, "Fichier introuvable.");
      return;
    }
    if (req.path == "/api/view") {
      view(req, res);
      return;
    }
    std::optional<Page> page = find_page(req.path);
    if (!page) {
      text_answer(res, 404, "Page introuvable.");
      return;
    }
    Request request = to_request(req);
    std::string body;
    std::string failure;
    // The body function is copied out of the Page, so the host thread runs it with no lock held.
    auto draw = page->body;
    // When the host stays busy past kHostLimit, the answer is 503, still inside the full layout.
    if (!on_host([&] { body = draw(request); }, failure)) {
      res.status = 503;
      res.set_content(layout(req.path, "<p class=\"notice error\">" + escape_html(kBusy) + "</p>", req), "text/html; charset=utf-8");
      return;
    }
    // An exception from the page becomes a 500 whose body is its text, inside the layout.
    if (!failure.empty()) {
      res.status = 500;
      body = "<p class=\"notice error\">" + escape_html("La page n'a pas pu être affichée : " + failure) + "</p>";
    }
    res.set_content(layout(req.path, body, req), "text/html; charset=utf-8");
  }

  // Runs a page's or an action's `work` on the host thread; false when the host stayed busy.
  // What it throws never reaches the server: its text comes back in `failure`.
  bool on_host(const std::function<void()>& work, std::string& failure) {
    // Exceptions derived from std::exception are caught on the host thread, and their text is
    // written into failure.
    return exchange.run_on_host([&] {
      try {
        work();
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }, kHostLimit);
  }

  void view(const httplib::Request& req, httplib::Response& res) {
    // The version the page already has; with no parameter it is 0.
    long after = 0;
    try {
      if (req.has_param("after")) after = std::stol(req.get_param_value("after"));
    } catch (const std::exception&) {
      text_answer(res, 400, kUnreadable);
      return;
    }
    // Past the bound (many tabs), a poll is held briefly: the threads stay for the pages.
    struct Held {
      std::atomic<int>& count;
      // fetch_add returns the count before this poll joins. Counts 0 to 15 give a long hold, so
      // the 17th poll held at once gets kShortPoll.
      bool long_hold = count.fetch_add(1) < kMaxLongPolls;
      ~Held() { count.fetch_sub(1); }
    } held{long_polls};
    auto until = std::chrono::steady_clock::now() + (held.long_hold ? std::chrono::seconds(kLongPoll) : kShortPoll);
    // The first view waits zero milliseconds, so a version that has already moved is answered at
    // once.
    View v = exchange.view(after, std::chrono::milliseconds(0));
    // Waits in kPollSlice steps, so a stop or a host shutdown ends the poll within one slice. At
    // the deadline the unchanged version is returned, and the page polls again.
    while (v.version == after && !stopping && !exchange.is_shut_down() && std::chrono::steady_clock::now() < until)
      v = exchange.view(after, kPollSlice);
    nlohmann::json j = {{"version", v.version}, {"screen", v.screen}, {"modal", v.modal}, {"waiting", v.waiting}};
    // The replace error handler swaps invalid UTF-8 for U+FFFD instead of throwing while the JSON
    // is written.
    res.set_content(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
  }

  void post(const httplib::Request& req, httplib::Response& res) {
    GuardedHttpServer::request_read();
    if (req.path == "/api/action" || req.path == "/api/answer") {
      // Parsing without exceptions: a malformed body is returned as a discarded value, which is
      // checked on the next line.
      nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
      if (j.is_discarded() || !j.is_object()) {
        text_answer(res, 400, kUnreadable);
        return;
      }
      Input input;
      bool waits = false;
      if (req.path == "/api/action") {
        std::string kind;
        if (!string_member(j, "kind", kind) || !string_member(j, "name", input.action.name) ||
            !string_member(j, "value", input.action.value)) {
          text_answer(res, 400, kUnreadable);
          return;
        }
        static const std::map<std::string, ScreenAction::Kind> kinds = {
            {"branch", ScreenAction::Branch}, {"set", ScreenAction::Set},
            {"focus", ScreenAction::Focus}, {"close", ScreenAction::Close}};
        auto k = kinds.find(kind);
        // Every kind except close needs a control name; for example, {"kind":"branch"} with no
        // name gets 400.
        if (k == kinds.end() || (k->second != ScreenAction::Close && input.action.name.empty())) {
          text_answer(res, 400, "Action inconnue : « " + kind + " ».");
          return;
        }
        input.kind = Input::Action;
        input.action.kind = k->second;
        // post returns false when nothing is waiting for an action, and the answer is then 409.
        waits = exchange.post(std::move(input));
        if (!waits) text_answer(res, 409, "Aucun écran n'attend d'action.");
      } else {
        input.kind = Input::Answer;
        auto cancel = j.find("cancel");
        // cancel counts only when it is the boolean true; "true" as a string or 1 leaves the
        // answer not cancelled.
        input.cancelled = cancel != j.end() && cancel->is_boolean() && cancel->get<bool>();
        if (!string_member(j, "value", input.answer)) {
          text_answer(res, 400, kUnreadable);
          return;
        }
        waits = exchange.post(std::move(input));
        if (!waits) text_answer(res, 409, "Aucune boîte de dialogue n'attend de réponse.");
      }
      if (waits) res.status = 204;
      return;
    }
    if (req.path == "/api/upload") {
      // Requires a multipart body with a part named "file" that carries a file name.
      if (!req.is_multipart_form_data() || !req.has_file("file") || req.get_file_value("file").filename.empty()) {
        text_answer(res, 400, "Aucun fichier reçu.");
        return;
      }
      httplib::MultipartFormData part = req.get_file_value("file");
      // The payload limit covers the whole form, and this one covers the file alone.
      if (part.content.size() > kMaxUpload) {
        text_answer(res, 413, kTooBig);
        return;
      }
      Input input;
      input.kind = Input::Answer;
      input.upload = true;
      input.file_name = std::move(part.filename);
      input.file_content = std::move(part.content);
      if (exchange.post(std::move(input)))
        res.status = 204;
      else
        text_answer(res, 409, "Aucune boîte d'ouverture de fichier n'attend de fichier.");
      return;
    }
    std::function<ActionResult(const Request&)> action;
    {
      std::lock_guard lock(mutex);
      // The action is copied under the lock and run outside it, on the host thread.
      if (auto it = actions.find(req.path); it != actions.end()) action = it->second;
    }
    if (!action) {
      text_answer(res, 404, "Page introuvable.");
      return;
    }
    Request request = to_request(req);
    ActionResult result;
    std::string failure;
    if (!on_host([&] { result = action(request); }, failure)) {
      text_answer(res, 503, kBusy);
      return;
    }
    if (!failure.empty()) {
      // A thrown action drops its redirect and goes home with an error notice.
      result.redirect.clear();
      result.notice = "L'action n'a pas pu aboutir : " + failure;
      result.error = true;
    }
    std::string target = result.redirect.empty() || result.redirect[0] != '/' || result.redirect.rfind("//", 0) == 0
                             ? home()  // only a path of this server, never another site
                             : result.redirect;
    if (!result.notice.empty()) {
      // The notice joins any existing query with "&", otherwise it opens one with "?".
      target += target.find('?') == std::string::npos ? "?" : "&";
      target += "avis=" + percent_encode(result.notice);
      if (result.error) target += "&erreur=1";
    }
    res.set_redirect(target, 303);
  }
};

// A missing field gives an empty string.
std::string Request::field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Only spaces and tabs are trimmed, so " \ta b \t" gives "a b", and a field that is all blanks
// gives "".
std::string Request::trimmed_field(const std::string& name) const {
  const std::string value = field(name);
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

Server::Server(Exchange& exchange, std::string code) : impl_(std::make_unique<Impl>(exchange, std::move(code))) {
  httplib::Server& http = impl_->http;
  // The CSP allows only this server's own scripts and styles, which is why the page carries no
  // inline script or style.
  http.set_default_headers({
      {"Content-Security-Policy", "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'"},
      {"X-Content-Type-Options", "nosniff"},
      // "no-referrer" would make the browser send "Origin: null" with the page's own POSTs.
      {"Referrer-Policy", "same-origin"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", "no-store"},
  });
  // Bodies over this length are refused by the library, and the error handler below gives them the
  // kTooBig text.
  http.set_payload_max_length(kMaxPayload);
  // The library's default adds SO_REUSEPORT, with which a second session on the same port would
  // bind it too and take half of the first one's requests: the port stays this session's alone.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return impl_->guard(req, res);
  });
  // Every GET and POST reaches get or post only after guard returned Unhandled.
  http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->get(req, res); });
  http.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->post(req, res); });
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // Answers that already have a body keep it; only bare error statuses get a French text.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 413)
      text_answer(res, 413, kTooBig);
    else if (res.status == 404 || res.status == 405)
      text_answer(res, res.status, "Page introuvable.");
    else
      text_answer(res, res.status, kUnreadable);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    text_answer(res, 500, "Erreur interne du serveur de vntemail.");
  });
}

Server::~Server() { stop(); }

// Pages keep their registration order, which sets the nav bar's order and makes the first one
// home.
void Server::add_page(const std::string& path, const std::string& label,
                      std::function<std::string(const Request&)> body) {
  std::lock_guard lock(impl_->mutex);
  impl_->pages.push_back({path, label, std::move(body)});
}

void Server::add_hidden_page(const std::string& path, std::function<std::string(const Request&)> body) {
  std::lock_guard lock(impl_->mutex);
  impl_->pages.push_back({path, std::string(), std::move(body)});
}

void Server::add_action(const std::string& path, std::function<ActionResult(const Request&)> action) {
  std::lock_guard lock(impl_->mutex);
  // Registering the same path twice replaces the earlier action.
  impl_->actions[path] = std::move(action);
}

bool Server::start(int port, std::string& error) {
  if (impl_->thread.joinable()) {
    error = "Le serveur de vntemail est déjà démarré.";
    return false;
  }
  if (port < 0 || port > 65535) {
    error = "Port " + std::to_string(port) + " invalide : un nombre de 1 à 65535, ou 0 pour un port libre.";
    return false;
  }
  if (port == 0) {
    port = impl_->http.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      error = "Aucun port libre sur 127.0.0.1 : le serveur de vntemail ne peut pas démarrer.";
      return false;
    }
  } else if (!impl_->http.bind_to_port("127.0.0.1", port)) {
    error = "Le port " + std::to_string(port) + " de 127.0.0.1 est déjà pris : choisissez-en un autre avec --port.";
    return false;
  }
  impl_->port = port;
  // Cleared here so that a server started after a stop serves long polls again.
  impl_->stopping = false;
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // The library's stop() does nothing until its loop runs: a stop that came sooner (Ctrl+C
  // right after the start) would leave the thread accepting forever and stop() joining it.
  for (int i = 0; i < 5000 && !impl_->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

int Server::port() const { return impl_->port; }

std::string Server::address() const {
  // The address carries the one-time code that guard exchanges for the cookie and the key.
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?jeton=" + impl_->session.code();
}

void Server::expire_code_after(std::chrono::seconds lifetime) { impl_->session.expire_code_after(lifetime); }

void Server::stop() {
  // With no running thread, stop does nothing, so the destructor can call it after an explicit
  // stop.
  if (!impl_->thread.joinable()) return;
  // stopping is set before the library stops, so long polls still running end within one
  // kPollSlice and the join can return.
  impl_->stopping = true;
  impl_->http.stop();
  impl_->http.cut_reads();
  impl_->thread.join();
}

}  // namespace host::web
