// The statuses of an invoice's life after submission, with their French names and what the
// seller does next: one table, the only place that knows them.
#pragma once

#include <string>

namespace vnt::efacture {

/// One status code.
struct LifecycleCode {
  int code;               // 200 ... 221
  const char* label;      // "Déposée", "Refusée"...
  const char* next_step;  // what the seller does now, "" when nothing
};

/// The status `code`, or nullptr for a code this table does not know.
const LifecycleCode* lifecycle_code(int code);

/// The French name of `code` ("Statut 299" for an unknown one).
std::string lifecycle_label(int code);

}  // namespace vnt::efacture
