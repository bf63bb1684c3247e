/*
 * Looks a buyer up in the e-invoicing directory through the flow client's HTTP calls. lookup
 * validates the query, checks a separate directory URL under the flow rules and asks for the
 * SIREN's unit. It then pages through the SIREN's directory lines, scores each one with fit and
 * status_rank to keep one, and fills the answer from that line. call joins paths to base_ and,
 * only for a separate URL, rewrites call failures with the kDirectoryFailure prefix. The client
 * keeps a reference to the platform client, which must outlive it, and a copy of its settings.
 */
#include "host/components/efacture/directory_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "host/runtime/text/utf8.h"

namespace st = host::storage;
using json = nlohmann::json;

namespace vnt::efacture {
namespace {

constexpr int kPageSize = 100;
constexpr int kMaxPages = 20;  // 2000 lines for one SIREN is far beyond any real company

st::Error invalid(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }
st::Error failed(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::Failure, std::move(message), std::move(detail)};
}

// True only for exactly `size` ASCII digits.
bool digits(const std::string& s, std::size_t size) {
  return s.size() == size && s.find_first_not_of("0123456789") == std::string::npos;
}

// The directory's own rule for routing identifiers.
bool routing_code_ok(const std::string& s) {
  return !s.empty() && s.size() <= 100 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                  c == '_' || c == '/';
         });
}

std::string text_of(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Trailing slashes of the base are dropped: "base/api//" + "/v1/x" → "base/api/v1/x".
std::string join(const std::string& base, const std::string& path) {
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + path;
}

// "HTTP 503 : RESOURCE_ERROR (texte)" for a refusal, from the Error schema when it is there.
std::string refusal(const JsonAnswer& a) {
  std::string out = "HTTP " + std::to_string(a.status);
  // Parsed without exceptions; a body that is not a JSON object leaves just "HTTP <status>".
  json j = json::parse(a.body, nullptr, false);
  if (j.is_object()) {
    const std::string code = text_of(j, "errorCode"), text = text_of(j, "errorMessage");
    if (!code.empty()) out += " : " + code;
    if (!text.empty()) out += " (" + text + ")";
  }
  // Made valid UTF-8, since the body's texts are copied as received.
  return host::text::to_valid_utf8(out);
}

// How well a directory line fits the buyer: -1 when it is another facility or service.
int fit(const json& line, const DirectoryQuery& q) {
  // A line naming a SIRET or routing code must match the query's exactly, so when the SIRET is
  // unknown any line carrying a SIRET is rejected. The score is 2 for a routing code plus 1 for a
  // SIRET: a line with only the buyer's SIRET scores 1, and a SIREN-only line scores 0.
  const std::string siret = text_of(line, "siret"), code = text_of(line, "routingIdentifier");
  if (!siret.empty() && siret != q.siret) return -1;
  if (!code.empty() && code != q.routing_code) return -1;
  return (code.empty() ? 0 : 2) + (siret.empty() ? 0 : 1);
}

// Enabled gives 2, Upcoming 1, anything else 0.
int status_rank(const std::string& status) { return status == "Enabled" ? 2 : status == "Upcoming" ? 1 : 0; }

}  // namespace

DirectoryClient::DirectoryClient(PlatformClient& platform, const PlatformSettings& settings,
                                 const std::string& directory_url)
    : platform_(platform), settings_(settings), base_(directory_url.empty() ? settings.base_url : directory_url),
      own_url_(!directory_url.empty()) {}

st::Result<JsonAnswer> DirectoryClient::call(const std::string& method, const std::string& path, const std::string& body) {
  auto answer = platform_.call_json(method, join(base_, path), body);
  // On the flow API's own base, the flow client's error is returned unchanged.
  if (!answer && own_url_)
    return failed(std::string(kDirectoryFailure) + " injoignable : " + answer.error().message, answer.error().detail);
  return answer;
}

