// Component "VNTEFAC": ENVOYER_EFACTURE submits an invoice to the e-invoicing platform as a
// Factur-X file built from its printed PDF and its data, and records the submission.
//
// Parameters by reference: 0 invoice identifier, 1 PDF folder, 2 PDF file name, 3 recipient's
// address, 4 result (written: 1 sent, 0 not sent), 5 message (written), 6 logo flag,
// 7 e-invoice option (only from the send dialog). The printed PDF is read, never changed nor
// removed: its owner decides what becomes of it. The recipient, the logo flag and the option
// are the caller's: the platform's flow description has no place for them, so they stay here
// (the recipient is kept in the journal).
//
// The same invoice never reaches the platform twice: before any upload the platform is asked
// for flows of the invoice's number, and a flow it holds (Pending or Ok) is recorded, never
// sent again. A submission whose answer was lost after the upload is recorded "incertain" and
// resolved by that same question on the next run (or by `vntemail efacture status`).
//
// Method error codes: 0 sent (result 1); 2 bad parameters, PDF or recipient; 3 platform not set
// or set unsafely; 4 the platform already holds the invoice (Pending or Ok), nothing sent;
// 5 the invoice's data cannot make a valid e-invoice; 6 the Factur-X file could not be built;
// 7 the platform refused, failed or did not answer; 8 the directory does not know the buyer or
// has no active line for it; 9 uncertain: the file left and no readable answer came back
// (recorded "incertain"). The result stays 0 for every code but 0.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/components/efacture/cii_xml.h"
#include "host/components/efacture/facturx_pdf.h"
#include "host/components/efacture/pdfa.h"
#include "host/components/efacture/platform_client.h"
#include "host/components/efacture/work_folder.h"
#include "host/components/efacture_directory.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_refresh.h"
#include "host/components/efacture_settings.h"
#include "host/components/install.h"
#include "host/components/invoice_data.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace fs = std::filesystem;
namespace ef = vnt::efacture;

namespace host {
namespace {

// Method error codes of ENVOYER_EFACTURE; the result parameter says sent (1) or not (0).
constexpr int kBadParameters = 2;   // no invoice, no PDF, or an unusable recipient address
constexpr int kNoSettings = 3;      // the platform is not set, or set unsafely
constexpr int kAlreadyAccepted = 4; // the platform already accepted this invoice
constexpr int kInvoiceData = 5;     // the invoice's data cannot make a valid e-invoice
constexpr int kFacturx = 6;         // the Factur-X file could not be built
constexpr int kNotSent = 7;         // the platform refused, failed or did not answer
constexpr int kBuyerUnreachable = 8; // the directory does not know the buyer or has no active line for it
constexpr int kUncertain = 9;       // the file left but no answer came back: the platform may hold
                                    // it (recorded "incertain", asked before any new try)

class Submission {
 public:
  explicit Submission(ComponentCall& c) : c_(c) {}

