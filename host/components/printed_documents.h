// The printed documents of the data folder: each PDF another module printed (or the user
// uploaded) and that waits to be sent, with the document it belongs to. Table
// $$.DOCUMENTS_IMPRIMES, one record per document (component, identifier, trainer):
// printing a document again replaces its record.
#pragma once

#include <string>
#include <vector>

#include "host/runtime/storage/catalog.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// One printed document.
struct PrintedDocument {
  std::string component;  // "VNTEFAC", "QPRECOM", or a training kind ("CONVENTION", "LETTRE"...)
  std::string ident;      // the document's identifier (training: course or trainee line)
  std::string trainer;    // the trainer of a mission letter or trainer's questionnaire, else ""
  std::string label;      // what the user reads ("Facture F2026-0042")
  std::string pdf;        // full path of its PDF
  std::string date;       // "YYYY-MM-DD" of its registration
};

/// Adds the table's definition to `catalog` (before the database is opened).
void add_printed_documents_table(storage::Catalog& catalog);

/// Records `document` (its date set to today when empty), replacing the record of the same
/// component, identifier and trainer. Fails with InvalidValue (French message) for an empty
/// component, identifier or PDF path, TooLong for a text over its field's width, or the
/// storage error (Busy, Failure); nothing is written then.
storage::Status register_printed_document(Host& host, PrintedDocument document);

/// Every printed document, by component then identifier then trainer. Fails with the storage error.
storage::Result<std::vector<PrintedDocument>> printed_documents(Host& host);

/// What the user reads for a document: its kind and its number ("Facture F2026-0042"), the number
/// read from the component's table (its identifier when the table has no such record), or for a
/// training document its kind, key and trainer. Never fails.
std::string printed_document_label(Host& host, const std::string& component, const std::string& ident,
                                   const std::string& trainer);

/// The printed document of `component`, `ident` and `trainer`; NotFound when none is recorded.
storage::Result<PrintedDocument> find_printed_document(Host& host, const std::string& component,
                                                       const std::string& ident, const std::string& trainer);

}  // namespace host
