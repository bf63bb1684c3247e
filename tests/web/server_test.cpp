// The web server on a real loopback port, driven by a real HTTP client: the session, Host and
// Origin guards, the page layout, the API that carries the page's answers and uploads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/web/server.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_exchange.h"
#include "tests/web/page_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using host::web::Exchange;
using host::web::Server;
using host::web::WebDialogs;

namespace {

// The exact body the server sends for a request without a valid session. The cases below compare
// whole bodies against it, so any change in the server's wording must be made here too.
constexpr const char* kUnknownSession = "Session inconnue : ouvrez l'adresse affichée par « vntemail ui ».\n";
// Body for a code that was already spent or has expired. SetUp spends the fixture's code, so a
// second use of it must get this text and not kUnknownSession.
constexpr const char* kSpentCode =
    "Cette adresse a déjà servi ou a expiré : relancez « vntemail ui » pour en obtenir une nouvelle.\n";

// Fixture that runs a real Server on a free loopback port with two pages and one action, opens a
// session with its one-time code, and keeps the session headers that later requests need. Tests
// that need the host's job loop call run_host_thread first; the others act as the host thread
// themselves.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test's name make the spool folder unique, so tests run in parallel or one
    // after another never share upload folders.
    spool = fs::path(::testing::TempDir()) / ("spool-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears a folder left behind by an earlier crashed run of the same test.
    fs::remove_all(spool);
    code = host::web::new_session_token();
    server = std::make_unique<Server>(exchange, code);
    // The page echoes the filtre field unescaped, which lets the layout test check that a page's
    // body is inserted as the page's own HTML.
    server->add_page("/documents", "Documents", [](const host::web::Request& r) {
      return "<p>Liste" + (r.fields.count("filtre") ? " " + r.fields.at("filtre") : std::string()) + "</p>";
    });
    server->add_page("/journal", "Journal", [](const host::web::Request&) { return std::string("<p>Journal</p>"); });
    // The action counts its runs in an atomic because it runs on a server thread while the test
    // reads the count. Its notice ends in " <b>" so the redirect test can see it encoded in the
    // Location header.
    server->add_action("/documents/envoyer", [this](const host::web::Request& r) {
      ++actions;
      return host::web::ActionResult{"/documents", "Envoyé : " + r.fields.at("ident") + " <b>", false};
    });
    std::string error;
    // Port 0 lets the system choose a free port; port() then gives the one chosen.
    ASSERT_TRUE(server->start(0, error)) << error;
    port = server->port();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30s);
    // Spends code to open the session. The keys returned become the headers used by every request
    // that must pass the guards.
    auto opened = open_session(*client, code);
    ASSERT_TRUE(opened);
    keys = *opened;
    cookie = session_headers(keys);
  }

  void TearDown() override {
    // The exchange is shut down first so that serve_jobs returns and pending long polls end. Only
    // then can the host thread be joined and the server stopped without waiting on them.
    exchange.shutdown();
    if (host_thread.joinable()) host_thread.join();
    server->stop();
    fs::remove_all(spool);
  }

  // The idle loop of `vntemail ui`, for the tests whose main thread is not the host thread.
  void run_host_thread() {
    host_thread = std::thread([this] { exchange.serve_jobs(); });
  }

  // As the page does: reads the view until a modal shows.
  std::string wait_modal() {
    // Each read passes the last seen version as after=, so the next request waits for a newer view
    // instead of returning the same one. At most 100 reads are made before it gives up with an
    // empty string.
    long version = 0;
    for (int i = 0; i < 100; ++i) {
      auto res = client->Get("/api/view?after=" + std::to_string(version), cookie);
      if (!res || res->status != 200) return {};
      auto pos = res->body.find("\"version\":");
      // The offset 10 is the length of "\"version\":"; std::stol reads the digits after it and
      // stops at the next non-digit.
      version = std::stol(res->body.substr(pos + 10));
      if (res->body.find("data-modal=") != std::string::npos) return res->body;
    }
    return {};
  }

  // A socket connected to the server, -1 when it cannot connect.
  int connect_socket() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
  }

  // One request written on a plain socket, the whole answer read back.
  std::string raw_exchange(const std::string& request) {
    int fd = connect_socket();
    std::string out;
    // Used where the HTTP client would hide what is tested: a raw Location header, an answer sent
    // before a body, or a connection made by another user.
    if (fd >= 0 && ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      // Read up to the end of the answer's body (the server may keep the connection open).
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        auto head_end = out.find("\r\n\r\n");
        auto length_at = out.find("Content-Length: ");
        // Keeps reading until the head is complete and carries a Content-Length within it.
        if (head_end == std::string::npos || length_at == std::string::npos || length_at > head_end) continue;
        // Stops once the head, its blank line and the announced body are in. With the head ending
        // at offset 100 and "Content-Length: 20", reading stops at 124 bytes; std::stoul stops at
        // the "\r" after the digits.
        if (out.size() >= head_end + 4 + std::stoul(out.substr(length_at + 16))) break;
      }
    }
    ::close(fd);
    return out;
  }

  // Adds the session's headers to the extra ones, keeping the test's own Host or Origin entries
  // alongside them.
  httplib::Headers with_cookie(httplib::Headers more) {
    more.insert(cookie.begin(), cookie.end());
    return more;
  }

  // Shared by the fixture's server and by the extra servers and dialogs that the tests create.
  Exchange exchange{5s};
  fs::path spool;
  std::string code;               // the address's one-time code, spent by SetUp
  host::web::SessionKeys keys;    // what the exchange gave the page
  std::unique_ptr<Server> server;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers cookie;
  std::thread host_thread;
  // Atomic because the action increments it on a server thread.
  std::atomic<int> actions{0};
  int port = 0;
};

}  // namespace