  int run() {
    // Not sent until the platform says otherwise: a result never written is never "sent".
    c_.set_decimal(4, 0);
    c_.set_text(5, "");
    const std::string ident = c_.text(0);
    const std::string recipient = c_.text(3);
    if (ident.empty()) return fail(kBadParameters, "Aucune facture n'est indiquée.");
    if (recipient.empty()) return fail(kBadParameters, "Vous devez indiquer une adresse mail destinataire");
    if (recipient.find_first_of(std::string_view("\r\n\t\0;,", 6)) != std::string::npos)
      return fail(kBadParameters, "Adresse du destinataire invalide : « " + shown(recipient) + " ».");
    const fs::path pdf = c_.text(2).empty() ? fs::path() : fs::path(c_.text(1)) / c_.text(2);
    std::error_code ec;
    if (pdf.empty() || !fs::is_regular_file(pdf, ec))
      return fail(kBadParameters, "Le fichier PDF de la facture est introuvable : « " + shown(pdf.generic_string()) + " ».");

    EfactureSettings settings = read_efacture_settings(c_.host);
    ef::PlatformSettings platform = platform_settings_of(settings);
    if (!settings.found) return fail(kNoSettings, "Le dépôt sur la plateforme de facturation n'est pas réglé (vntemail settings --efacture-url ...).");
    if (storage::Status s = ef::check_platform_settings(platform); !s) return fail(kNoSettings, s.error().message);

    auto invoice = load_invoice(c_.host, ident);
    if (!invoice) return fail(kInvoiceData, invoice.error().message, invoice.error().detail);

    ef::PlatformClient client(platform);
    if (std::optional<int> held = already_at_platform(client, ident, invoice->number, recipient)) return *held;

    ef::WorkFolder work;
    const fs::path facturx = work.path() / "factur-x.pdf";
    if (std::optional<int> failed = build_facturx(work, pdf, ident, *invoice, client, facturx)) return *failed;

    ef::FlowRequest request;
    request.tracking_id = invoice->number;
    request.file = facturx.string();
    request.file_name = shown(pdf.filename().string());
    ef::Submission outcome = client.submit(request);
    // The platform says it has it already: what it holds is recorded, as if found first.
    if (outcome.duplicate)
      if (std::optional<int> held = already_at_platform(client, ident, invoice->number, recipient)) return *held;
    return record_outcome(ident, invoice->number, recipient, outcome);
  }

 private:
  // The Factur-X file of `invoice` at `facturx`: the printed PDF made PDF/A-3, the buyer
  // addressed as the directory names it, its XML embedded. A failure ends the call (6, or 7/8
  // when the directory cannot be asked or does not know the buyer).
  std::optional<int> build_facturx(const ef::WorkFolder& work, const fs::path& pdf, const std::string& ident,
                                   ef::Invoice& invoice, ef::PlatformClient& client, const fs::path& facturx) {
    if (work.path().empty() || work.path().string().find('%') != std::string::npos)
      return fail(kFacturx, "Dossier de travail impossible à créer pour la facture électronique.");
    // Ghostscript reads a copy under a name of ours: the user's file name never reaches its options.
    const fs::path copy = work.path() / "facture.pdf";
    std::error_code ec;
    fs::copy_file(pdf, copy, ec);
    if (ec) return fail(kFacturx, "Le fichier PDF de la facture est illisible : « " + shown(pdf.generic_string()) + " ».", ec.message());
    ef::PdfaJob job;
    job.input = copy.string();
    job.output = (work.path() / "pdfa.pdf").string();
    job.work_dir = work.path().string();
    job.title = "Facture " + invoice.number;
    job.timeout = std::chrono::seconds(120);
    if (storage::Status s = ef::convert_to_pdfa3(job); !s) return fail(kFacturx, s.error().message, s.error().detail);
    auto route = buyer_route(c_.host, ident, invoice, client);
    if (!route)
      return fail(route.error().kind == storage::ErrorKind::Failure ? kNotSent : kBuyerUnreachable,
                  route.error().message, route.error().detail);
    // The buyer is addressed as the directory names it (BT-49).
    invoice.buyer.endpoint_id = route->endpoint_id;
    if (!route->endpoint_scheme.empty()) invoice.buyer.endpoint_scheme = route->endpoint_scheme;
    if (storage::Status s = ef::embed_facturx(job.output, ef::build_cii_xml(invoice), facturx.string()); !s)
      return fail(kFacturx, s.error().message, s.error().detail);
    return std::nullopt;
  }

  EfactureEntry entry_for(const std::string& ident, const std::string& number, const std::string& recipient) const {
    EfactureEntry entry;
    entry.invoice = ident;
    entry.number = number;
    entry.tracking_id = number;
    entry.recipient = recipient;
    return entry;
  }

