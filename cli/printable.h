// Stored texts shown on a terminal: the host's escaping of control characters, by the
// names the commands use.
#pragma once

#include "host/runtime/text/printable.h"

namespace cli {

using host::text::printable;
using host::text::printable_lines;

}  // namespace cli
