/*
 * Runs the browser sign-in for a mail account. A loopback listener on a free port receives the
 * browser, and the caller is handed two one-shot links to it. The first link used is answered with
 * a 302 to the provider's authorization address, which carries the state and the S256 challenge. A
 * later request to "/" with the same state gives the code, which token_request exchanges along
 * with the verifier. Fd closes each socket when its scope ends. target_of, answer and redirect
 * handle the small part of HTTP the loop needs.
 */
#include "host/components/mail/oauth2_pkce.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "host/components/mail/loopback_peer.h"
#include "host/runtime/text/secret_text.h"

namespace vnt::mail {
namespace {

// Encodes with the URL-safe alphabet and no padding. A 32-byte SHA-256 digest gives 10 whole
// groups (40 characters) plus 2 leftover bytes (3 characters), so 43 characters in all.
std::string base64url(const unsigned char* data, std::size_t size) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  // One leftover byte yields two characters and two leftover bytes yield three; no '=' is added.
  if (size - i == 1) {
    const unsigned v = data[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    for (int s = 18; s >= 6; s -= 6) out += alphabet[(v >> s) & 63];
  }
  return out;
}

// Owns a descriptor and closes it on scope exit. Copying is deleted so that no descriptor is
// closed twice. Each accepted client is closed at the end of its loop pass, including on
// `continue`.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Decodes one query component. '+' becomes a space before percent-decoding, so an encoded "%2B"
// still comes out as '+'. A failed decode gives an empty string.
std::string unescaped(const std::string& text) {
  std::string spaced = text;
  for (char& c : spaced)
    if (c == '+') c = ' ';
  int length = 0;
  char* raw = curl_easy_unescape(nullptr, spaced.c_str(), static_cast<int>(spaced.size()), &length);
  if (!raw) return {};
  std::string out(raw, static_cast<std::size_t>(length));
  curl_free(raw);
  return out;
}

// The path and the query fields of "GET /path?query HTTP/1.1"; an empty path for anything else.
struct Target {
  std::string path;
  std::map<std::string, std::string> fields;
};

// For "GET /?state=a&code=x HTTP/1.1" this gives path "/" with fields state=a and code=x. Pairs
// without '=' are skipped, and a repeated key keeps its last value.
Target target_of(const std::string& request) {
  Target t;
  const std::string line = request.substr(0, request.find("\r\n"));
  // The search starts after "GET ", so the first space found ends the request target.
  const auto space = line.find(' ', 4);
  if (line.rfind("GET /", 0) != 0 || space == std::string::npos) return t;
  const std::string target = line.substr(4, space - 4);
  const auto q = target.find('?');
  t.path = target.substr(0, q);
  if (q == std::string::npos) return t;
  const std::string query = target.substr(q + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const auto eq = pair.find('=');
    if (eq != std::string::npos) t.fields[unescaped(pair.substr(0, eq))] = unescaped(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return t;
}

void send_all(int fd, const std::string& reply) { (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL); }

void answer(int fd, const char* status, const std::string& text) {
  const std::string page = "<!doctype html><meta charset=\"utf-8\"><p>" + text + "</p>";
  send_all(fd, std::string("HTTP/1.1 ") + status +
                   "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: "
                   "close\r\nContent-Length: " +
                   std::to_string(page.size()) + "\r\n\r\n" + page);
}

// The browser goes on to the provider; the address is not kept in its history nor sent on.
void redirect(int fd, const std::string& url) {
  send_all(fd, "HTTP/1.1 302 Found\r\nLocation: " + url +
                   "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n"
                   "Content-Length: 0\r\n\r\n");
}

std::string escaped(const std::string& value) {
  char* e = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

}  // namespace

// g_checksum writes the 32-byte digest and sets `length` to the number of bytes written.
std::string s256_challenge(const std::string& verifier) {
  unsigned char digest[32];
  gsize length = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  return base64url(digest, length);
}

// Every branch answers the client before it continues or returns. The only way to reach
// token_request is a code that arrived with the right state after a link was used.
Result pkce_sign_in(const OAuth2Provider& provider, const std::function<void(const BrowserLinks& links)>& open,
                    std::chrono::seconds limit, Tokens& out, std::chrono::milliseconds opener_life) {
  // The address is checked before any random value or socket is made, so a bad setting costs
  // nothing.
  if (provider.authorize_url.empty() || !safe_endpoint(provider.authorize_url))
    return failure(invalid_settings, "Adresse de connexion (autorisation) absente ou refusée : « " +
                                         provider.authorize_url + " ».");
  std::string verifier, state, opener_code, user_code;
  // The four secrets are independent, so learning one link code reveals neither the other link,
  // the state nor the verifier.
  if (!host::text::random_secret(verifier) || !host::text::random_secret(state) || !host::text::random_secret(opener_code) || !host::text::random_secret(user_code))
    return failure(signin_unreachable, "Connexion impossible : pas de hasard disponible.");
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free port
  socklen_t address_size = sizeof address;
  // Port 0 lets the kernel choose a port, and getsockname then reads back the one it chose.
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd, 4) != 0 ||
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &address_size) != 0)
    return failure(signin_unreachable, "Connexion impossible : aucun port local disponible pour le retour du navigateur.");
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  // Kept in this process: a command line or an environment can be read by every local user.
  const std::string url = provider.authorize_url + (provider.authorize_url.find('?') == std::string::npos ? "?" : "&") +
                          "response_type=code&client_id=" + escaped(provider.client_id) +
                          "&redirect_uri=" + escaped(redirect_uri) + "&scope=" + escaped(provider.scope) +
                          "&state=" + escaped(state) + "&code_challenge=" + escaped(s256_challenge(verifier)) +
                          "&code_challenge_method=S256&access_type=offline&prompt=consent";
  const std::string link_path = "/connexion/";
  // This clock starts before `open` runs, so the time the opener takes to start is counted against
  // opener_life.
  const auto opener_until = std::chrono::steady_clock::now() + opener_life;
  open(BrowserLinks{redirect_uri.substr(0, redirect_uri.size() - 1) + link_path + opener_code,
                    redirect_uri.substr(0, redirect_uri.size() - 1) + link_path + user_code});

  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool handed_off = false;
  std::string code;
  while (code.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return failure(signin_required, "Connexion non terminée à temps dans le navigateur ; recommencez.");
    pollfd p{listener.fd, POLLIN, 0};
    // Each wait is capped at one second, so the deadline is checked at least that often. A timeout
    // or a poll error just goes round again.
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    Fd client(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.fd < 0) continue;
    // The request line is all we need; a client that sends nothing within a few seconds is dropped.
    std::string request;
    // Reading stops at the first CRLF, at 16 KiB, after 5 s with no data, or on close or error. A
    // partial request line then parses as an empty path.
    while (request.find("\r\n") == std::string::npos && request.size() < 16 * 1024) {
      pollfd c{client.fd, POLLIN, 0};
      if (::poll(&c, 1, 5000) <= 0) break;
      char buf[2048];
      const ssize_t n = ::recv(client.fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // Another local user may reach this port, but only the user's own browser counts.
    if (auto uid = loopback_peer_uid(client.fd); uid && *uid != ::geteuid()) {
      answer(client.fd, "403 Forbidden", "Connexion refusée : cette demande ne vient pas de l'utilisateur connecté.");
      continue;
    }
    Target target = target_of(request);
    if (target.path.rfind(link_path, 0) == 0) {
      // One hand-off only: the first link used makes both useless.
      const std::string given = target.path.substr(link_path.size());
      // user_code stays valid until the sign-in ends, while opener_code is valid only before
      // opener_until. Both are refused once handed_off is set.
      const bool live = !handed_off && (host::text::same_secret(given, user_code) ||
                                        (host::text::same_secret(given, opener_code) && std::chrono::steady_clock::now() < opener_until));
      if (!live) {
        answer(client.fd, "410 Gone", "Lien de connexion déjà utilisé ou expiré : recommencez depuis le terminal.");
        continue;
      }
      handed_off = true;
      redirect(client.fd, url);
      continue;
    }
    // A redirect that arrives before any link was used is refused, even if its state matches.
    if (!handed_off || target.path != "/" || !host::text::same_secret(target.fields["state"], state)) {
      answer(client.fd, "400 Bad Request", "Demande de connexion inconnue.");
      continue;
    }
    // An error from the provider ends the sign-in at once instead of waiting for another redirect.
    if (!target.fields["error"].empty()) {
      answer(client.fd, "400 Bad Request", "Connexion refusée.");
      return failure(signin_required, "Connexion refusée dans le navigateur.");
    }
    code = target.fields["code"];
    // A redirect with the right state but no code leaves `code` empty, so the loop keeps listening
    // until the deadline.
    if (code.empty()) answer(client.fd, "400 Bad Request", "Demande de connexion inconnue.");
    else answer(client.fd, "200 OK", "Connexion réussie : vous pouvez fermer cette page et revenir au terminal.");
  }
  std::string error;
  // The result of the exchange is returned as is, and `out` is filled only by token_request.
  return token_request(provider,
                       {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirect_uri},
                        {"code_verifier", verifier}},
                       out, error);
}

}  // namespace vnt::mail
