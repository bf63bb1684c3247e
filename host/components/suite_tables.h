// Tables of the suite's components that this host keeps in its data folder:
// documents, parties, addresses, company, users, rights, document store, journal.
#pragma once

#include "host/runtime/storage/catalog.h"

namespace host {

/// Adds the suite's tables, with the link descriptors of their link fields, to `catalog`.
void add_suite_tables(storage::Catalog& catalog);

/// Sales documents, purchasing documents: the components that hold a document.
inline constexpr const char* kSalesDocuments[] = {"VNTEDEV", "VNTECOM", "VNTEBL", "VNTEFAC", "VNTEABO", "VNTREGL"};
inline constexpr const char* kPurchasingDocuments[] = {"QPREDEV", "QPRECOM", "QPREBL", "QPREFAC"};

}  // namespace host
