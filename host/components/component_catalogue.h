// The component catalogue of the data folder: "$$"."SYSAPPLI" (the applications) and
// "$$"."SYSCOMPO" (every component this installation has, with its application). The host's
// generic reads answer "SYSCOMPO" "LECTURE_CODE" (by CODE, into "I_SYSCOMPO") and "SYSAPPLI"
// "LECTURE" (by IDENT, into "I_SYSAPPLI"), with a non-zero method error code when absent.
#pragma once

#include "host/runtime/storage/catalog.h"

namespace host {

class Host;

/// Adds the two catalogue tables to `catalog` (before the database is opened).
void add_component_catalogue_tables(storage::Catalog& catalog);

/// Writes the catalogue from the tables the host knows: every table of base "GESCOM" (the
/// sales and purchasing components) and the documents without a table of their own
/// ("M_ATTFIS", "VNTECH") in application "GESCOM"; every table of base "BP" in application
/// "BP". Existing records are rewritten, records of components this host does not know are
/// left alone. 0 on success; the storage's method error code when a write fails (nothing
/// written: one transaction).
int write_component_catalogue(Host& host);

/// Installs "SYSCOMPO" and "SYSAPPLI" "LECTURE" and "LECTURE_CODE": the reads above, the
/// catalogue written first when it is empty (a data folder of an earlier release).
void install_component_catalogue(Host& host);

}  // namespace host
