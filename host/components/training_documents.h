// The training documents that can be sent, and the check made before their send dialog
// opens: a typo never sends a mail to a template's fixed addresses.
#pragma once

#include <string>

namespace host {

class Host;

/// True for a training document kind: CONVENTION, PRESENCE, SIGNALETIQUE (a course), ATTESTATION,
/// INVITATION, QUESTIONNAIRE, QUESTIONNAIRE2 (a trainee line), LETTRE, QUESTANI (a course, for a
/// trainer). Case is ignored.
bool is_training_document(const std::string& kind);

/// "" when the document `key` of training kind `kind` exists (its course, its trainee line) and
/// `trainer`, when not empty, is a known trainer; otherwise the French reason. Throws a host
/// failure (Exception*) when the data folder cannot be read.
std::string check_training_document(Host& host, const std::string& kind, const std::string& key,
                                    const std::string& trainer);

}  // namespace host
