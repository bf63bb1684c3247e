// Tables of the training application (base "BP") and the course's article ("VNTARTIC"),
// as the training send dialog reads and marks them.
#pragma once

#include "host/runtime/storage/catalog.h"

namespace host {

/// Adds the training tables, with the link descriptors of their link fields, to `catalog`:
/// courses "FORMA" (key "COFOR"), trainee lines "LPERS" (key "COFOR", the course's code and a
/// suffix), trainers "ANIMA", kinds "NATFOR", places "LIEU", the training company "PARAMSOC",
/// the course–trainer links "FORANI" and course–client links "FORCLI" (key "INDEX1", derived
/// by the table from "COFOR", "|" and the second code, hence unique), and articles "VNTARTIC".
void add_training_tables(storage::Catalog& catalog);

}  // namespace host