// Each case sends one request and checks its status, body and frame header. The second half checks
// how a fresh code mints the session's secrets, that another local user is refused, and that an
// expired code opens nothing.
TEST_F(ServerTest, SessionHostAndOriginGuards) {
  run_host_thread();
  std::string p = std::to_string(port);
  // Flipping the last character gives a string of the right form that surely differs from code: a
  // last "A" becomes "B", anything else becomes "A".
  std::string other = code;  // one character changed
  other.back() = other.back() == 'A' ? 'B' : 'A';
  const httplib::Headers cookie_alone = {{"Cookie", "vntemail_session=" + keys.cookie}};
  // Sends the one-time code in both places, to check that the code is never accepted as the
  // session's cookie or key.
  const httplib::Headers code_as_cookie = {{"Cookie", "vntemail_session=" + code}, {"X-Vntemail-Session", code}};
  httplib::Headers wrong_key = cookie_alone;
  // The cookie repeated as the key header: a key that is present but wrong.
  wrong_key.emplace("X-Vntemail-Session", keys.cookie);
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
    std::string body;  // the whole body when not empty
  };
  std::vector<Case> cases = {
      {"no cookie", "GET", "/documents", {}, 403, kUnknownSession},
      {"no cookie, asset", "GET", "/assets/app.js", {}, 403, kUnknownSession},
      {"no cookie, API", "GET", "/api/view?after=0", {}, 403, kUnknownSession},
      {"wrong cookie", "GET", "/documents", {{"Cookie", "vntemail_session=" + other}}, 403, kUnknownSession},
      {"wrong code", "GET", "/?jeton=" + other, {}, 403, kUnknownSession},
      {"empty code", "GET", "/?jeton=", {}, 403, kUnknownSession},
      {"code used a second time", "GET", "/?jeton=" + code, {}, 403, kSpentCode},
      {"the code as cookie and key", "GET", "/documents", code_as_cookie, 403, kUnknownSession},
      // The browser sends the cookie to any port of 127.0.0.1: alone it gets no data, no action.
      {"cookie alone, page", "GET", "/documents?filtre=secret", cookie_alone, 200, ""},
      {"cookie alone, API", "GET", "/api/view?after=0", cookie_alone, 403, kUnknownSession},
      {"cookie alone, action", "POST", "/documents/envoyer", cookie_alone, 403, kUnknownSession},
      {"cookie alone, answer", "POST", "/api/answer", cookie_alone, 403, kUnknownSession},
      {"cookie and a wrong key", "GET", "/documents", wrong_key, 403, kUnknownSession},
      {"another Host, with the session", "GET", "/documents", with_cookie({{"Host", "evil.example:" + p}}), 403, "Adresse refusée.\n"},
      {"another Host, with the code", "GET", "/?jeton=" + other, {{"Host", "evil.example:" + p}}, 403, "Adresse refusée.\n"},
      {"another port", "GET", "/documents", with_cookie({{"Host", "127.0.0.1:1"}}), 403, "Adresse refusée.\n"},
      {"foreign Origin on a POST", "POST", "/documents/envoyer", with_cookie({{"Origin", "http://evil.example"}}), 403,
       "Origine refusée : cette requête ne vient pas de la page de vntemail.\n"},
      {"foreign Origin, API", "POST", "/api/answer", with_cookie({{"Origin", "http://127.0.0.1:" + p + ".evil.example"}}), 403,
       "Origine refusée : cette requête ne vient pas de la page de vntemail.\n"},
      {"localhost name", "GET", "/documents", with_cookie({{"Host", "localhost:" + p}}), 200, ""},
      {"no box waits", "POST", "/api/answer", with_cookie({{"Origin", "http://localhost:" + p}}), 409,
       "Aucune boîte de dialogue n'attend de réponse.\n"},
      {"unknown page", "GET", "/etc/passwd", cookie, 404, "Page introuvable.\n"},
  };
  for (const Case& c : cases) {
    // Every POST carries the same small JSON body, so a refused request is refused by the guards
    // and not for lack of a body.
    auto res = c.method == "GET" ? client->Get(c.path, c.headers)
                                 : client->Post(c.path, c.headers, std::string("{\"value\":\"1\"}"), "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body) << c.what;
    }
    // Checked on refusals too, so every answer, not only pages, forbids framing.
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << c.what;
    // A request that was refused, or that sent no key header, must not show the page's content,
    // even when the status is 200 as it is for the cookie alone.
    if (c.status != 200 || c.headers.count("X-Vntemail-Session") == 0) {
      EXPECT_EQ(res->body.find("Liste"), std::string::npos) << c.what << ": no page content without the key";
    }
  }
  // Counted across all cases: the refused POSTs to the action never reached its handler.
  EXPECT_EQ(actions, 0) << "the refused action never ran";
  // The cookie alone is answered with the page shell that loads the script, but the shell holds no
  // key, so the script cannot read data with it.
  auto shell = client->Get("/documents", cookie_alone);
  ASSERT_TRUE(shell);
  EXPECT_NE(shell->body.find("<script src=\"/assets/app.js\"></script>"), std::string::npos) << shell->body;
  EXPECT_EQ(shell->body.find("vntemail-cle"), std::string::npos) << "the shell never carries the key";

  // A fresh code: the session's secrets are new ones, never the code; the cookie is strict and
  // out of the scripts' reach. An expired code opens nothing.
  std::string fresh = host::web::new_session_token();
  EXPECT_NE(fresh, code) << "each address has a code of its own";
  // Both servers share the fixture's exchange; expired has its code expired at once by a zero
  // delay.
  Server second(exchange, fresh);
  Server expired(exchange, host::web::new_session_token());
  std::string error;
  ASSERT_TRUE(second.start(0, error)) << error;
  ASSERT_TRUE(expired.start(0, error)) << error;
  expired.expire_code_after(0s);
  httplib::Client to_second("127.0.0.1", second.port());
  auto res = to_second.Get("/?jeton=" + fresh);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string set_cookie = res->get_header_value("Set-Cookie");
  // Skips the 17 characters of "vntemail_session=" and takes the 43 that follow as the minted
  // cookie value, then checks the whole header against it.
  const std::string minted = set_cookie.substr(17, 43);
  EXPECT_EQ(set_cookie, "vntemail_session=" + minted + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_NE(minted, fresh);
  // The first page opened by the code carries the key in a meta tag, and that key differs from
  // both the cookie and the code.
  EXPECT_NE(res->body.find("<meta name=\"vntemail-cle\" content=\""), std::string::npos) << res->body;
  EXPECT_EQ(res->body.find(minted), std::string::npos) << "the key is not the cookie";
  EXPECT_EQ(res->body.find(fresh), std::string::npos) << "the key is not the code";
  // Another local user gets nothing at all, even with the session's cookie and key.
  if (::geteuid() == 0) {
    const std::string request = "GET /documents HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nCookie: vntemail_session=" +
                                keys.cookie + "\r\nX-Vntemail-Session: " + keys.key + "\r\nConnection: close\r\n\r\n";
    const pid_t child = ::fork();
    if (child == 0) {
      // The child takes uid and gid 65534, a user other than the server's, and reports through its
      // exit status: 2 if it could not switch, 0 if the server answered nothing, 1 otherwise.
      // _exit skips the test framework's exit handlers in the child.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(raw_exchange(request).empty() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "served to another user: " << status;
    // The same bytes sent by the session's own user get an answer, so the child's empty answer
    // came from the user check and not from a malformed request.
    EXPECT_FALSE(raw_exchange(request).empty()) << "served to the session's own user";
  }
  httplib::Client to_expired("127.0.0.1", expired.port());
  // The part from "/?" onward of the address the server offers, holding its code, sent after that
  // code has expired.
  auto late = to_expired.Get(expired.address().substr(expired.address().find("/?")));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 403);
  EXPECT_EQ(late->body, kSpentCode);
}

