/*
 * Turns a host exception, thrown as an Exception pointer, into a logged error and a French message
 * instead of letting it leave a page or action handler. host_failure_of runs a body and returns ""
 * on success; guarded_page and guarded_action wrap handlers with it, showing an error page or
 * calling the given refusal.
 */
#include "host/web/page_guard.h"

#include "frame/host_runtime.h"
#include "host/web/renderer.h"

namespace host::web {

std::string host_failure_of(Host& host, const std::string& what, const std::function<void()>& body) {
  try {
    body();
    return {};
  } catch (Exception* e) {
    // Only Exception pointers are caught; the message is copied before hoteDetruire frees the
    // exception, and an empty one becomes "Erreur interne.".
    std::string message = e->message();
    host.log("erreur", what + " : " + message, e->detail());
    hoteDetruire(e);
    return message.empty() ? "Erreur interne." : message;
  }
}

std::function<std::string(const Request&)> guarded_page(Host& host, std::string what, std::string heading,
                                                        std::function<std::string()> body) {
  // host is captured by reference, so it must outlive the returned handler.
  return [&host, what = std::move(what), heading = std::move(heading), body = std::move(body)](const Request&) {
    std::string html;
    const std::string failure = host_failure_of(host, what, [&] { html = body(); });
    return failure.empty() ? html : "<h1>" + escape_html(heading) + "</h1><p class=\"error\">" + escape_html(failure) + "</p>";
  };
}

std::function<ActionResult(const Request&)> guarded_action(Host& host, std::string what,
                                                           std::function<ActionResult(const Request&)> action,
                                                           std::function<ActionResult(const std::string&)> refusal) {
  return [&host, what = std::move(what), action = std::move(action), refusal = std::move(refusal)](const Request& request) {
    ActionResult result;
    const std::string failure = host_failure_of(host, what, [&] { result = action(request); });
    return failure.empty() ? result : refusal(failure);
  };
}

}  // namespace host::web
