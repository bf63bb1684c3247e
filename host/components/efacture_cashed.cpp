/*
 * Declares an invoice cashed by sending the platform a CDAR status message with code 212. It loads
 * the invoice and requires a submission the platform accepted. It refuses when a 212 is already
 * journaled, then checks the date and amount. The message is written in a work folder and
 * submitted. The status is added to the journal only once the platform accepted and acknowledged
 * it.
 */
#include "host/components/efacture_cashed.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "host/components/efacture/cdar.h"
#include "host/components/efacture/invoice.h"
#include "host/components/efacture/work_folder.h"
#include "host/components/efacture_journal.h"
#include "host/components/invoice_data.h"
#include "host/runtime/host.h"

namespace st = host::storage;
namespace ef = vnt::efacture;

namespace host {
namespace {

// Refusals are InvalidValue with a French message and no technical detail.
st::Error refused(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

std::string now_local(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char out[32];
  std::strftime(out, sizeof out, format, &local);
  return out;
}

}  // namespace

// An empty `date` means today (local time); an empty `amount` means the invoice's gross total.
st::Result<EfactureStatus> declare_cashed(Host& host, ef::PlatformClient& client, const std::string& ident,
                                          const std::string& date, const std::string& amount) {
  auto invoice = load_invoice(host, ident);
  if (!invoice) return invoice.error();
  const std::string& number = invoice->number;
  auto accepted = accepted_submission(host, ident);
  if (!accepted) return accepted.error();
  if (!*accepted)
    return refused("La facture " + number + " n'a pas été acceptée par la plateforme de facturation : elle ne peut pas "
                   "être déclarée encaissée.");
  auto statuses = efacture_statuses(host, number);
  if (!statuses) return statuses.error();
  // Any earlier 212 for this number refuses; the first ten characters of its date give the day
  // shown.
  for (const EfactureStatus& s : *statuses)
    if (s.code == 212)
      return refused("La facture " + number + " est déjà déclarée encaissée (le " + s.date.substr(0, 10) + ").");
  const std::string day = date.empty() ? now_local("%Y-%m-%d") : date;
  // Accepts years 2000 to 2099, months 01 to 12 and days 01 to 31.
  if (!std::regex_match(day, std::regex(R"(20\d\d-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))")))
    return refused("Date d'encaissement invalide : « " + date + " » (AAAA-MM-JJ attendu).");
  std::string paid = amount.empty() ? ef::format_fixed(invoice->totals.gross_cents, 2) : amount;
  auto cents = ef::parse_fixed(paid, 2);
  // The character check refuses signs, commas and spaces, so "-5" or "1530,60" fail. A zero amount
  // fails too.
  if (!cents || *cents <= 0 || paid.find_first_not_of("0123456789.") != std::string::npos)
    return refused("Montant encaissé invalide : « " + amount + " » (un montant positif, par exemple 1530.60).");
  // Rewritten from the parsed value, so the amount sent and journaled takes format_fixed's
  // two-decimal form.
  paid = ef::format_fixed(*cents, 2);

  ef::StatusMessage m;
  // For invoice "F-17" this gives "F-17-212", which also becomes the flow's trackingId.
  m.id = number + "-212";
  // The chosen day joined with the current local time, for example "2025-03-04T10:15:00".
  m.issued = day + "T" + now_local("%H:%M:%S");
  m.sender = invoice->seller.name;
  m.sender_role = "SE";
  m.invoice = number;
  m.invoice_date = invoice->issue_date;
  m.code = 212;
  m.label = "Encaissée";
  m.amount = paid;
  // The folder and the CDAR file in it are removed when this function returns, after the
  // submission.
  ef::WorkFolder work;
  if (work.path().empty()) return st::Error{st::ErrorKind::Failure, "Dossier de travail impossible à créer.", {}};
  const std::filesystem::path file = work.path() / "statut-212.xml";
  std::ofstream(file, std::ios::binary) << ef::build_cdar(m);

  ef::FlowRequest request;
  request.tracking_id = m.id;
  request.file = file.string();
  request.file_name = number + "-encaissee.xml";
  request.syntax = "CDAR";
  request.content_type = "application/xml";
  ef::Submission sent = client.submit(request);
  // Both flags are required; a flow still Pending when the wait ended counts as sent. A failure is
  // logged with its detail before it is returned.
  if (!sent.accepted || !sent.sent) {
    host.log("erreur", sent.message, sent.detail);
    return st::Error{st::ErrorKind::Failure, sent.message.empty() ? "Statut non déposé." : sent.message, sent.detail};
  }
  EfactureStatus s;
  s.flow_id = sent.state.flow_id;
  s.number = number;
  s.invoice_date = invoice->issue_date;
  s.code = 212;
  s.date = m.issued;
  s.author = m.sender;
  s.amount = paid;
  s.direction = "émis";
  // The journal entry is written only after the platform took the status.
  if (auto added = add_efacture_status(host, s); !added) return added.error();
  return s;
}

}  // namespace host
