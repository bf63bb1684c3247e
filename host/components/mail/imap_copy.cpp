#include "host/components/mail/imap_copy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "host/components/mail/smtp_transport.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail {
namespace {

struct CurlFree {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};

// The server's replies, to name a refusal; commands are never kept (LOGIN carries the password).
struct Replies {
  std::string partial;
  std::string refusal;  // first tagged NO or BAD ("NO [OVERQUOTA] ..."), tag removed
  void on_bytes(std::string_view bytes) {
    partial.append(bytes);
    std::size_t eol;
    while ((eol = partial.find('\n')) != std::string::npos) {
      std::string line = partial.substr(0, eol);
      partial.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '*' || line[0] == '+') continue;
      const auto space = line.find(' ');
      if (space == std::string::npos) continue;
      // The first refusal names the failure; the LOGOUT that follows it says nothing useful.
      const std::string reply = line.substr(space + 1);
      if (refusal.empty() && (reply.rfind("NO", 0) == 0 || reply.rfind("BAD", 0) == 0))
        refusal = host::text::to_valid_utf8(reply);
    }
  }
};

int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type == CURLINFO_HEADER_IN) static_cast<Replies*>(user)->on_bytes(std::string_view(data, size));
  return 0;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() > 4 * 1024 * 1024) return 0;
  body->append(data, size * count);
  return size * count;
}

// The Bcc line first, then the sent file from its start.
struct Upload {
  const std::string* head;
  int fd;
  long long offset = 0;  // bytes of the whole upload given so far
};

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  const std::size_t room = size * count;
  const long long head = static_cast<long long>(u->head->size());
  if (u->offset < head) {
    const std::size_t n = std::min<std::size_t>(room, static_cast<std::size_t>(head - u->offset));
    u->head->copy(buffer, n, static_cast<std::size_t>(u->offset));
    u->offset += static_cast<long long>(n);
    return n;
  }
  for (;;) {
    const ssize_t n = ::pread(u->fd, buffer, room, u->offset - head);
    if (n >= 0) {
      u->offset += n;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

std::string url_host(const std::string& server) {
  in6_addr v6{};
  if (server.find(':') != std::string::npos && inet_pton(AF_INET6, server.c_str(), &v6) == 1) return "[" + server + "]";
  return server;
}

std::string base_url(const ImapSettings& s) {
  return std::string(s.implicit_tls ? "imaps://" : "imap://") + url_host(s.server) + ":" + std::to_string(s.port) + "/";
}

std::string where(const ImapSettings& s) { return host::text::to_valid_utf8(s.server) + ":" + std::to_string(s.port); }

using Clock = std::chrono::steady_clock;

// The one time limit of a whole copy and the user's interruption, shared by its requests.
struct Limits {
  Clock::time_point deadline;
  const std::function<bool()>* stop = nullptr;
  CURL* handle = nullptr;  // the request being run
  bool stopped = false;    // the copy was abandoned at the user's request
  bool timed_out = false;  // the copy was abandoned at its time limit

  explicit Limits(const ImapSettings& s) : deadline(Clock::now() + s.total_timeout), stop(&s.stop) {}
  long remaining_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 1 ? static_cast<long>(left) : 1L;
  }
  bool expired() const { return Clock::now() + std::chrono::milliseconds(100) >= deadline; }
};

// After a failure libcurl keeps the connection and says LOGOUT when the handle is freed,
// waiting a full response timeout more for a server that no longer answers: the link is
// cut first, so that the LOGOUT fails at once.
void cut_link(CURL* c) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
    ::shutdown(socket, SHUT_RDWR);
}

// libcurl calls it about once a second, even while it waits for a reply.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* limits = static_cast<Limits*>(user);
  if (*limits->stop && (*limits->stop)()) limits->stopped = true;
  else if (Clock::now() >= limits->deadline) limits->timed_out = true;
  if (!limits->stopped && !limits->timed_out) return 0;
  cut_link(limits->handle);
  return 1;
}

void configure(CURL* c, const ImapSettings& s, Replies& replies, char* error_buffer, Limits& limits) {
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "imap,imaps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // STARTTLS is required on a plain port, except to this machine.
  if (!s.implicit_tls)
    curl_easy_setopt(c, CURLOPT_USE_SSL, is_loopback_server(s.server) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, s.account.c_str());
  if (!s.bearer.empty()) {
    curl_easy_setopt(c, CURLOPT_XOAUTH2_BEARER, s.bearer.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  } else {
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.response_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.response_timeout.count()));
  // Only a backstop: the progress callback ends the copy at its deadline, a little earlier.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.remaining_ms() + 2000L);
  limits.handle = c;
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &limits);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds the replies; nothing is printed
}

Result refused(const ImapSettings& s, const std::string& what, CURLcode rc, const Replies& r, const char* error_buffer,
               const Limits& limits) {
  // The message has left either way: say that its copy may or may not be there.
  if (limits.stopped)
    return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » interrompue (" + what + ", serveur IMAP " +
                                         where(s) + ") : le message est parti, sa copie n'y est peut-être pas.");
  if (limits.timed_out || (rc == CURLE_OPERATION_TIMEDOUT && limits.expired()))
    return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » abandonnée (" + what + ", serveur IMAP " +
                                         where(s) + ") : pas terminée en " + std::to_string(s.total_timeout.count()) +
                                         " s ; le message est parti, sa copie n'y est peut-être pas.");
  std::string text = "Copie dans le dossier « Envoyés » impossible (" + what + ", serveur IMAP " + where(s) +
                     ") : " + (error_buffer[0] ? error_buffer : curl_easy_strerror(rc)) + ".";
  if (!r.refusal.empty()) text += " Réponse du serveur : « " + r.refusal + " ».";
  return failure(sent_copy_failed, text);
}