// Checks the security headers and layout of a page, that the assets are served with their types,
// and that a form action redirects with its notice encoded in the Location.
TEST_F(ServerTest, PagesAssetsAndActions) {
  run_host_thread();
  // filtre reaches the page body as it is, avis becomes the notice and must come out escaped, and
  // erreur=1 gives the notice its error class.
  auto page = client->Get("/documents?filtre=%3Cimg%20src%3Dx%3E&avis=%3Cscript%3Ealert(1)%3C%2Fscript%3E&erreur=1", cookie);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'");
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  // Not "no-referrer": with it the browser sends "Origin: null" with the page's own posts.
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "same-origin");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  const std::string& html = page->body;
  // The current page's link is marked, the other is a plain link, and the fixed layers for the
  // screen, modals and waiting are present.
  for (const char* part : {"<a href=\"/documents\" data-nav=\"documents\" class=\"current\"",
                           "<a href=\"/journal\" data-nav=\"journal\">Journal</a>",
                           "<div id=\"notice\" class=\"notice error\"",
                           "&lt;script&gt;alert(1)&lt;/script&gt;",
                           "<main id=\"page\"><p>Liste <img src=x></p></main>",  // the body is the page's own HTML
                           "<div id=\"screen-window\"></div><div id=\"modal-layer\"></div><div id=\"waiting\"></div>",
                           "<script src=\"/assets/app.js\"></script>",
                           "<link rel=\"stylesheet\" href=\"/assets/style.css\">"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script";

  struct Asset {
    const char* path;
    const char* type;
  };
  // Each asset is checked for its exact content type, for no-store and for a non-empty body.
  for (Asset a : {Asset{"/assets/app.js", "text/javascript; charset=utf-8"}, Asset{"/assets/style.css", "text/css; charset=utf-8"}}) {
    auto res = client->Get(a.path, cookie);
    ASSERT_TRUE(res) << a.path;
    EXPECT_EQ(res->status, 200) << a.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), a.type) << a.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << a.path;
    EXPECT_FALSE(res->body.empty()) << a.path;
  }

  // Read off the wire: the client would decode the Location header.
  std::string form = "ident=F2026-0042";
  std::string answer = raw_exchange("POST /documents/envoyer HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nCookie: vntemail_session=" + keys.cookie + "\r\nX-Vntemail-Session: " +
                                    keys.key + "\r\nOrigin: http://127.0.0.1:" +
                                    std::to_string(port) + "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: " + std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
  // 303 sends the browser back to the page with a GET. The notice in the query is percent-encoded
  // UTF-8, so "é" becomes %C3%A9 and " <b>" becomes %20%3Cb%3E.
  EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 303 ") << answer;
  EXPECT_NE(answer.find("\r\nLocation: /documents?avis=Envoy%C3%A9%20%3A%20F2026-0042%20%3Cb%3E\r\n"), std::string::npos)
      << answer;
  EXPECT_EQ(actions, 1);
}