st::Result<DirectoryAnswer> DirectoryClient::lookup(const DirectoryQuery& q) {
  if (!digits(q.siren, 9)) return invalid("SIREN invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.siren) + " » (9 chiffres attendus).");
  if (!q.siret.empty() && !digits(q.siret, 14))
    return invalid("SIRET invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.siret) + " » (14 chiffres attendus).");
  if (!q.routing_code.empty() && !routing_code_ok(q.routing_code))
    return invalid("Code de routage invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.routing_code) +
                   " » (lettres, chiffres, « - », « _ » ou « / »).");
  if (own_url_) {
    // The bearer token goes to the directory too: the flow API's rules apply to its URL.
    PlatformSettings probe = settings_;
    probe.base_url = base_;
    if (st::Status s = check_platform_settings(probe); !s)
      return invalid(std::string(kDirectoryFailure) + " : " + s.error().message);
  }
  DirectoryAnswer out;
  out.siren = q.siren;
  out.siret = q.siret;
  out.routing_code = q.routing_code;

  auto unit = call("GET", "/v1/siren/code-insee:" + q.siren, "");
  if (!unit) return unit.error();
  if (unit->status == 404) return out;  // the directory does not know the company
  if (unit->status != 200)
    return failed(std::string(kDirectoryFailure) + " : recherche du SIREN " + q.siren + " refusée (" + refusal(*unit) + ").");
  out.known = true;

  // The line that fits best, an Enabled one before an Upcoming one before a Disabled one.
  std::optional<json> best;
  int best_fit = -1;
  // Each page's offset advances by the number of lines received; at most kMaxPages requests are
  // made.
  for (int page = 0, seen = 0; page < kMaxPages; ++page) {
    // Filters on the exact SIREN; "ignore" is the number of lines already read.
    json search = {{"filters", {{"siren", {{"op", "strict"}, {"value", q.siren}}}}}, {"limit", kPageSize}, {"ignore", seen}};
    auto lines = call("POST", "/v1/directory-line/search", search.dump());
    if (!lines) return lines.error();
    if (lines->status != 200)
      return failed(std::string(kDirectoryFailure) + " : recherche des lignes du SIREN " + q.siren + " refusée (" +
                    refusal(*lines) + ").");
    json j = json::parse(lines->body, nullptr, false);
    // A missing results key is allowed and read as an empty page. Only the first 300 bytes of the
    // body go into the detail.
    if (!j.is_object() || (j.contains("results") && !j["results"].is_array()))
      return failed(std::string(kDirectoryFailure) + " : réponse illisible.", host::text::to_valid_utf8(lines->body.substr(0, 300)));
    const json results = j.value("results", json::array());
    for (const json& line : results) {
      if (!line.is_object()) continue;
      const std::string siren = text_of(line, "siren");
      // Lines for another SIREN are skipped; a line without a SIREN is still scored.
      const int f = siren.empty() || siren == q.siren ? fit(line, q) : -1;
      if (f < 0) continue;
      // f is never negative here and best_fit starts at -1, so the first kept line wins by the
      // first test, and *best is only read once it is set.
      if (f > best_fit || (f == best_fit && status_rank(text_of(line, "directoryLineStatus")) >
                                                 status_rank(text_of(*best, "directoryLineStatus")))) {
        best = line;
        best_fit = f;
      }
    }
    seen += static_cast<int>(results.size());
    const long total = j.contains("totalNumberOfResults") && j["totalNumberOfResults"].is_number_integer()
                           ? j["totalNumberOfResults"].get<long>() : -1;
    // Stops on a short page or once the reported total is reached. A missing or non-integer total
    // leaves only the short-page test.
    if (static_cast<int>(results.size()) < kPageSize || (total >= 0 && seen >= total)) break;
  }
  if (best) {
    out.line_status = text_of(*best, "directoryLineStatus");
    out.address = text_of(*best, "addressingIdentifier");
    out.platform = text_of(*best, "platformType");
    // Reachable needs an Enabled line with an address; a Disabled or Upcoming best line still
    // fills in the status and address.
    out.reachable = out.line_status == "Enabled" && !out.address.empty();
  }
  return out;
}

}  // namespace vnt::efacture
