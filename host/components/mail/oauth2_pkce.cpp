#include "host/components/mail/oauth2_pkce.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

namespace vnt::mail {
namespace {

std::string base64url(const unsigned char* data, std::size_t size) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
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

// Unpredictable text: 32 random bytes from the kernel, base64url (43 characters).
bool random_text(std::string& out) {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  out = base64url(bytes, sizeof bytes);
  return true;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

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

// The query of "GET /path?query HTTP/1.1", split into its fields.
std::map<std::string, std::string> query_of(const std::string& request) {
  std::map<std::string, std::string> fields;
  const auto line_end = request.find("\r\n");
  const std::string line = request.substr(0, line_end);
  const auto q = line.find('?');
  const auto space = line.find(' ', line.find(' ') + 1);
  if (line.rfind("GET ", 0) != 0 || q == std::string::npos || space == std::string::npos || q > space) return fields;
  const std::string query = line.substr(q + 1, space - q - 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const auto eq = pair.find('=');
    if (eq != std::string::npos) fields[unescaped(pair.substr(0, eq))] = unescaped(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

void answer(int fd, bool ok) {
  const std::string page = ok ? "<!doctype html><meta charset=\"utf-8\"><p>Connexion réussie : vous pouvez fermer cette "
                                "page et revenir au terminal.</p>"
                              : "<!doctype html><meta charset=\"utf-8\"><p>Demande de connexion inconnue.</p>";
  const std::string reply = std::string(ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request") +
                            "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\n\r\n" + page;
  (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

std::string escaped(const std::string& value) {
  char* e = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

}  // namespace

std::string s256_challenge(const std::string& verifier) {
  unsigned char digest[32];
  gsize length = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  return base64url(digest, length);
}

Result pkce_sign_in(const OAuth2Provider& provider, const std::function<void(const std::string& url)>& open,
                    std::chrono::seconds limit, Tokens& out) {
  if (provider.authorize_url.empty() || !safe_endpoint(provider.authorize_url))
    return failure(invalid_settings, "Adresse de connexion (autorisation) absente ou refusée : « " +
                                         provider.authorize_url + " ».");
  std::string verifier, state;
  if (!random_text(verifier) || !random_text(state))
    return failure(signin_unreachable, "Connexion impossible : pas de hasard disponible.");
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free port
  socklen_t address_size = sizeof address;
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd, 4) != 0 ||
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &address_size) != 0)
    return failure(signin_unreachable, "Connexion impossible : aucun port local disponible pour le retour du navigateur.");
  const std::string redirect = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  const std::string url = provider.authorize_url + (provider.authorize_url.find('?') == std::string::npos ? "?" : "&") +
                          "response_type=code&client_id=" + escaped(provider.client_id) +
                          "&redirect_uri=" + escaped(redirect) + "&scope=" + escaped(provider.scope) +
                          "&state=" + escaped(state) + "&code_challenge=" + escaped(s256_challenge(verifier)) +
                          "&code_challenge_method=S256&access_type=offline&prompt=consent";
  open(url);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string code;
  while (code.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return failure(signin_required, "Connexion non terminée à temps dans le navigateur ; recommencez.");
    pollfd p{listener.fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    Fd client(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.fd < 0) continue;
    // The request line is all we need; a client that sends nothing within a few seconds is dropped.
    std::string request;
    while (request.find("\r\n") == std::string::npos && request.size() < 16 * 1024) {
      pollfd c{client.fd, POLLIN, 0};
      if (::poll(&c, 1, 5000) <= 0) break;
      char buf[2048];
      const ssize_t n = ::recv(client.fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    auto fields = query_of(request);
    if (fields["state"] != state) {
      answer(client.fd, false);
      continue;
    }
    if (!fields["error"].empty()) {
      answer(client.fd, false);
      return failure(signin_required, "Connexion refusée dans le navigateur.");
    }
    code = fields["code"];
    answer(client.fd, !code.empty());
  }
  std::string error;
  return token_request(provider,
                       {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirect},
                        {"code_verifier", verifier}},
                       out, error);
}

}  // namespace vnt::mail