// One mailbox name of a LIST line: quoted ("Sent Items") or an atom (Sent).
std::string mailbox_of(const std::string& rest) {
  if (rest.empty()) return {};
  if (rest[0] != '"') return rest.substr(0, rest.find(' '));
  std::string name;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) name += rest[++i];
    else if (rest[i] == '"') return name;
    else name += rest[i];
  }
  return {};
}

struct ListEntry {
  std::string flags;  // lower case
  std::string name;
};

std::vector<ListEntry> parse_list(const std::string& body) {
  std::vector<ListEntry> entries;
  std::size_t start = 0;
  while (start < body.size()) {
    auto eol = body.find('\n', start);
    std::string line = body.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    start = eol == std::string::npos ? body.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("* LIST (", 0) != 0) continue;
    const auto close = line.find(')', 8);
    if (close == std::string::npos) continue;
    ListEntry e{host::text::lower(line.substr(8, close - 8)), {}};
    // After the flags: the delimiter (quoted or NIL), then the name.
    std::string rest = line.substr(std::min(line.size(), close + 2));
    if (rest.rfind("NIL ", 0) == 0) rest = rest.substr(4);
    else if (rest.size() >= 4 && rest[0] == '"') rest = rest.substr(rest[1] == '\\' ? 5 : 4);
    e.name = mailbox_of(rest);
    if (!e.name.empty()) entries.push_back(std::move(e));
  }
  return entries;
}

std::string path_escaped(const std::string& name) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char ch : name) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
        ch == '.' || ch == '&' || ch == '/')
      out += static_cast<char>(ch);
    else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<ImapSettings> parse_imap_address(std::string_view address) {
  ImapSettings s;
  std::string rest;
  const std::string lowered = host::text::lower(address.substr(0, std::min<std::size_t>(address.size(), 8)));
  if (lowered.rfind("imaps://", 0) == 0) {
    rest = std::string(address.substr(8));
    s.implicit_tls = true;
    s.port = 993;
  } else if (lowered.rfind("imap://", 0) == 0) {
    rest = std::string(address.substr(7));
    s.implicit_tls = false;
    s.port = 143;
  } else {
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty() || rest.find_first_of(std::string_view("/?#@ \t\r\n\0", 10)) != std::string::npos) return std::nullopt;
  std::string port;
  if (rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    s.server = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else {
    const auto colon = rest.rfind(':');
    s.server = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (s.server.empty()) return std::nullopt;
  if (!port.empty() || rest.back() == ':') {
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    s.port = std::stoi(port);
    if (s.port < 1 || s.port > 65535) return std::nullopt;
  }
  return s;
}

namespace {

Result find_folder(const ImapSettings& s, Limits& limits, std::string& folder) {
  folder.clear();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » impossible (initialisation).");
  // The special-use return option names the \Sent folder; a server without it gets a plain LIST,
  // whose flags carry the same mark on most servers.
  const char* requests[] = {"LIST \"\" \"*\" RETURN (SPECIAL-USE)", "LIST \"\" \"*\""};
  for (const char* request : requests) {
    const bool special_use = request == requests[0];
    CURL* c = curl.get();
    curl_easy_reset(c);
    std::string body;
    Replies replies;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string url = base_url(s);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    configure(c, s, replies, error_buffer, limits);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) cut_link(c);
    // A server that does not know the option refuses it: the plain LIST follows (and reports a real failure).
    if (rc != CURLE_OK && special_use && !limits.stopped && !limits.timed_out && !limits.expired()) continue;
    if (rc != CURLE_OK) return refused(s, "liste des dossiers", rc, replies, error_buffer, limits);
    const auto entries = parse_list(body);
    for (const ListEntry& e : entries)
      if (e.flags.find("\\sent") != std::string::npos) {
        folder = e.name;
        return {};
      }
    for (const char* usual : {"Sent", "Sent Items", "Sent Messages"})
      for (const ListEntry& e : entries)
        if (e.name == usual) {
          folder = e.name;
          return {};
        }
    // Otherwise the plain LIST follows: only it lists unflagged folders by their usual names.
  }
  return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » impossible : le serveur IMAP " + where(s) +
                                       " n'a aucun dossier marqué « \\Sent ».");
}

}  // namespace

Result find_sent_folder(const ImapSettings& s, std::string& folder) {
  Limits limits(s);
  return find_folder(s, limits, folder);
}

Result copy_to_sent(const ImapSettings& s, const SentBytes& sent, const std::string& bcc_line, std::string& folder) {
  if (!sent.kept()) return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » impossible : message non conservé.");
  Limits limits(s);
  if (Result r = find_folder(s, limits, folder); !r.succeeded()) return r;
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return failure(sent_copy_failed, "Copie dans le dossier « Envoyés » impossible (initialisation).");
  CURL* c = curl.get();
  Replies replies;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url = base_url(s) + path_escaped(folder);
  Upload upload{&bcc_line, sent.fd()};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  configure(c, s, replies, error_buffer, limits);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE,
                   static_cast<curl_off_t>(sent.size() + static_cast<long long>(bcc_line.size())));
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) cut_link(c);
  if (rc != CURLE_OK)
    return refused(s, "ajout au dossier « " + host::text::to_valid_utf8(folder) + " »", rc, replies, error_buffer,
                   limits);
  return {};
}

}  // namespace vnt::mail
