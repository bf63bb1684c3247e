/*
 * Finds where an invoice's buyer receives e-invoices. It reads the client's SIREN, SIRET and
 * routing code from VNTCLI, then either reuses an answer kept in $$.ANNUAIRE_EFACTURE or asks the
 * directory through the platform client and keeps its reply. Answers are keyed on all three
 * numbers, so an answer is reused only for exactly the same three values. buyer_route chains these
 * steps and turns an unknown or unreachable buyer, a refused number or an unreachable directory
 * into French refusals. ask_directory is the standalone entry and builds its own platform client
 * from the settings.
 */
#include "host/components/efacture_directory.h"

#include <chrono>
#include <ctime>

#include "host/components/efacture_settings.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace ef = vnt::efacture;

namespace host {
namespace {

st::StoredTable kept_table(Host& host) { return host.data().table("$$", "ANNUAIRE_EFACTURE"); }

// Writing (keep_directory_answer) and reading (kept_directory_answer) both build the key here from
// the same three fields in this order; SIREN "123456789" with no SIRET or routing code gives
// "123456789||".
std::string key_of(const ef::DirectoryQuery& q) { return q.siren + "|" + q.siret + "|" + q.routing_code; }

// Digits and letters only: numbers are often written "123 456 789".
std::string compact(const std::string& s) {
  std::string out;
  // Only spaces, dots and tabs are dropped: "123 456.789" becomes "123456789", while a dash or any
  // other character stays.
  for (char c : s)
    if (c != ' ' && c != '.' && c != '\t') out += c;
  return out;
}

// buyer_route tells refusals apart from outages by kind: InvalidValue here, Failure for a
// directory that cannot be reached.
st::Error refused(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::InvalidValue, std::move(message), std::move(detail)};
}

// Age in days of a kept answer; a date that cannot be read is taken as very old.
double age_in_days(const KeptDirectoryAnswer& k) {
  std::tm when{};
  // Fewer than three date fields gives 1e9 days, more than both kReuseDays and kFallbackDays, so
  // such an answer is neither reused nor used as a fallback. The time's parse result is ignored:
  // an unreadable time stays at midnight.
  if (std::sscanf(k.date.c_str(), "%4d-%2d-%2d", &when.tm_year, &when.tm_mon, &when.tm_mday) != 3) return 1e9;
  std::sscanf(k.time.c_str(), "%2d:%2d:%2d", &when.tm_hour, &when.tm_min, &when.tm_sec);
  // std::tm counts years from 1900 and months from 0, so month 3 becomes tm_mon 2.
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  // Answers are stamped in local time; -1 lets mktime decide whether daylight saving applied.
  when.tm_isdst = -1;
  const std::time_t then = std::mktime(&when);
  if (then == static_cast<std::time_t>(-1)) return 1e9;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // Seconds turned into days: an answer kept 3 days and 12 hours ago gives 3.5.
  return std::difftime(now, then) / 86400.0;
}

// The directory client's refusal of a SIREN, SIRET or routing code that the client record holds.
bool is_number_refusal(const std::string& message) {
  // rfind(start, 0) == 0 is a prefix test, so the directory client's message may go on after these
  // words.
  for (const char* start : {"SIREN invalide", "SIRET invalide", "Code de routage invalide"})
    if (message.rfind(start, 0) == 0) return true;
  return false;
}

std::string who(const ef::Invoice& invoice, const ef::DirectoryQuery& q) {
  return "Le client « " + text::to_valid_utf8(invoice.buyer.name) + " » (SIREN " + q.siren + ")";
}

}  // namespace

