// The safety net of the host around every hook and handler it runs.
#pragma once

#include <exception>
#include <string>

#include "frame/host_runtime.h"
#include "host/runtime/host.h"
#include "host/runtime/program_state.h"

namespace host {

// Safety net around a hook or handler: a failure a branch did not catch
// itself is logged here and never reaches the caller.
template <class F>
inline void shielded(Automate& p, const char* what, F&& f) {
  try {
    f();
  } catch (Exception* e) {
    Host& h = *p.etat().host;
    h.log("erreur", "Échec non rattrapé dans " + std::string(what) + " de " + p.etat().program + " : " + e->message(),
          e->detail());
    if (h.frame_code() == 0) h.set_frame_code(-1);
    hoteDetruire(e);
  } catch (const std::exception& e) {
    p.etat().host->log("erreur", "Échec dans " + std::string(what) + " de " + p.etat().program, e.what());
    if (p.etat().host->frame_code() == 0) p.etat().host->set_frame_code(-1);
  }
}

}  // namespace host
