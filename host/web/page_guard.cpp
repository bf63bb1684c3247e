#include "host/web/page_guard.h"

#include "frame/host_runtime.h"

namespace host::web {

std::string host_failure_of(Host& host, const std::string& what, const std::function<void()>& body) {
  try {
    body();
    return {};
  } catch (Exception* e) {
    std::string message = e->message();
    host.log("erreur", what + " : " + message, e->detail());
    hoteDetruire(e);
    return message.empty() ? "Erreur interne." : message;
  }
}

}  // namespace host::web
