#include "host/components/web_address.h"

#include "host/components/preferences.h"
#include "host/runtime/host.h"

namespace host {

std::string without_trailing_slash(std::string_view url) {
  std::string u(url);
  while (!u.empty() && u.back() == '/') u.pop_back();
  return u;
}

namespace {

// No user is called "": this record belongs to the installation, not to anyone.
constexpr const char* kCode = "|URL_WEB";

}  // namespace

std::string check_web_url(std::string_view url) {
  std::string_view rest;
  if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return "l'adresse web doit commencer par http:// ou https://";
  }
  if (rest.empty() || rest.front() == '/') return "l'adresse web ne nomme aucun serveur";
  // The address is handed to the desktop opener as one argument: nothing that could split it.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`')
      return "l'adresse web contient une espace, un guillemet ou un caractère de contrôle";
  return "";
}

std::string stored_web_url(Host& host) {
  auto found = read_preference(host, kCode);
  if (!found || !found->has_value()) return "";
  std::string url = without_trailing_slash((*found)->get("INF1"));
  // A record written by hand is not trusted more than an option.
  return check_web_url(url).empty() ? url : "";
}

storage::Status store_web_url(Host& host, std::string_view url) {
  auto found = read_preference(host, kCode);
  if (!found) return found.error();
  storage::Record record = found->has_value() ? std::move(**found) : new_preference(host, kCode);
  (void)record.set("INF1", without_trailing_slash(url));
  return write_preference(host, record);
}

}  // namespace host

// The address given to the host when it started wins (VNTEMAIL_WEB_URL, a test); otherwise the
// one stored with `vntemail settings --web-url`.
Chaine Univers::memUrl() {
  host::Host& h = host::Host::active();
  if (!h.options().mem_url.empty()) return Chaine(host::without_trailing_slash(h.options().mem_url));
  return Chaine(host::stored_web_url(h));
}