st::Result<ef::DirectoryQuery> directory_query_of_client(Host& host, const std::string& client_ident) {
  // A missing client becomes a French refusal naming it; any other storage error is passed on as
  // it is.
  auto read = host.data().table("GESCOM", "VNTCLI").read(client_ident);
  if (!read) {
    if (read.error().kind == st::ErrorKind::NotFound)
      return refused("Le client « " + text::to_valid_utf8(client_ident) + " » n'existe pas.");
    return read.error();
  }
  ef::DirectoryQuery q;
  // Compacting makes a number typed with spaces give the same key as one typed without.
  q.siren = compact(read->get("SIREN"));
  q.siret = compact(read->get("SIRET"));
  q.routing_code = compact(read->get("CODE_ROUTAGE"));
  return q;
}

st::Result<std::optional<KeptDirectoryAnswer>> kept_directory_answer(Host& host, const ef::DirectoryQuery& q) {
  auto read = kept_table(host).read(key_of(q));
  if (!read) {
    // A missing record means no kept answer, not a failure.
    if (read.error().kind == st::ErrorKind::NotFound) return std::optional<KeptDirectoryAnswer>();
    return read.error();
  }
  const st::Record& r = *read;
  KeptDirectoryAnswer k;
  k.answer.siren = r.get("SIREN");
  k.answer.siret = r.get("SIRET");
  k.answer.routing_code = r.get("CODE_ROUTAGE");
  // Flags are stored as "1" or "0"; any other stored value reads as false.
  k.answer.known = r.get("CONNU") == "1";
  k.answer.reachable = r.get("JOIGNABLE") == "1";
  k.answer.line_status = r.get("ETAT_LIGNE");
  k.answer.address = r.get("ADRESSE");
  k.answer.scheme = r.get("SCHEMA");
  k.answer.platform = r.get("PLATEFORME");
  k.date = r.get("DATE");
  k.time = r.get("HEURE");
  return std::optional<KeptDirectoryAnswer>(std::move(k));
}

st::Status keep_directory_answer(Host& host, const ef::DirectoryAnswer& a, const std::string& date,
                                 const std::string& time) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char today[16], clock[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  st::StoredTable table = kept_table(host);
  st::Record r = table.new_record();
  // The key is rebuilt from the answer's own numbers. The line state is cut to 10 bytes and the
  // platform to 3. Date and time default to the local moment computed above.
  const std::pair<const char*, std::string> values[] = {
      {"IDENT", key_of({a.siren, a.siret, a.routing_code})},
      {"SIREN", a.siren},
      {"SIRET", a.siret},
      {"CODE_ROUTAGE", a.routing_code},
      {"CONNU", a.known ? "1" : "0"},
      {"JOIGNABLE", a.reachable ? "1" : "0"},
      {"ETAT_LIGNE", a.line_status.substr(0, 10)},
      {"ADRESSE", text::to_valid_utf8(a.address)},
      {"SCHEMA", a.scheme},
      {"PLATEFORME", a.platform.substr(0, 3)},
      {"DATE", date.empty() ? std::string(today) : date},
      {"HEURE", time.empty() ? std::string(clock) : time}};
  // The first field that refuses stops here with its error, and nothing is written.
  for (const auto& [field, value] : values)
    if (st::Status s = r.set(field, value); !s) return s;
  st::Status written = table.insert(r);
  // An insert refused as Duplicate turns into an update, so each key holds only its latest answer.
  if (!written && written.error().kind == st::ErrorKind::Duplicate) written = table.update(r);
  return written;
}

namespace {

st::Result<ef::DirectoryAnswer> ask(Host& host, ef::PlatformClient& platform, const ef::DirectoryQuery& q) {
  const EfactureSettings settings = read_efacture_settings(host);
  // Unset settings are refused before any network call.
  if (!settings.found)
    return refused("L'annuaire des factures électroniques n'est pas réglé (vntemail settings --efacture-url ...).");
  ef::DirectoryClient client(platform, platform_settings_of(settings), settings.directory_url);
  auto answer = client.lookup(q);
  if (!answer) return answer.error();
  // A failure to keep the answer is only logged; the answer is still returned, and the next lookup
  // simply asks again.
  if (st::Status kept = keep_directory_answer(host, *answer); !kept)
    host.log("erreur", "Réponse de l'annuaire non gardée pour le SIREN " + q.siren + " : " + kept.error().message);
  return answer;
}

}  // namespace

