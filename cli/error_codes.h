// The table of exit codes shown at the end of `vntemail --help`.
#pragma once

#include <string>

namespace cli {

/// The French text listing every mail error code with its stage and message, built from
/// the mail engine's own table (so help, README and program agree). Cannot fail.
std::string error_codes_footer();

}  // namespace cli
