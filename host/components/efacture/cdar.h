// Invoice status messages (lifecycle): the CDAR document (UN/CEFACT Cross Domain
// Acknowledgement And Response, D22B) that a platform, a buyer or the seller sends about an
// invoice, referenced by its number and issue date, its status by a process condition code.
#pragma once

#include <string>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// One status of one invoice, as a status message carries it.
struct StatusMessage {
  std::string id;              // the message's own identifier
  std::string issued;          // when the status was given, "YYYY-MM-DDTHH:MM:SS"
  std::string sender;          // who gave it (the sender party's name)
  std::string sender_role;     // its role: "SE" seller, "BY" buyer, "WK" platform...
  std::string invoice;         // the invoice number
  std::string invoice_date;    // the invoice's issue date, "YYYY-MM-DD"
  int code = 0;                // the status: 200 Déposée ... 212 Encaissée, 213 Rejetée
  std::string label;           // the status's name as the message writes it ("Encaissée")
  std::string reason_code;     // why, as a code ("" when none)
  std::string reason;          // why, as a text ("" when none)
  std::string amount;          // the amount paid or cashed ("1530.60"), "" when none
};

/// The CDAR document of `message` (UTF-8 XML). Texts are written escaped; never fails.
std::string build_cdar(const StatusMessage& message);

/// The status carried by a CDAR document. Fails with a French message when the text is not
/// such a document or lacks the invoice's number or the status code.
host::storage::Result<StatusMessage> read_cdar(const std::string& xml);

}  // namespace vnt::efacture