// Holds sixteen connections open, eight half-sent requests and eight long polls. It checks that a
// page still answers within 2 s, that the half-sent requests are closed within a time limit, and
// that stopping the server does not wait on a half-sent one.
TEST_F(ServerTest, PageAnswersWhileSlowClientsAndLongPollsHoldConnections) {
  run_host_thread();
  // Eight clients that send their headers a byte at a time, every 3 s, without a cookie...
  std::vector<int> slow;
  for (int i = 0; i < 8; ++i) {
    int fd = connect_socket();
    ASSERT_GE(fd, 0);
    // Each slow client sends its first byte at once, so the server has taken the connection before
    // the trickle starts.
    ASSERT_EQ(::send(fd, "G", 1, 0), 1);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string request = "ET /documents HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Sends the rest of the request one byte every 3 s to all eight sockets. The 100 ms steps let
    // done stop the thread within one step.
    for (std::size_t at = 0; at < request.size() && !done; ++at) {
      for (int i = 0; i < 30 && !done; ++i) std::this_thread::sleep_for(100ms);
      for (int fd : slow) ::send(fd, request.data() + at, 1, MSG_NOSIGNAL);
    }
  });
  // ... and eight tabs whose long polls wait for a change.
  std::vector<std::thread> polls;
  for (int i = 0; i < 8; ++i)
    polls.emplace_back([&] {
      httplib::Client tab("127.0.0.1", port);
      tab.set_read_timeout(30s);
      // Version 0 with no change pending, so each poll waits until the exchange is shut down.
      tab.Get("/api/view?after=0", cookie);
    });
  std::this_thread::sleep_for(300ms);  // the polls reach the server
  auto start = std::chrono::steady_clock::now();
  auto page = client->Get("/documents", cookie);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(took, 2s) << "a page answers at once";

  // The slow clients are cut off once the time for a whole request is over.
  auto cut_off = [](int fd) {
    char buffer[512];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    // Reads until the server closes (0) or resets the connection. A read that ends in a timeout
    // instead means the server still held the connection after 20 s.
    return n == 0 || errno == ECONNRESET;  // not EAGAIN: the wait did not run out
  };
  start = std::chrono::steady_clock::now();
  for (int fd : slow) {
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_TRUE(cut_off(fd));
  }
  // All eight must be closed within 15 s in total, less than the 20 s receive wait of a single
  // socket.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "cut off within the read limit";
  done = true;
  trickle.join();
  for (int fd : slow) ::close(fd);
  // Ends the long polls, so the tab threads can be joined.
  exchange.shutdown();  // ends the long polls
  for (auto& t : polls) t.join();
  // Stopping does not wait for a slow client's time limit.
  int last = connect_socket();
  ASSERT_GE(last, 0);
  ASSERT_EQ(::send(last, "G", 1, 0), 1);
  // Gives a server thread time to take the connection, so stop has a busy reader to interrupt.
  std::this_thread::sleep_for(200ms);  // taken by a thread of the server
  start = std::chrono::steady_clock::now();
  server->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ::close(last);
}

