// One line of the host's log file: when, how serious, what, and the technical detail.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace host {

/// "2026-12-07 14:03:12 [vntemail] erreur : text (detail)" in local time; the detail and its
/// parentheses only when there is one. Line ends inside the texts are shown as " / ", so that
/// one entry stays one line. Never fails.
std::string log_line(std::time_t when, std::string_view level, std::string_view text, std::string_view detail);

}  // namespace host
