// Stored texts shown on a terminal: a subject or an address typed by someone else must
// not move the cursor, clear the screen or change the title.
#pragma once

#include <string>
#include <string_view>

namespace cli {

/// `text` with every control character written as an escape: "\r", "\n", "\t", "\e" for
/// ESC, "\xNN" for the others (C0, DEL, and the C1 controls U+0080..U+009F); a backslash
/// becomes "\\". Invalid UTF-8 bytes are escaped as "\xNN" too. Never fails.
std::string printable(std::string_view text);

}  // namespace cli