// Each malformed or unexpected API request gets a status and a whole body. No host thread runs, so
// nothing waits for an action, an answer or a file.
TEST_F(ServerTest, ApiRefusesWhatItCannotRead) {
  struct Case {
    const char* path;
    std::string body;
    int status;
    std::string text;
  };
  std::vector<Case> cases = {
      {"/api/action", "pas du JSON", 400, "Requête illisible.\n"},
      {"/api/action", "[1,2]", 400, "Requête illisible.\n"},
      {"/api/action", "{\"kind\":\"branch\",\"name\":12}", 400, "Requête illisible.\n"},
      {"/api/action", "{\"kind\":\"supprimer\",\"name\":\"X\"}", 400, "Action inconnue : « supprimer ».\n"},
      {"/api/action", "{\"kind\":\"branch\",\"name\":\"VALIDER\"}", 409, "Aucun écran n'attend d'action.\n"},
      {"/api/answer", "{\"value\":\"1\"}", 409, "Aucune boîte de dialogue n'attend de réponse.\n"},
      {"/api/upload", "{}", 400, "Aucun fichier reçu.\n"},
  };
  for (const Case& c : cases) {
    // The body is sent as JSON whatever it holds, so the refusals come from reading the body, not
    // from its type.
    auto res = client->Post(c.path, cookie, c.body, "application/json");
    ASSERT_TRUE(res) << c.path << " " << c.body;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(res->body, c.text) << c.path << " " << c.body;
  }
  // A well-formed upload with no file dialog open gets 409, not 400.
  httplib::MultipartFormDataItems items = {{"file", "contenu", "note.txt", "text/plain"}};
  auto upload = client->Post("/api/upload", cookie, items);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 409);
  EXPECT_EQ(upload->body, "Aucune boîte d'ouverture de fichier n'attend de fichier.\n");
  // Too big: refused on its announced length, before the body is sent.
  std::string answer = raw_exchange("POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nCookie: vntemail_session=" + keys.cookie + "\r\nX-Vntemail-Session: " + keys.key +
                                    "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 60000000\r\n\r\n");
  // Only the head is sent, with a Content-Length of 60000000, above the 50 Mo limit. The 413
  // arrives without the body ever being sent, and raw_exchange sees it as a complete answer.
  EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 413 ") << answer;
  EXPECT_NE(answer.find("\r\n\r\nFichier trop volumineux : 50 Mo au plus.\n"), std::string::npos) << answer;
}

