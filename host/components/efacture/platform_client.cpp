/*
 * Talks to an e-invoicing platform's HTTP API through libcurl: an OAuth client-credentials token,
 * multipart flow uploads, flow status and file retrieval, and cursor-paged search. Every public
 * call checks the settings first, then goes through authorised, which fetches a token when none is
 * held and fetches it again once on 401. The call itself goes through request, which builds a
 * fresh curl handle with TLS checks, a stall timeout, a Request-Id and the bearer header. The
 * token lives in token_ and is shared across calls, and mask strips it, the client id and the
 * secret from every detail shown. JSON answers are parsed without exceptions and read through
 * text_of, so missing or mistyped keys become empty strings.
 */
#include "host/components/efacture/platform_client.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <random>
#include <ctime>

#include "host/components/mail/smtp_transport.h"
#include "host/components/mail/secret_mask.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
using json = nlohmann::json;

namespace vnt::efacture {
namespace {

st::Error invalid(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }
st::Error failed(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::Failure, std::move(message), std::move(detail)};
}

// These deleters let unique_ptr release each curl object on every return path, including the early
// failure returns in request.
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Appends each chunk of the body; returning the full byte count tells curl the write succeeded,
// and anything less would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Keeps the Retry-After header of the answer.
std::size_t header_line(char* data, std::size_t size, std::size_t count, void* out) {
  // Curl calls this once per header line, line ending included; the name is compared
  // case-insensitively, and a later Retry-After line replaces an earlier one.
  std::string line(data, size * count);
  const std::string name = "retry-after:";
  if (line.size() > name.size() && host::text::lower(line.substr(0, name.size())) == name) {
    std::string value = line.substr(name.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    *static_cast<std::string*>(out) = first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  return size * count;
}

// Scheme and host of a URL; nullopt when curl cannot parse it.
std::optional<std::pair<std::string, std::string>> scheme_and_host(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    // curl_free accepts nullptr, so freeing both covers a failure on either part.
    curl_free(scheme);
    curl_free(host);
    return std::nullopt;
  }
  std::pair<std::string, std::string> out{host::text::lower(scheme), host};
  curl_free(scheme);
  curl_free(host);
  return out;
}

st::Status check_url(const std::string& url, const char* what) {
  const std::string shown = host::text::to_valid_utf8(url);
  // shown is the URL made valid UTF-8 so it can go into the French messages.
  if (url.empty()) return invalid(std::string("L'adresse ") + what + " de la plateforme de facturation n'est pas réglée.");
  // The explicit length 5 keeps the NUL byte in the set; a URL holding whitespace or NUL is
  // refused before curl parses it.
  if (url.find_first_of(std::string_view(" \r\n\t\0", 5)) != std::string::npos)
    return invalid(std::string("Adresse ") + what + " invalide : « " + shown + " ».");
  auto parts = scheme_and_host(url);
  if (!parts || (parts->first != "https" && parts->first != "http"))
    return invalid(std::string("Adresse ") + what + " invalide : « " + shown + " » (http:// ou https:// attendu).");
  // The token and the secret must never cross an unencrypted link, except on this machine.
  if (parts->first == "http" && !vnt::mail::is_loopback_server(parts->second))
    return invalid(std::string("Adresse ") + what + " refusée : « " + shown +
                   " » n'est pas chiffrée (https:// exigé, sauf vers cette machine).");
  return {};
}

std::string join(const std::string& base, const std::string& path) {
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + path;
}

std::string hex(const unsigned char* data, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    // Each byte gives two lowercase digits, high nibble first: 0xA5 becomes "a5".
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string text_of(const json& j, const char* key) {
  auto it = j.find(key);
  // An absent key and a non-string value both give "", so callers test for emptiness rather than
  // presence.
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads one flow object as the API returns it; the first non-empty reasonCode becomes reason_code,
// and all details are joined into message.
FlowState state_of(const json& j) {
  FlowState s;
  s.flow_id = text_of(j, "flowId");
  s.tracking_id = text_of(j, "trackingId");
  s.flow_type = text_of(j, "flowType");
  s.updated_at = text_of(j, "updatedAt");
  auto ack = j.find("acknowledgement");
  if (ack != j.end() && ack->is_object()) {
    s.status = text_of(*ack, "status");
    auto details = ack->find("details");
    if (details != ack->end() && details->is_array()) {
      for (const json& d : *details) {
        if (!d.is_object()) continue;
        const std::string code = text_of(d, "reasonCode"), item = text_of(d, "item"), reason = text_of(d, "reasonMessage");
        if (s.reason_code.empty()) s.reason_code = code;
        std::string one = code;
        // Each detail reads "code item : reason" with empty parts skipped, and details are joined
        // by " ; ": {"reasonCode":"R1","reasonMessage":"bad"} gives "R1 : bad".
        if (!item.empty()) one += (one.empty() ? "" : " ") + item;
        if (!reason.empty()) one += (one.empty() ? "" : " : ") + reason;
        if (!one.empty()) s.message += (s.message.empty() ? "" : " ; ") + one;
      }
    }
  }
  return s;
}

}  // namespace

struct PlatformClient::Response {
  long status = 0;          // HTTP status
  std::string body;         // the answer's body
  std::string retry_after;  // Retry-After header, "" when absent
  std::string request_id;   // the Request-Id sent, "" for the token call
};

std::string random_uuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    // No strong randomness left: still a distinct identifier, it only correlates logs.
    std::random_device r;
    for (unsigned char& c : b) c = static_cast<unsigned char>(r());
  }
  // Sets the version 4 and variant bits of a random UUID before the 16 bytes are formatted as
  // 8-4-4-4-12 hex groups.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  const std::string h = hex(b, sizeof b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Retry-After in seconds ("2") or as an HTTP date; nullopt when unreadable or beyond the limit.
std::optional<std::chrono::seconds> PlatformClient::retry_wait(const std::string& value) const {
  std::optional<std::chrono::seconds> wait;
  // Up to six digits are read as delta seconds, at most 999 999, so stol cannot overflow; anything
  // else is tried as an HTTP date.
  if (!value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos) {
    wait = std::chrono::seconds(std::stol(value));
  } else if (!value.empty()) {
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    const long long left = static_cast<long long>(when) - static_cast<long long>(std::time(nullptr));
    // A date already past gives a zero wait rather than a negative one.
    wait = std::chrono::seconds(left > 0 ? left : 0);
  }
  // An empty value or a wait over max_retry_after gives nullopt, which submit takes as "do not
  // retry".
  if (!wait || *wait > settings_.max_retry_after) return std::nullopt;
  return wait;
}

st::Status check_platform_settings(const PlatformSettings& s) {
  if (st::Status u = check_url(s.base_url, "de l'API"); !u) return u;
  if (st::Status t = check_url(s.token_url, "du jeton"); !t) return t;
  // The URLs are checked before the credentials, so the first fault reported is an address fault.
  if (s.client_id.empty()) return invalid("L'identifiant client de la plateforme de facturation n'est pas réglé.");
  if (s.client_secret.empty()) return invalid("Le secret client de la plateforme de facturation n'est pas réglé.");
  return {};
}

st::Result<std::string> sha256_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed("Fichier illisible : « " + host::text::to_valid_utf8(path) + " ».");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return failed("Empreinte SHA-256 impossible.");
  char buffer[1 << 16];
  // The loop also hashes the final partial block: read fails at end of file, yet gcount still
  // holds the bytes read, and eof then ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  // bad tells a real read error apart from the normal eof and fail pair set at end of file.
  if (in.bad()) return failed("Fichier illisible : « " + host::text::to_valid_utf8(path) + " ».");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return hex(digest, size);
}

PlatformClient::PlatformClient(PlatformSettings settings)
    : sleep([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }), settings_(std::move(settings)) {}

std::string PlatformClient::mask(std::string text) const {
  // The platform may repeat the secret or the bearer token it was given, in any form.
  return vnt::mail::masked(std::move(text), {settings_.client_id, {settings_.client_secret}, {token_}});
}

// Performs one HTTP call on a fresh curl handle and returns the status, body, Retry-After and
// Request-Id; any HTTP status counts as success here, and only transport failures become errors.
// With upload it sends multipart form data, otherwise POST sends body as given; upload_started
// tells whether any bytes left before a failure.
st::Result<PlatformClient::Response> PlatformClient::request(const std::string& method, const std::string& url,
                                                             const std::string& body, const FlowRequest* upload,
                                                             bool* upload_started) {
  std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
  if (!c) return failed("Connexion à la plateforme de facturation impossible (initialisation).");
  Response response;
  // Curl writes its message into error, which must outlive curl_easy_perform.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx comes back as a status instead of the token going to
  // another address.
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 0L);
  // NOSIGNAL keeps curl from using signals for its timeouts, which matters when several threads
  // use curl.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.ca_file.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, settings_.ca_file.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout.count()));
  // A platform that stops answering fails after the response time without a byte moving.
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.response_timeout.count()));
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, header_line);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &response.retry_after);

  std::unique_ptr<curl_slist, ListFree> headers;
  auto add_header = [&](const std::string& h) {
    // curl_slist_append returns the new head, or nullptr on failure, in which case the existing
    // list is kept.
    curl_slist* l = curl_slist_append(headers.get(), h.c_str());
    if (l) {
      (void)headers.release();
      headers.reset(l);
    }
  };
  add_header("Accept: application/json");
  // The token endpoint gets neither a Request-Id nor a bearer header; it is recognised by
  // comparing the URL with token_url.
  if (url != settings_.token_url) {
    response.request_id = random_uuid();
    add_header("Request-Id: " + response.request_id);
    if (!token_.empty()) add_header("Authorization: Bearer " + token_);
  }

  std::unique_ptr<curl_mime, MimeFree> mime;
  if (upload) {
    mime.reset(curl_mime_init(c.get()));
    curl_mimepart* info = curl_mime_addpart(mime.get());
    curl_mime_name(info, "flowInfo");
    // curl_mime_data copies the JSON, while the file part is read from disk during the transfer.
    curl_mime_data(info, body.data(), body.size());
    curl_mime_type(info, "application/json");
    curl_mimepart* file = curl_mime_addpart(mime.get());
    curl_mime_name(file, "file");
    if (curl_mime_filedata(file, upload->file.c_str()) != CURLE_OK)
      return failed("Fichier illisible : « " + host::text::to_valid_utf8(upload->file) + " ».");
    curl_mime_filename(file, upload->file_name.c_str());
    curl_mime_type(file, upload->content_type.c_str());
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
  } else if (method == "POST") {
    // POSTFIELDS does not copy the data, so body must outlive curl_easy_perform; it is a reference
    // held by the caller.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // The token form keeps curl's default urlencoded Content-Type.
    if (url != settings_.token_url) add_header("Content-Type: application/json");
  }
  // This is set after every add_header call because the list head may change with each append.
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());

  const CURLcode rc = curl_easy_perform(c.get());
  if (rc != CURLE_OK) {
    curl_off_t sent = 0;
    curl_easy_getinfo(c.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    // sent > 0 means the server may already hold part or all of the upload, which submit turns
    // into an uncertain deposit.
    if (upload_started) *upload_started = sent > 0;
    // The curl message can quote the URL or headers, so it is masked before going into the error
    // detail.
    std::string detail = mask(error[0] ? error : curl_easy_strerror(rc));
    if (!response.request_id.empty()) detail += " (Request-Id " + response.request_id + ")";
    if (rc == CURLE_OPERATION_TIMEDOUT)
      return failed("La plateforme de facturation ne répond pas (délai dépassé).", detail);
    if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_CONNECT_ERROR)
      return failed("Connexion sécurisée à la plateforme de facturation impossible : certificat refusé ou illisible.", detail);
    return failed("Connexion à la plateforme de facturation impossible.", detail);
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

// Clears the token first so a failed fetch leaves no stale token behind. It then posts the client
// id and secret as a URL-encoded client_credentials form and keeps access_token from a 200 JSON
// answer.
st::Status PlatformClient::fetch_token() {
  token_.clear();
  std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
  auto escaped = [&](const std::string& v) {
    // Escaping turns & and = in the id or secret into %26 and %3D so they cannot split the form.
    char* e = curl_easy_escape(c.get(), v.c_str(), static_cast<int>(v.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  const std::string form = "grant_type=client_credentials&client_id=" + escaped(settings_.client_id) +
                           "&client_secret=" + escaped(settings_.client_secret);
  auto answer = request("POST", settings_.token_url, form, nullptr);
  if (!answer) return answer.error();
  if (answer->status != 200)
    return failed("La plateforme de facturation a refusé l'authentification (HTTP " + std::to_string(answer->status) +
                      ") : vérifiez l'identifiant et le secret client.",
                  mask(platform_error(*answer)));
  // Parsing with exceptions off yields a discarded value on bad JSON, which is_object rejects.
  json j = json::parse(answer->body, nullptr, false);
  if (j.is_object()) token_ = text_of(j, "access_token");
  if (token_.empty()) return failed("La plateforme de facturation n'a pas donné de jeton d'accès.");
  return {};
}

st::Result<PlatformClient::Response> PlatformClient::authorised(const std::string& method, const std::string& url,
                                                                const std::string& body, const FlowRequest* upload,
                                                                bool* upload_started) {
  // A token is fetched on the first authorised call and reused by the calls after it.
  if (token_.empty())
    if (st::Status t = fetch_token(); !t) return t.error();
  auto answer = request(method, url, body, upload, upload_started);
  // An expired token is asked again once.
  if (answer && answer->status == 401) {
    if (st::Status t = fetch_token(); !t) return t.error();
    // There is only one refetch: a second 401 is returned to the caller as an answer with that
    // status.
    answer = request(method, url, body, upload, upload_started);
  }
  return answer;
}

// Prefers the API's errorCode and errorMessage, falling back to OAuth's error and
// error_description: {"error":"invalid_client"} gives "invalid_client".
std::string PlatformClient::platform_error(const Response& r) const {
  json j = json::parse(r.body, nullptr, false);
  std::string code, text;
  if (j.is_object()) {
    code = text_of(j, "errorCode");
    text = text_of(j, "errorMessage");
    if (text.empty()) text = text_of(j, "error_description");
    if (code.empty()) code = text_of(j, "error");
  }
  // Code and text are joined as "code : text" when both exist; otherwise whichever one is
  // non-empty is used.
  std::string out = code.empty() ? text : (text.empty() ? code : code + " : " + text);
  return mask(host::text::to_valid_utf8(out));
}

// What the log keeps of a failed call: the platform's text and the call's Request-Id.
std::string PlatformClient::logged(const Response& r) const {
  std::string out = platform_error(r);
  if (!r.request_id.empty()) out += (out.empty() ? "" : " ") + std::string("(Request-Id ") + r.request_id + ")";
  return out;
}

// Uploads one invoice file and reports whether it was sent, accepted, a duplicate or uncertain. It
// hashes the file, posts it with its flow metadata and retries once on 429 when Retry-After
// allows. It maps HTTP errors to French messages, then polls the flow until its status leaves
// Pending or acknowledgement_wait runs out.
Submission PlatformClient::submit(const FlowRequest& req) {
  Submission out;
  // fail returns a copy of out with sent cleared, so fields already set, such as uncertain,
  // duplicate or state, are kept.
  auto fail = [&](const std::string& message, const std::string& detail = {}) {
    out.sent = false;
    out.message = message;
    out.detail = mask(detail);
    return out;
  };
  if (st::Status s = check_platform_settings(settings_); !s) return fail(s.error().message);
  auto sha = sha256_file(req.file);
  if (!sha) return fail(sha.error().message);
  // Our files follow the European core norm with no national extension, the profile this
  // API calls "CIUS"; "Basic" would say less than they carry, "Extended-CTC-FR" more.
  json info = {{"trackingId", req.tracking_id}, {"name", req.file_name},   {"processingRule", "B2B"},
               {"flowSyntax", req.syntax},      {"flowProfile", "CIUS"},    {"sha256", *sha}};
  // The replace handler writes invalid UTF-8 in the tracking id or name as replacement characters
  // instead of throwing.
  const std::string body = info.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string url = join(settings_.base_url, "/v1/flows");

  bool started = false;
  auto answer = authorised("POST", url, body, &req, &started);
  if (answer && answer->status == 429) {
    // One retry when the platform says when; never a wait beyond the limit.
    auto wait = retry_wait(answer->retry_after);
    // An unreadable, missing or too long Retry-After ends the submission without a second attempt.
    if (!wait)
      return fail("La plateforme de facturation est surchargée (HTTP 429) : réessayez plus tard.",
                  "Retry-After: " + answer->retry_after + " " + logged(*answer));
    sleep(std::chrono::duration_cast<std::chrono::milliseconds>(*wait));
    answer = authorised("POST", url, body, &req, &started);
  }
  if (!answer) {
    // The file left and the answer was lost: the platform may hold the flow.
    out.uncertain = started;
    if (started)
      return fail("Dépôt incertain : la plateforme de facturation n'a pas confirmé la réception de la facture " +
                      req.tracking_id + " (" + answer.error().message +
                      ") ; elle sera interrogée avant tout nouvel envoi.",
                  answer.error().detail);
    return fail(answer.error().message, answer.error().detail);
  }
  const long status = answer->status;
  // A 401 here means the refetched token was refused too, since authorised already retried once.
  if (status < 200 || status > 299) {
    const std::string reason = platform_error(*answer);
    json j = json::parse(answer->body, nullptr, false);
    // duplicate comes from the platform's errorCode whatever the status, so callers can tell an
    // already deposited flow from other rejections.
    out.duplicate = j.is_object() && text_of(j, "errorCode") == "AlreadyExistingFlow";
    std::string message;
    switch (status) {
      case 400: message = "La plateforme de facturation a refusé la facture comme mal formée"; break;
      case 401: message = "La plateforme de facturation a refusé l'authentification"; break;
      case 403: message = "La plateforme de facturation refuse ce dépôt (accès interdit)"; break;
      case 409: message = "La plateforme de facturation a déjà reçu cette facture"; break;
      case 413: message = "La facture est trop volumineuse pour la plateforme de facturation"; break;
      case 422: message = "La plateforme de facturation a rejeté la facture"; break;
      case 429: message = "La plateforme de facturation est surchargée : réessayez plus tard"; break;
      case 500: message = "La plateforme de facturation a rencontré une erreur interne"; break;
      case 503: message = "La plateforme de facturation est indisponible : réessayez plus tard"; break;
      default: message = "La plateforme de facturation a répondu par une erreur"; break;
    }
    message += " (HTTP " + std::to_string(status) + ")";
    if (!reason.empty()) message += " : " + reason;
    return fail(message + ".", logged(*answer));
  }
  // Any 2xx that names the flow means the platform holds it; one that does not is unreadable.
  json accepted = json::parse(answer->body, nullptr, false);
  out.state = accepted.is_object() ? state_of(accepted) : FlowState{};
  // A 2xx without flowId is treated as uncertain rather than accepted, so the platform is asked
  // before any new send.
  if (out.state.flow_id.empty()) {
    out.uncertain = true;
    return fail("Dépôt incertain : la plateforme de facturation n'a pas confirmé la réception de la facture " +
                    req.tracking_id + " (réponse HTTP " + std::to_string(status) +
                    " illisible) ; elle sera interrogée avant tout nouvel envoi.",
                logged(*answer));
  }
  out.accepted = true;
  if (out.state.tracking_id.empty()) out.state.tracking_id = req.tracking_id;
  // A missing status is taken as Pending so the acknowledgement loop below runs.
  if (out.state.status.empty()) out.state.status = "Pending";

  // The acknowledgement, awaited for a bounded time.
  const auto deadline = std::chrono::steady_clock::now() + settings_.acknowledgement_wait;
  // Each round sleeps poll_interval first and then reads the flow; the loop stops on any status
  // other than Pending, on a failed read or at the deadline, so a 10 s wait with a 2 s interval
  // gives about five reads.
  while (out.state.status == "Pending" && std::chrono::steady_clock::now() < deadline) {
    sleep(settings_.poll_interval);
    auto now = flow(out.state.flow_id);
    if (!now) break;  // the flow exists: an unreadable status leaves it Pending
    if (!now->status.empty()) out.state.status = now->status;
    out.state.message = now->message;
    out.state.reason_code = now->reason_code;
  }
  // Error is the platform rejecting the accepted flow; any other status, Pending included, counts
  // as sent.
  if (out.state.status == "Error") {
    std::string message = "La plateforme de facturation a rejeté la facture (flux " + out.state.flow_id + ")";
    if (!out.state.message.empty()) message += " : " + mask(host::text::to_valid_utf8(out.state.message));
    return fail(message + ".");
  }
  out.sent = true;
  out.message.clear();
  return out;
}

namespace {
// Percent-encodes the flow id so slashes or query characters in it stay inside one path segment.
std::string escaped_id(const std::string& flow_id) {
  std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
  char* e = curl_easy_escape(c.get(), flow_id.c_str(), static_cast<int>(flow_id.size()));
  std::string id = e ? e : "";
  curl_free(e);
  return id;
}
}  // namespace

// Reads one flow's state; an answer without flowId keeps the requested id.
st::Result<FlowState> PlatformClient::flow(const std::string& flow_id) {
  if (st::Status s = check_platform_settings(settings_); !s) return s.error();
  auto answer = authorised("GET", join(settings_.base_url, "/v1/flows/" + escaped_id(flow_id)), "", nullptr);
  if (!answer) return answer.error();
  if (answer->status != 200)
    return failed("La plateforme de facturation n'a pas donné l'état du flux " + host::text::to_valid_utf8(flow_id) +
                  " (HTTP " + std::to_string(answer->status) + ").", logged(*answer));
  json j = json::parse(answer->body, nullptr, false);
  if (!j.is_object()) return failed("Réponse illisible de la plateforme de facturation.", logged(*answer));
  FlowState s = state_of(j);
  if (s.flow_id.empty()) s.flow_id = flow_id;
  return s;
}

st::Result<std::string> PlatformClient::download(const std::string& flow_id) {
  if (st::Status s = check_platform_settings(settings_); !s) return s.error();
  // docType=Original asks for the deposited file, and the body is returned unparsed.
  auto answer = authorised("GET", join(settings_.base_url, "/v1/flows/" + escaped_id(flow_id) + "?docType=Original"), "",
                           nullptr);
  if (!answer) return answer.error();
  if (answer->status != 200)
    return failed("La plateforme de facturation n'a pas donné le fichier du flux " + host::text::to_valid_utf8(flow_id) +
                  " (HTTP " + std::to_string(answer->status) + ").", logged(*answer));
  return answer->body;
}

st::Result<std::vector<FlowState>> PlatformClient::search(const std::string& tracking_id) {
  FlowSearch where;
  where.tracking_id = tracking_id;
  return search(where);
}

st::Result<std::vector<FlowState>> PlatformClient::search(const FlowSearch& where) {
  if (st::Status s = check_platform_settings(settings_); !s) return s.error();
  json filters = json::object();
  // Only non-empty criteria become filters; an empty FlowSearch posts an empty where object.
  if (!where.tracking_id.empty()) filters["trackingId"] = where.tracking_id;
  if (!where.flow_types.empty()) filters["flowType"] = where.flow_types;
  if (!where.direction.empty()) filters["flowDirection"] = json::array({where.direction});
  if (!where.updated_after.empty()) filters["updatedAfter"] = where.updated_after;
  std::vector<FlowState> out;
  std::string cursor;
  // Pages follow the platform's cursor; a platform that repeats one cursor is not followed forever.
  for (int page = 0; page < 1000; ++page) {
    // Each page asks for up to 100 flows, and the cursor is added from the second page on.
    json params = {{"limit", 100}, {"where", filters}};
    if (!cursor.empty()) params["cursor"] = cursor;
    const std::string body = params.dump(-1, ' ', false, json::error_handler_t::replace);
    auto answer = authorised("POST", join(settings_.base_url, "/v1/flows/search"), body, nullptr);
    if (!answer) return answer.error();
    if (answer->status != 200)
      return failed("La plateforme de facturation a refusé la recherche (HTTP " + std::to_string(answer->status) + ").",
                    logged(*answer));
    json j = json::parse(answer->body, nullptr, false);
    if (!j.is_object() || !j.contains("results") || !j["results"].is_array())
      return failed("Réponse illisible de la plateforme de facturation.", logged(*answer));
    for (const json& item : j["results"])
      if (item.is_object()) out.push_back(state_of(item));
    const std::string next = text_of(j, "nextCursor");
    // Stops when there is no cursor, when the cursor equals the last one or when a page is empty;
    // 1000 pages of 100 bound a search to 100 000 flows.
    if (next.empty() || next == cursor || j["results"].empty()) return out;
    cursor = next;
  }
  return failed("La recherche sur la plateforme de facturation ne finit pas (pages sans fin).");
}

// Sends any JSON through the token handling and returns the status and body untouched, leaving
// status checks to the caller; url is used as given, not joined to base_url.
st::Result<JsonAnswer> PlatformClient::call_json(const std::string& method, const std::string& url,
                                                const std::string& json_body) {
  if (st::Status s = check_platform_settings(settings_); !s) return s.error();
  auto answer = authorised(method, url, json_body, nullptr);
  if (!answer) return answer.error();
  return JsonAnswer{answer->status, answer->body};
}

}  // namespace vnt::efacture
