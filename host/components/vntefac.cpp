// Component "VNTEFAC": ENVOYER_EFACTURE submits an invoice to the e-invoicing platform as a
// Factur-X file built from its printed PDF and its data, and records the submission.
//
// Parameters by reference: 0 invoice identifier, 1 PDF folder, 2 PDF file name, 3 recipient's
// address, 4 result (written: 1 sent, 0 not sent), 5 message (written), 6 logo flag,
// 7 e-invoice option (only from the send dialog). The printed PDF is read, never changed nor
// removed: its owner decides what becomes of it.
#include <stdlib.h>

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

    auto earlier = accepted_submission(c_.host, ident);
    if (!earlier) return fail(kNotSent, "Le journal des factures électroniques est illisible : " + earlier.error().message, earlier.error().detail);
    if (*earlier) {
      const EfactureEntry& e = **earlier;
      return fail(kAlreadyAccepted, "La facture " + e.number + " a déjà été acceptée par la plateforme de facturation (flux " +
                                        e.flow_id + ", le " + e.date + " à " + e.time +
                                        ") : elle n'est pas déposée une seconde fois.");
    }

    auto invoice = load_invoice(c_.host, ident);
    if (!invoice) return fail(kInvoiceData, invoice.error().message, invoice.error().detail);

    ef::WorkFolder work;
    if (work.path().empty() || work.path().string().find('%') != std::string::npos)
      return fail(kFacturx, "Dossier de travail impossible à créer pour la facture électronique.");
    // Ghostscript reads a copy under a name of ours: the user's file name never reaches its options.
    const fs::path copy = work.path() / "facture.pdf";
    fs::copy_file(pdf, copy, ec);
    if (ec) return fail(kFacturx, "Le fichier PDF de la facture est illisible : « " + shown(pdf.generic_string()) + " ».", ec.message());
    ef::PdfaJob job;
    job.input = copy.string();
    job.output = (work.path() / "pdfa.pdf").string();
    job.work_dir = work.path().string();
    job.title = "Facture " + invoice->number;
    job.timeout = std::chrono::seconds(120);
    if (storage::Status s = ef::convert_to_pdfa3(job); !s) return fail(kFacturx, s.error().message, s.error().detail);
    ef::PlatformClient client(platform);
    auto route = buyer_route(c_.host, ident, *invoice, client);
    if (!route)
      return fail(route.error().kind == storage::ErrorKind::Failure ? kNotSent : kBuyerUnreachable,
                  route.error().message, route.error().detail);
    // The buyer is addressed as the directory names it (BT-49).
    invoice->buyer.endpoint_id = route->endpoint_id;
    if (!route->endpoint_scheme.empty()) invoice->buyer.endpoint_scheme = route->endpoint_scheme;
    const fs::path facturx = work.path() / "factur-x.pdf";
    if (storage::Status s = ef::embed_facturx(job.output, ef::build_cii_xml(*invoice), facturx.string()); !s)
      return fail(kFacturx, s.error().message, s.error().detail);

    ef::FlowRequest request;
    request.tracking_id = invoice->number;
    request.file = facturx.string();
    request.file_name = shown(pdf.filename().string());
    request.recipient = recipient;
    request.logo = c_.integer(6) != 0;
    request.option = static_cast<long>(c_.integer(7));
    ef::Submission outcome = client.submit(request);

    EfactureEntry entry;
    entry.invoice = ident;
    entry.number = invoice->number;
    entry.tracking_id = invoice->number;
    entry.recipient = recipient;
    if (outcome.accepted) {
      // Recorded as submitted only when the platform took the flow (202 and a flowId).
      entry.flow_id = outcome.state.flow_id;
      entry.status = outcome.state.status;
      entry.message = outcome.sent ? outcome.state.message : outcome.message;
    } else {
      entry.status = "Refusé";
      entry.message = outcome.message;
    }
    if (storage::Status w = add_efacture_entry(c_.host, entry); !w)
      c_.host.log("erreur", "Dépôt de la facture " + invoice->number + " non noté dans le journal des factures électroniques : " +
                                w.error().message, "flux " + entry.flow_id);
    if (!outcome.sent) return fail(kNotSent, outcome.message, outcome.detail);
    c_.set_decimal(4, 1);
    c_.set_text(5, "Facture " + invoice->number + " déposée sur la plateforme de facturation (flux " +
                       outcome.state.flow_id + ", état " + outcome.state.status + ").");
    return 0;
  }

 private:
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