// question blocks this thread until the page answers. The page thread waits for the modal in the
// view, posts the chosen value and expects 204, and question returns that value.
TEST_F(ServerTest, AnswerPostedReachesTheQuestionOnTheHostThread) {
  // The test's thread is the host thread; the page answers from another.
  WebDialogs dialogs(exchange, spool.string());
  std::thread page([&] {
    std::string view = wait_modal();
    EXPECT_NE(view.find("data-modal=\\\"question\\\""), std::string::npos) << view;
    auto res = client->Post("/api/answer", cookie, "{\"value\":\"1\"}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
  });
  // Returns only once the answer has been posted, so joining the page thread afterwards never
  // waits on a modal.
  std::string chosen = dialogs.question("Attention", "Confirmez-vous l'envoi à bad@exemple.fr ?", 2,
                                        host::parse_choices({"1~Oui", "$0~Non", ""}));
  page.join();
  EXPECT_EQ(chosen, "1");
}

// Uploads through open_file and checks where the file is stored, with which modes and content, and
// when release_uploads, the destructor and remove_old_uploads remove its folder.
TEST_F(ServerTest, UploadedFileKeptInsideTheSpoolUnderASafeNameUntilDoneWith) {
  auto dialogs = std::make_unique<WebDialogs>(exchange, spool.string());
  // A NUL byte and a 0xff byte check that the content is stored byte for byte, not as text.
  const std::string content = std::string("%PDF-1.4\n") + std::string(1, '\0') + "binaire\xff";
  // The page thread waits for the open-file modal, then posts the file. open_file returns its path
  // once the upload is in, or an empty path if none came.
  auto upload = [&](const std::string& name) {
    std::thread page([&] {
      wait_modal();
      httplib::MultipartFormDataItems items = {{"file", content, name, "application/octet-stream"}};
      auto res = client->Post("/api/upload", with_cookie({{"Origin", "http://127.0.0.1:" + std::to_string(port)}}), items);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 204);
    });
    auto path = dialogs->open_file("Joindre un fichier", "", {{"Tous les fichiers", "*.*"}});
    page.join();
    return path.value_or("");
  };
  // A name that climbs out of its folder keeps only its last part and is stored one folder below
  // the spool.
  const fs::path file(upload("../../etc/passwd"));
  EXPECT_EQ(file.filename(), "passwd");
  EXPECT_EQ(file.parent_path().parent_path(), spool) << "in a folder of its own inside the spool";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(read_file(file), content);

  // Sent by SMTP (or given up): the folder goes. Handed to the desktop mail program: it stays
  // until it is a week old. Still held at the session's end: it goes.
  dialogs->release_uploads(false);
  EXPECT_FALSE(fs::exists(file.parent_path()));
  const fs::path kept(upload("gardé.pdf"));
  // true: the folder is kept after release and is no longer held by the dialogs.
  dialogs->release_uploads(true);
  const fs::path held(upload("en cours.pdf"));
  // Destroying the dialogs removes the uploads still held, but not the one released with true.
  dialogs.reset();
  EXPECT_FALSE(fs::exists(held.parent_path())) << "removed at the session's end";
  ASSERT_TRUE(fs::exists(kept));
  // A folder newer than the 7-day limit is not removed, so the returned count is 0.
  EXPECT_EQ(host::web::remove_old_uploads(spool.string(), std::chrono::hours(7 * 24)), 0);
  // Dates the folder 8 days back, past the 7-day limit, so the next call removes it and returns 1.
  fs::last_write_time(kept.parent_path(), fs::file_time_type::clock::now() - std::chrono::hours(8 * 24));
  EXPECT_EQ(host::web::remove_old_uploads(spool.string(), std::chrono::hours(7 * 24)), 1);
  EXPECT_FALSE(fs::exists(kept.parent_path()));
}

