// A coherent demonstration data set: a joinery company, one client with its addresses,
// contact, representative and agent, one supplier, an invoice and an order, and the
// current user's mail settings, record and rights.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace host {

class Host;

/// What the demonstration points at.
struct DemoOptions {
  std::string smtp_server = "127.0.0.1";  // server of the user's mail settings
  int smtp_port = 2525;                   // its port; security "none", no account
  std::string sender = "facturation@menuiserie-durand.fr";  // the user's sender address
  bool keep_user_settings = false;  // true: mail settings the user already has are never replaced
};

/// What the demonstration left as it found.
struct DemoOutcome {
  bool settings_kept = false;  // the user already had other mail settings: they were not replaced
};

/// Writes the demonstration records for the host's current user. Idempotent: a record
/// already holding the demonstration values is left alone, so a second run writes nothing.
/// With `keep_user_settings`, the user's mail settings are written only when he has none.
/// Throws a host failure (Exception*) when a table cannot be written.
DemoOutcome seed_demo_data(Host& host, const DemoOptions& options);

/// Makes the record of base.table keyed by its key field in `fields` hold `fields` (other fields
/// empty), writing only when it differs from what is stored. Throws a host failure (Exception*)
/// when the table cannot be written.
void put_demo_record(Host& host, const char* base, const char* table,
                     std::initializer_list<std::pair<const char*, std::string>> fields);

/// Identifiers of the demonstration records, for tests and the command line.
namespace demo {
inline constexpr const char* kInvoice = "42";
inline constexpr const char* kInvoiceNumber = "F2026-0042";
inline constexpr const char* kCreditNote = "43";  // corrects kInvoice: two hours of fitting not done
inline constexpr const char* kCreditNoteNumber = "A2026-0003";
inline constexpr const char* kOrder = "DEMO-CDE-1";
inline constexpr const char* kClient = "DEMO-CLI-1";
inline constexpr const char* kSupplier = "DEMO-FOUR-1";
}  // namespace demo

}  // namespace host
