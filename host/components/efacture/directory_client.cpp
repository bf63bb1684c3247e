#include "host/components/efacture/directory_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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

std::string join(const std::string& base, const std::string& path) {
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + path;
}

// "HTTP 503 : RESOURCE_ERROR (texte)" for a refusal, from the Error schema when it is there.
std::string refusal(const JsonAnswer& a) {
  std::string out = "HTTP " + std::to_string(a.status);
  json j = json::parse(a.body, nullptr, false);
  if (j.is_object()) {
    const std::string code = text_of(j, "errorCode"), text = text_of(j, "errorMessage");
    if (!code.empty()) out += " : " + code;
    if (!text.empty()) out += " (" + text + ")";
  }
  return host::text::to_valid_utf8(out);
}

// How well a directory line fits the buyer: -1 when it is another facility or service.
int fit(const json& line, const DirectoryQuery& q) {
  const std::string siret = text_of(line, "siret"), code = text_of(line, "routingIdentifier");
  if (!siret.empty() && siret != q.siret) return -1;
  if (!code.empty() && code != q.routing_code) return -1;
  return (code.empty() ? 0 : 2) + (siret.empty() ? 0 : 1);
}

int status_rank(const std::string& status) { return status == "Enabled" ? 2 : status == "Upcoming" ? 1 : 0; }

}  // namespace

DirectoryClient::DirectoryClient(const PlatformSettings& platform, const std::string& directory_url)
    : base_(directory_url.empty() ? platform.base_url : directory_url), client_([&] {
        // The token and the connection rules are the flow API's; the URL checked is the directory's.
        PlatformSettings s = platform;
        s.base_url = directory_url.empty() ? platform.base_url : directory_url;
        return s;
      }()) {}

st::Result<DirectoryAnswer> DirectoryClient::lookup(const DirectoryQuery& q) {
  if (!digits(q.siren, 9)) return invalid("SIREN invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.siren) + " » (9 chiffres attendus).");
  if (!q.siret.empty() && !digits(q.siret, 14))
    return invalid("SIRET invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.siret) + " » (14 chiffres attendus).");
  if (!q.routing_code.empty() && !routing_code_ok(q.routing_code))
    return invalid("Code de routage invalide pour l'annuaire : « " + host::text::to_valid_utf8(q.routing_code) +
                   " » (lettres, chiffres, « - », « _ » ou « / »).");
  DirectoryAnswer out;
  out.siren = q.siren;
  out.siret = q.siret;
  out.routing_code = q.routing_code;

  auto unit = client_.call_json("GET", join(base_, "/v1/siren/code-insee:" + q.siren), "");
  if (!unit) return failed("Annuaire des factures électroniques injoignable : " + unit.error().message, unit.error().detail);
  if (unit->status == 404) return out;  // the directory does not know the company
  if (unit->status != 200)
    return failed("L'annuaire des factures électroniques a refusé la recherche du SIREN " + q.siren + " (" + refusal(*unit) + ").");
  out.known = true;

  const json* best = nullptr;
  json pages = json::array();
  int best_fit = -1;
  for (int page = 0, seen = 0; page < kMaxPages; ++page) {
    json search = {{"filters", {{"siren", {{"op", "strict"}, {"value", q.siren}}}}}, {"limit", kPageSize}, {"ignore", seen}};
    auto lines = client_.call_json("POST", join(base_, "/v1/directory-line/search"), search.dump());
    if (!lines) return failed("Annuaire des factures électroniques injoignable : " + lines.error().message, lines.error().detail);
    if (lines->status != 200)
      return failed("L'annuaire des factures électroniques a refusé la recherche des lignes du SIREN " + q.siren + " (" +
                    refusal(*lines) + ").");
    json j = json::parse(lines->body, nullptr, false);
    if (!j.is_object() || (j.contains("results") && !j["results"].is_array()))
      return failed("Réponse illisible de l'annuaire des factures électroniques.", host::text::to_valid_utf8(lines->body.substr(0, 300)));
    const json results = j.value("results", json::array());
    pages.push_back(results);
    seen += static_cast<int>(results.size());
    const long total = j.contains("totalNumberOfResults") && j["totalNumberOfResults"].is_number_integer()
                           ? j["totalNumberOfResults"].get<long>() : -1;
    if (static_cast<int>(results.size()) < kPageSize || (total >= 0 && seen >= total)) break;
  }
  for (const json& results : pages)
    for (const json& line : results) {
      if (!line.is_object() || text_of(line, "siren") != q.siren) continue;
      const int f = fit(line, q);
      if (f < 0) continue;
      if (f > best_fit || (f == best_fit && status_rank(text_of(line, "directoryLineStatus")) >
                                                 status_rank(text_of(*best, "directoryLineStatus")))) {
        best = &line;
        best_fit = f;
      }
    }
  if (best) {
    out.line_status = text_of(*best, "directoryLineStatus");
    out.address = text_of(*best, "addressingIdentifier");
    out.platform = text_of(*best, "platformType");
    out.reachable = out.line_status == "Enabled" && !out.address.empty();
  }
  return out;
}

}  // namespace vnt::efacture
