// The pages' bodies and actions call the host, whose failures are thrown as Exception*: they
// are turned here into the French message the page shows, never thrown into the server.
#pragma once

#include <functional>
#include <string>

#include "host/runtime/host.h"

namespace host::web {

/// Runs `body`; "" when it ends normally, else the French message of the host failure it threw
/// (logged with its detail under `what`). Other exceptions pass through.
std::string host_failure_of(Host& host, const std::string& what, const std::function<void()>& body);

}  // namespace host::web