  // Asks the platform (after taking in the records a failed journal left waiting) whether it
  // already holds a flow of this invoice. A held flow is recorded and ends the call (code 4);
  // an unanswered question ends it too, since nothing may leave while the answer is unknown.
  std::optional<int> already_at_platform(ef::PlatformClient& client, const std::string& ident, const std::string& number,
                                         const std::string& recipient) {
    if (auto spooled = add_spooled_efacture_entries(c_.host); !spooled)
      return fail(kNotSent, "Le journal des factures électroniques est illisible : " + spooled.error().message,
                  spooled.error().detail);
    auto entries = efacture_entries(c_.host, ident);
    if (!entries) return fail(kNotSent, "Le journal des factures électroniques est illisible : " + entries.error().message,
                              entries.error().detail);
    auto listed = client.search(number);
    bool uncertain = false;
    for (const EfactureEntry& e : *entries) uncertain = uncertain || e.status == kUncertainStatus;
    if (!listed) {
      EfactureEntry entry = entry_for(ident, number, recipient);
      entry.status = "Refusé";
      entry.message = listed.error().message;
      (void)record_efacture_entry(c_.host, entry);
      if (uncertain)
        return fail(kUncertain, "Le dépôt précédent de la facture " + number + " est incertain et la plateforme de "
                                "facturation ne peut pas dire si elle l'a reçu (" + listed.error().message +
                                ") : rien n'est envoyé.", listed.error().detail);
      return fail(kNotSent, listed.error().message, listed.error().detail);
    }
    std::optional<ef::FlowState> held = held_flow(*listed, number);
    // A flow our journal calls accepted but the search does not list is asked for by its id.
    for (const EfactureEntry& e : *entries)
      if (!held && is_accepted(e) && std::none_of(listed->begin(), listed->end(), [&](auto& f) { return f.flow_id == e.flow_id; }))
        if (auto one = client.flow(e.flow_id); one && is_held_status(one->status)) held = *one;
    const bool journalled = resolve_uncertain(c_.host, *entries, held);
    if (!held) return std::nullopt;
    if (!journalled) {
      EfactureEntry entry = entry_for(ident, number, recipient);
      entry.flow_id = held->flow_id;
      entry.status = held->status;
      entry.message = "Flux trouvé sur la plateforme de facturation.";
      (void)record_efacture_entry(c_.host, entry);
    }
    return fail(kAlreadyAccepted, "La facture " + number + " a déjà été acceptée par la plateforme de facturation (flux " +
                                      held->flow_id + ", état " + held->status + ") : elle n'est pas déposée une seconde fois.");
  }

  // Records what the platform said and gives the caller its outcome.
  int record_outcome(const std::string& ident, const std::string& number, const std::string& recipient,
                     const ef::Submission& outcome) {
    EfactureEntry entry = entry_for(ident, number, recipient);
    if (outcome.accepted) {
      // Recorded as received whenever the platform named the flow it took.
      entry.flow_id = outcome.state.flow_id;
      entry.status = outcome.state.status;
      entry.message = outcome.sent ? outcome.state.message : outcome.message;
    } else {
      entry.status = outcome.uncertain ? kUncertainStatus : "Refusé";
      entry.message = outcome.message;
    }
    // Kept in a spool file when the journal refuses it, so that the next run knows.
    (void)record_efacture_entry(c_.host, entry);
    if (outcome.uncertain) return fail(kUncertain, outcome.message, outcome.detail);
    if (!outcome.sent) return fail(kNotSent, outcome.message, outcome.detail);
    c_.set_decimal(4, 1);
    c_.set_text(5, "Facture " + number + " déposée sur la plateforme de facturation (flux " + outcome.state.flow_id +
                       ", état " + outcome.state.status + ").");
    return 0;
  }

  static std::string shown(const std::string& s) { return text::to_valid_utf8(s); }

  int fail(int code, const std::string& message, const std::string& detail = {}) {
    c_.set_decimal(4, 0);
    c_.set_text(5, message);
    c_.host.log("erreur", message, detail);
    return code;
  }

  ComponentCall& c_;
};

}  // namespace

void install_vntefac(Host& host) {
  host.components().add("VNTEFAC", "ENVOYER_EFACTURE", [](ComponentCall& c) { return Submission(c).run(); });
}

}  // namespace host
