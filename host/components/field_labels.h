// The labels of the suite's fields, as the field dictionary shows them to the user
// (the field picker of the add-variable wizard lists fields by these labels).
#pragma once

#include "host/runtime/storage/catalog.h"

namespace host {

/// Gives the suite's fields their French label in `catalog`; run it after the tables are added
/// and before the database is opened. A field without a label keeps none (pickers show its name).
void label_suite_fields(storage::Catalog& catalog);

}  // namespace host
