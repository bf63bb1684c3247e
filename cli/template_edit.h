// `vntemail templates edit CODE` and `vntemail templates new`: the template editors
// (GESTION, or GES_FORM for a training template) on the terminal.
#pragma once

#include <string>

#include "cli/session.h"

namespace cli {

/// Opens the editor on template `code` (any case), or on a new template when `code` is empty
/// (`training`: the training editor). Without a terminal on standard input nothing is opened:
/// a French error and exit 1. Exit 1 too for an unknown code; 0 otherwise, saved or not (it says which).
int edit_template(const GlobalOptions& global, const std::string& code, bool training);

}  // namespace cli