// Each case pairs a name as a browser may send it with the file name kept. Folders and control
// bytes are dropped, leading dots and spaces are removed, and a placeholder is used when nothing
// is left.
TEST(SafeFileNameTest, NamesFromTheBrowserMadeSafe) {
  struct Case {
    std::string sent;
    std::string kept;
  };
  std::vector<Case> cases = {
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\Alice\\Facture F2026.pdf", "Facture F2026.pdf"},
      {".bashrc", "bashrc"},
      {"...", "fichier"},
      {"", "fichier"},
      {"dossier/", "fichier"},
      {"a\x01" "b\x7f" "c\r\n.txt", "abc.txt"},
      {"pièce|jointe.pdf", "piècejointe.pdf"},  // "|" separates the attachments handed to dispatch
      {"bad\xff\xfe.pdf", "bad.pdf"},
      {" . espace.pdf", "espace.pdf"},
      {std::string(300, 'a') + ".pdf", std::string(200, 'a')},
      {std::string(199, 'a') + "é", std::string(199, 'a')},  // never a character cut in two
  };
  // The long cases show the 200-byte limit: 300 a's followed by ".pdf" keep only 200 a's, and 199
  // a's followed by a two-byte "é" keep the 199 a's and not half of the "é".
  for (const Case& c : cases) EXPECT_EQ(host::web::safe_file_name(c.sent), c.kept) << c.sent;
}
