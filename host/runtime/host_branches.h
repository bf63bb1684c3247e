// Branches the host itself answers on any screen program, called like the
// program's own (empty module and program): the wait animation.
#pragma once

#include <string>

#include "frame/host_runtime.h"

namespace host {

/// Runs host branch `name` (upper case) for `program`: "DEMARRE_ANIMATION" (label control,
/// progress control) shows a wait state on the program's screen model and tells the dialogs;
/// "ARRETE_ANIMATION" (label control) ends it. False when `name` is no host branch; never fails.
bool run_host_branch(Automate& program, const std::string& name, Evt* evt);

}  // namespace host