st::Result<ef::DirectoryAnswer> ask_directory(Host& host, const ef::DirectoryQuery& q) {
  // Builds a platform client of its own from the settings; buyer_route instead passes the caller's
  // client.
  ef::PlatformClient platform(platform_settings_of(read_efacture_settings(host)));
  return ask(host, platform, q);
}

st::Result<BuyerRoute> buyer_route(Host& host, const std::string& invoice_ident, const ef::Invoice& invoice,
                                   ef::PlatformClient& platform) {
  auto doc = host.data().table("GESCOM", "VNTEFAC").read(invoice_ident);
  if (!doc) return doc.error();
  auto query = directory_query_of_client(host, doc->get("VNTCLI_IDENT"));
  if (!query) return query.error();
  const ef::DirectoryQuery& q = *query;
  // Without a SIREN there is no key worth looking up, so this is refused before reading the kept
  // table or the directory.
  if (q.siren.empty())
    return refused("Le client « " + text::to_valid_utf8(invoice.buyer.name) +
                   " » n'a pas de SIREN : il ne peut pas être cherché dans l'annuaire des factures électroniques. "
                   "Renseignez son SIREN, ou envoyez-lui cette facture par e-mail.");
  auto kept = kept_directory_answer(host, q);
  if (!kept) return kept.error();

  BuyerRoute route;
  ef::DirectoryAnswer answer;
  // A kept answer is reused only when it is reachable and less than kReuseDays old. One reachable
  // 3 days ago is reused without a call; one found unknown yesterday is asked again.
  if (*kept && (*kept)->answer.reachable && age_in_days(**kept) < kReuseDays) {
    answer = (*kept)->answer;
    route.kept = true;
  } else if (auto asked = ask(host, platform, q)) {
    answer = *asked;
  } else if (asked.error().kind == st::ErrorKind::Failure && *kept && age_in_days(**kept) < kFallbackDays) {
    host.log("erreur", asked.error().message, "réponse gardée du " + (*kept)->date + " utilisée");
    answer = (*kept)->answer;
    route.kept = true;
  } else if (asked.error().kind == st::ErrorKind::Failure &&
             asked.error().message.rfind(ef::kDirectoryFailure, 0) == 0) {
    return st::Error{st::ErrorKind::Failure,
                     asked.error().message + " Aucune réponse récente n'est gardée pour le client « " +
                         text::to_valid_utf8(invoice.buyer.name) + " » (SIREN " + q.siren +
                         ") : la facture n'est pas envoyée, réessayez plus tard.",
                     asked.error().detail};
  } else if (asked.error().kind == st::ErrorKind::InvalidValue && is_number_refusal(asked.error().message)) {
    // The client's refusal of a number held in VNTCLI is reworded to name the client and its
    // SIREN; other refusals pass unchanged.
    return refused(who(invoice, q) + " ne peut pas être cherché dans l'annuaire : " + asked.error().message);
  } else {
    return asked.error();
  }
  // These checks apply to whichever source gave the answer: the fresh kept one, the directory or
  // the fallback.
  if (!answer.known)
    return refused(who(invoice, q) +
                   " est inconnu de l'annuaire des factures électroniques : il ne peut pas recevoir de facture "
                   "électronique par une plateforme. Envoyez-lui cette facture par e-mail.");
  if (!answer.reachable)
    return refused(who(invoice, q) +
                   " n'a aucune ligne active dans l'annuaire des factures électroniques : aucune plateforme ne reçoit "
                   "ses factures. Envoyez-lui cette facture par e-mail.");
  route.endpoint_id = answer.address;
  // An answer without a scheme gets ef::kDirectoryScheme.
  route.endpoint_scheme = answer.scheme.empty() ? ef::kDirectoryScheme : answer.scheme;
  route.platform = answer.platform;
  return route;
}

}  // namespace host
