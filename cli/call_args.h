// Parameters given on the command line: "int:N" an Entier, "dec:N" a Double,
// "text:..." or anything else a Chaine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/host_runtime.h"

namespace cli {

/// The variables built from the arguments, in order; they outlive the call. An "int:" or
/// "dec:" argument that is not wholly a number gives an empty list and its French reason
/// in `error` ("Paramètre 2 « int:abc » : un entier est attendu après int:.").
std::vector<std::unique_ptr<Donnee>> make_arguments(const std::vector<std::string>& args, std::string& error);
/// Prints the method error code and the parameters after the call (text or JSON); in JSON,
/// a non-empty `message` (the French text of a non-zero code) is added as "message".
std::string format_outcome(int code, const std::vector<std::unique_ptr<Donnee>>& params, bool json,
                           const std::string& message = {});

}  // namespace cli
