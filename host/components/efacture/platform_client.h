// Client of an e-invoicing platform's flow API: an OAuth2 client-credentials token, then
// POST /v1/flows (multipart flowInfo + file), GET /v1/flows/{flowId}, POST /v1/flows/search.
// Every call but the token's carries a random Request-Id, logged with its failures so that the
// platform's support can find the call.
//
// The client secret is sent only over HTTPS, or over plain HTTP to a loopback address; it
// never appears in a message this client returns (a platform text that repeats it is masked).
// Certificates are always verified, against the system's authorities or the given CA file.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// Where the platform is and how to reach it.
struct PlatformSettings {
  std::string base_url;        // "https://plateforme.exemple.fr/api" (the /v1/... paths follow)
  std::string token_url;       // OAuth2 token endpoint
  std::string client_id;       // OAuth2 client id
  std::string client_secret;   // OAuth2 client secret: never printed nor logged
  std::string ca_file;         // PEM authorities of a private platform, or ""
  std::chrono::seconds connect_timeout{15};      // TCP and TLS connection
  std::chrono::seconds response_timeout{60};     // a request with no byte moving for this long fails
  std::chrono::seconds acknowledgement_wait{30}; // how long the acknowledgement is awaited
  std::chrono::milliseconds poll_interval{1000}; // between two status requests while Pending
  std::chrono::seconds max_retry_after{30};      // a 429 asking to wait longer is not retried
};

/// One file to submit: an invoice (Factur-X) or a status message (CDAR).
struct FlowRequest {
  std::string tracking_id;                     // the invoice number (or the status message's own)
  std::string file;                            // path of the file
  std::string file_name;                       // name given to the platform
  std::string syntax = "Factur-X";             // flowSyntax: "Factur-X" or "CDAR"
  std::string content_type = "application/pdf"; // "application/xml" for a CDAR
};

/// What the platform said about one flow.
struct FlowState {
  std::string flow_id;      // the platform's identifier
  std::string tracking_id;  // the trackingId given at submission
  std::string status;       // acknowledgement: "Pending", "Ok" or "Error"
  std::string message;      // the acknowledgement's details ("reasonCode item : reasonMessage"), "" when none
  std::string reason_code;  // the first detail's reasonCode, "" when none
  std::string flow_type;    // "CustomerInvoice", "CustomerInvoiceLC"... ("" when not given)
  std::string updated_at;   // the platform's updatedAt, "" when not given
};

/// The outcome of a submission.
struct Submission {
  bool accepted = false;   // the platform answered 2xx with a flowId: the flow exists
  bool sent = false;       // accepted and acknowledged Ok, or still Pending when the wait ended
  bool uncertain = false;  // the answer was lost after the upload started: the platform may hold it
  bool duplicate = false;  // the platform refused it as AlreadyExistingFlow
  FlowState state;         // flowId and last known status when accepted
  std::string message;     // French text for the user (why not sent; "" when sent)
  std::string detail;      // technical detail for the log, with the Request-Id (never the secret)
};

/// Which flows a search returns (at least one criterion is set).
struct FlowSearch {
  std::string tracking_id;              // "" for any
  std::vector<std::string> flow_types;  // "CustomerInvoiceLC"...; empty for any
  std::string direction;                // "In", "Out" or "" for any
  std::string updated_after;            // RFC 3339 date-time, strict; "" for any
};

/// Checks the settings before any connection: URLs present and http(s), HTTPS unless the host
/// is a loopback address, a client id and a secret. Fails with InvalidValue and a French message.
host::storage::Status check_platform_settings(const PlatformSettings& settings);

/// A random version-4 UUID ("3f2b...-4...-8..."), for the Request-Id header.
std::string random_uuid();

/// The SHA-256 of a file, in lower-case hexadecimal; Failure when it cannot be read.
host::storage::Result<std::string> sha256_file(const std::string& path);

/// An answer of the platform's JSON API as it came: HTTP status and body.
struct JsonAnswer {
  long status = 0;
  std::string body;
};

class PlatformClient {
 public:
  explicit PlatformClient(PlatformSettings settings);

  /// Submits `request`: token (asked again once on 401), POST /v1/flows (one retry after a 429
  /// whose Retry-After is within the limit), then the acknowledgement awaited within the wait.
  /// Never throws; every failure is a Submission with sent false and a French message.
  Submission submit(const FlowRequest& request);

  /// The current state of one flow. Fails with a French message when the platform refuses or
  /// cannot be reached.
  host::storage::Result<FlowState> flow(const std::string& flow_id);

  /// The flows whose trackingId is `tracking_id`, every page. Fails as flow().
  host::storage::Result<std::vector<FlowState>> search(const std::string& tracking_id);
  /// The flows matching `where`, every page (limit and cursor). Fails as flow().
  host::storage::Result<std::vector<FlowState>> search(const FlowSearch& where);

  /// The file first given for a flow (docType=Original). Fails as flow().
  host::storage::Result<std::string> download(const std::string& flow_id);

  /// Test hook: how waits pass (a 429's Retry-After, the poll interval); default sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;

  /// One authorised JSON call (GET, or POST with `json_body`) to a full `url`, with the token and
  /// the connection rules of every other call; any HTTP status is an answer. Fails with a French
  /// message when the token is refused or the server cannot be reached.
  host::storage::Result<JsonAnswer> call_json(const std::string& method, const std::string& url,
                                              const std::string& json_body);

 private:
  struct Response;
  host::storage::Result<Response> request(const std::string& method, const std::string& url,
                                          const std::string& json_body, const FlowRequest* upload,
                                          bool* upload_started = nullptr);
  host::storage::Status fetch_token();
  host::storage::Result<Response> authorised(const std::string& method, const std::string& url,
                                             const std::string& json_body, const FlowRequest* upload,
                                             bool* upload_started = nullptr);
  std::optional<std::chrono::seconds> retry_wait(const std::string& retry_after) const;
  std::string platform_error(const Response& response) const;
  std::string logged(const Response& response) const;
  std::string mask(std::string text) const;

  PlatformSettings settings_;
  std::string token_;
};

}  // namespace vnt::efacture
