// Stored texts on a terminal: a subject or an address written by someone else must not move
// the cursor, clear the screen or change the window's title, nor be stored with what would.
#pragma once

#include <string>
#include <string_view>

namespace host::text {

/// `text` with every control character written as an escape: "\r", "\n", "\t", "\e" for
/// ESC, "\xNN" for the others (C0, DEL, and the C1 controls U+0080..U+009F); a backslash
/// becomes "\\". Invalid UTF-8 bytes are escaped as "\xNN" too. Never fails.
std::string printable(std::string_view text);

/// As printable(), but a line break ("\n", or "\r\n") stays a line break: a message body
/// keeps its lines, every other control is escaped. Never fails.
std::string printable_lines(std::string_view text);

/// The first character of `text` that a stored one-line text may not hold (a control
/// character, or an invalid UTF-8 byte), shown as printable() writes it; "" when there is
/// none. With `multi_line`, line breaks and tabs are allowed.
std::string forbidden_character(std::string_view text, bool multi_line = false);

}  // namespace host::text
