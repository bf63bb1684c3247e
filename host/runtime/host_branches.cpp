// The host's own branches: the wait animation of the e-invoice screens.
#include "host/runtime/host_branches.h"

#include "host/runtime/host.h"
#include "host/runtime/program_state.h"

namespace host {
namespace {

// What the wait is about: the e-invoice screens submit an invoice, others just work.
std::string wait_text(const std::string& screen) {
  // Only these two screen names get the submission text; every other screen gets the generic one.
  if (screen == "JAUEFAC" || screen == "SENDEFAC")
    return "Envoi de la facture à la plateforme de facturation électronique en cours…";
  return "Traitement en cours…";
}

std::string param_text(Evt* evt, int i, const char* fallback) {
  // A missing event, an index past the parameter count or an empty text all give the fallback
  // control name.
  if (evt == nullptr || i >= evt->nbParams()) return fallback;
  Donnee d;
  d.affecter(evt->valeurParam(i));
  std::string t = upper_name(d.texte());
  return t.empty() ? fallback : t;
}

}  // namespace

bool run_host_branch(Automate& program, const std::string& name, Evt* evt) {
  bool start = name == "DEMARRE_ANIMATION";
  // False only for names other than the two animation branches. Those two count as handled even
  // with no host.
  if (!start && name != "ARRETE_ANIMATION") return false;
  Host* h = program.etat().host;
  if (h == nullptr) return true;
  ScreenModel& screen = h->screen(program.etat().program);
  std::string label = param_text(evt, 0, "LIBANIM");
  if (start) {
    std::string progress = param_text(evt, 1, "PROGRESS");
    screen.waiting = wait_text(program.etat().screen);
    screen.control(label).label = screen.waiting;
    screen.control(label).visible = true;
    screen.control(progress).visible = true;
    h->dialogs().progress(screen.waiting);
  } else {
    // Stopping clears the texts but leaves both controls visible as the start left them.
    screen.waiting.clear();
    screen.control(label).label.clear();
    h->dialogs().progress("");
  }
  return true;
}

}  // namespace host
