// The pages' bodies and actions call the host, whose failures are thrown as Exception*: they
// are turned here into the French message the page shows, never thrown into the server.
#pragma once

#include <functional>
#include <string>

#include "host/runtime/host.h"
#include "host/web/server.h"

namespace host::web {

/// Runs `body`; "" when it ends normally, else the French message of the host failure it threw
/// (logged with its detail under `what`). Other exceptions pass through.
std::string host_failure_of(Host& host, const std::string& what, const std::function<void()>& body);

/// A page body whose host failure shows as the page's `heading` and the French message.
std::function<std::string(const Request&)> guarded_page(Host& host, std::string what, std::string heading,
                                                        std::function<std::string()> body);

/// An action whose host failure becomes the action result `refusal` makes of its message.
std::function<ActionResult(const Request&)> guarded_action(Host& host, std::string what,
                                                           std::function<ActionResult(const Request&)> action,
                                                           std::function<ActionResult(const std::string&)> refusal);

}  // namespace host::web
