/*
 * Talks to OAuth2 token servers through libcurl to obtain and renew the access tokens used for
 * mail sign-in. known_provider fills the endpoints and scope of the two built-in providers;
 * post_form sends every request, refusing URLs that safe_endpoint rejects and parsing the JSON
 * answer. token_request turns an answer into Tokens or a sign-in error, and both refresh_tokens
 * and the device flow go through it. device_sign_in first asks for a user code, shows it, then
 * polls the token endpoint until approval, refusal or expiry.
 */
#include "host/components/mail/oauth2_client.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/components/mail/smtp_transport.h"

namespace vnt::mail {
namespace {

// One deleter for the three libcurl resources, picked by pointer type, for use with unique_ptr.
struct CurlFree {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
  void operator()(char* p) const noexcept { curl_free(p); }
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // A token answer is small: a server that sends more is not one.
  if (body->size() > 256 * 1024) return 0;
  body->append(data, size * count);
  return size * count;
}

std::string escaped(CURL* c, const std::string& value) {
  // An empty string when curl cannot escape the value.
  std::unique_ptr<char, CurlFree> e(curl_easy_escape(c, value.c_str(), static_cast<int>(value.size())));
  return e ? std::string(e.get()) : std::string();
}

// Only letters and underscores from a provider's error code: it is shown to the user.
std::string plain_code(const std::string& code) {
  std::string out;
  for (char ch : code)
    if (((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_') && out.size() < 40) out += ch;
  return out;
}

std::string string_of(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

long long number_of(const nlohmann::json& j, const char* key) {
  if (!j.contains(key)) return 0;
  // A number or a numeric string is accepted: "3600" gives 3600; anything unparsable or of another
  // type gives 0.
  if (j[key].is_number_integer()) return j[key].get<long long>();
  if (j[key].is_string()) return std::atoll(j[key].get<std::string>().c_str());
  return 0;
}

Result unreachable(const std::string& url, const std::string& why) {
  return failure(signin_unreachable,
                 "Serveur de connexion (OAuth2) injoignable : « " + url + " » (" + why + ") : message non envoyé.");
}

// POSTs a form; `status` gets the HTTP status and `json` the parsed answer.
Result post_form(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields, long& status,
                 nlohmann::json& json) {
  // Checked before any network use, so a plain http URL to another host is never contacted.
  if (!safe_endpoint(url))
    return failure(invalid_settings, "Adresse du serveur de connexion refusée : « " + url +
                                         " » (https attendu, http seulement vers cette machine).");
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return unreachable(url, "initialisation");
  CURL* c = curl.get();
  std::string form;
  // Keys and values are percent-escaped and joined as k=v&k=v, the form-encoded body.
  for (const auto& [k, v] : fields) form += (form.empty() ? "" : "&") + escaped(c, k) + "=" + escaped(c, v);
  std::string body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Limits the transfer to http and https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // 15 s to connect, 60 s for the whole exchange.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  // Transport failures: the error buffer's detail when curl filled it, otherwise the generic text
  // for the code.
  if (rc != CURLE_OK) return unreachable(url, error_buffer[0] ? error_buffer : curl_easy_strerror(rc));
  // Any HTTP status counts as success here; callers judge it, and only a body that is not a JSON
  // object fails.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Without exceptions, bad JSON yields a discarded value, which is_object rejects below.
  json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return unreachable(url, "réponse illisible, HTTP " + std::to_string(status));
  return {};
}

}  // namespace

std::optional<OAuth2Provider> known_provider(std::string_view name, std::string_view tenant, bool with_imap) {
  // client_id and client_secret are not set here; the caller fills them.
  OAuth2Provider p;
  p.name = std::string(name);
  if (name == "microsoft") {
    const std::string base =
        "https://login.microsoftonline.com/" + std::string(tenant.empty() ? "organizations" : tenant) + "/oauth2/v2.0/";
    p.authorize_url = base + "authorize";
    p.device_url = base + "devicecode";
    p.token_url = base + "token";
    p.scope = "https://outlook.office.com/SMTP.Send offline_access";
    // The IMAP scope is asked only when the caller requests it; Google's single mail scope covers
    // both.
    if (with_imap) p.scope += " https://outlook.office.com/IMAP.AccessAsUser.All";
    return p;
  }
  if (name == "google") {
    // Google's device flow does not grant the mail scope: the sign-in goes through the browser.
    p.authorize_url = "https://accounts.google.com/o/oauth2/v2/auth";
    p.token_url = "https://oauth2.googleapis.com/token";
    p.scope = "https://mail.google.com/";
    return p;
  }
  return std::nullopt;
}

bool safe_endpoint(const std::string& url) {
  std::unique_ptr<CURLU, CurlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
  std::unique_ptr<char, CurlFree> s(scheme), h(host);
  // A URL libcurl cannot parse, or one lacking a scheme or host, is refused.
  if (!scheme || !host) return false;
  const std::string sch = scheme;
  // https for any host; http only when is_loopback_server accepts the host.
  return sch == "https" || (sch == "http" && is_loopback_server(host));
}

long long epoch_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Result token_request(const OAuth2Provider& provider, std::vector<std::pair<std::string, std::string>> fields,
                     Tokens& out, std::string& error) {
  out = Tokens{};
  error.clear();
  fields.emplace_back("client_id", provider.client_id);
  if (!provider.client_secret.empty()) fields.emplace_back("client_secret", provider.client_secret);
  long status = 0;
  nlohmann::json j;
  // Taken before the request, so expires_at errs early by the round trip: asked at 1000 with
  // expires_in 3600 gives 4600.
  const long long asked_at = epoch_seconds();
  if (Result r = post_form(provider.token_url, fields, status, j); !r.succeeded()) return r;
  // A 5xx answer counts as the server being unreachable rather than the sign-in being invalid.
  if (status >= 500) return unreachable(provider.token_url, "HTTP " + std::to_string(status));
  // Any other non-200, or an error field even with 200, means refusal; error carries the cleaned
  // code so device_sign_in can tell pending from denied.
  if (status != 200 || j.contains("error")) {
    error = plain_code(string_of(j, "error"));
    return failure(signin_required,
                   "Connexion au compte de messagerie expirée ou révoquée" + (error.empty() ? "" : " (" + error + ")") +
                       " : reconnectez-vous avec « vntemail settings --oauth2 " + provider.name + " ».");
  }
  out.access_token = string_of(j, "access_token");
  out.refresh_token = string_of(j, "refresh_token");
  const long long expires_in = number_of(j, "expires_in");
  // 0 when the server gives no positive lifetime.
  out.expires_at = expires_in > 0 ? asked_at + expires_in : 0;
  // A 200 answer without access_token fails; refresh_token may stay empty.
  if (out.access_token.empty()) return unreachable(provider.token_url, "réponse sans jeton d'accès");
  return {};
}

Result refresh_tokens(const OAuth2Provider& provider, const std::string& refresh_token, Tokens& out) {
  // Fails without any request when no refresh token is stored.
  if (refresh_token.empty())
    return failure(signin_required, "Aucune connexion au compte de messagerie : connectez-vous avec « vntemail settings "
                                    "--oauth2 " + provider.name + " ».");
  std::string error;
  return token_request(provider, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}}, out, error);
}

Result device_sign_in(const OAuth2Provider& provider, const std::function<void(const DeviceCode&)>& show, Tokens& out) {
  if (provider.device_url.empty())
    return failure(signin_required, "Ce fournisseur ne permet pas la connexion par code ; utilisez la connexion par "
                                    "le navigateur (--oauth2-flow navigateur).");
  long status = 0;
  nlohmann::json j;
  std::vector<std::pair<std::string, std::string>> ask{{"client_id", provider.client_id}, {"scope", provider.scope}};
  if (Result r = post_form(provider.device_url, ask, status, j); !r.succeeded()) return r;
  if (status >= 500) return unreachable(provider.device_url, "HTTP " + std::to_string(status));
  DeviceCode code;
  code.user_code = string_of(j, "user_code");
  code.verification_uri = string_of(j, "verification_uri");
  // verification_url is accepted as another spelling of the same field.
  if (code.verification_uri.empty()) code.verification_uri = string_of(j, "verification_url");
  code.verification_uri_complete = string_of(j, "verification_uri_complete");
  code.expires_in = number_of(j, "expires_in");
  const std::string device_code = string_of(j, "device_code");
  // All three fields are needed to show the code and poll; missing any counts as a refusal.
  if (status != 200 || device_code.empty() || code.user_code.empty() || code.verification_uri.empty()) {
    const std::string e = plain_code(string_of(j, "error"));
    return failure(signin_required, "Le fournisseur a refusé la demande de connexion" + (e.empty() ? "" : " (" + e + ")") +
                                        " : vérifiez l'identifiant d'application et la portée.");
  }
  // Defaults: a 900 s lifetime when none is given, a 5 s interval when absent, and at least 1 s
  // otherwise.
  if (code.expires_in <= 0) code.expires_in = 900;
  long long interval = std::max<long long>(number_of(j, "interval"), 1);
  if (!j.contains("interval")) interval = 5;
  // show runs once, before the first poll, so the user can open the page while polling waits.
  show(code);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(code.expires_in);
  for (;;) {
    // Stops when the next wait would pass the deadline: with 900 s and a 5 s interval the loop
    // polls at most 180 times.
    if (std::chrono::steady_clock::now() + std::chrono::seconds(interval) > deadline) break;
    std::this_thread::sleep_for(std::chrono::seconds(interval));
    std::string error;
    Result r = token_request(provider,
                             {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}, {"device_code", device_code}},
                             out, error);
    if (r.succeeded()) return r;
    if (error == "authorization_pending") continue;
    // slow_down adds 5 s to every later wait, not just the next one.
    if (error == "slow_down") {
      interval += 5;
      continue;
    }
    if (error == "access_denied") return failure(signin_required, "Connexion refusée par l'utilisateur.");
    if (error == "expired_token") break;
    // Any other outcome, including a 5xx or transport failure with no error code, ends the sign-in
    // with that result.
    return r;
  }
  return failure(signin_required, "Le code de connexion a expiré avant la fin de la connexion ; recommencez.");
}

}  // namespace vnt::mail
