// Calls into the module from the command line, with text or integer parameters.
#pragma once

#include <string>
#include <vector>

#include "host/runtime/host.h"

namespace cli {

/// Calls VNTEMAIL INTERFACE `procedure` with the given parameters by reference; its
/// method error code. A host failure propagates (Session::guarded reports it).
int call_interface(host::Host& host, const std::string& procedure, std::vector<Donnee*> params = {});

/// Number of records of a table of the data folder; a host failure when it cannot be read.
long count_records(host::Host& host, const std::string& base, const std::string& table);

}  // namespace cli
