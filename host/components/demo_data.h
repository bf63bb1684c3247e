// A coherent demonstration data set: a joinery company, one client with its addresses,
// contact, representative and agent, one supplier, an invoice and an order, and the
// current user's mail settings, record and rights.
#pragma once

#include <string>

namespace host {

class Host;

/// What the demonstration points at.
struct DemoOptions {
  std::string smtp_server = "127.0.0.1";  // server of the user's mail settings
  int smtp_port = 2525;                   // its port; security "none", no account
  std::string sender = "facturation@menuiserie-durand.fr";  // the user's sender address
};

/// Writes the demonstration records for the host's current user. Idempotent: a record
/// already holding the demonstration values is left alone, so a second run writes nothing.
/// Throws a host failure (Exception*) when a table cannot be written.
void seed_demo_data(Host& host, const DemoOptions& options);

/// Identifiers of the demonstration records, for tests and the command line.
namespace demo {
inline constexpr const char* kInvoice = "42";
inline constexpr const char* kInvoiceNumber = "F2026-0042";
inline constexpr const char* kOrder = "DEMO-CDE-1";
inline constexpr const char* kClient = "DEMO-CLI-1";
inline constexpr const char* kSupplier = "DEMO-FOUR-1";
}  // namespace demo

}  // namespace host
