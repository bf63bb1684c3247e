// File paths as the module writes them: folder + "\" + file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

/// The path with "\" turned into "/" on this platform (a "C:" drive prefix is kept as it is).
std::string native_path(std::string_view path);

/// The desktop opener: $VNTEMAIL_OPENER when set, otherwise "xdg-open".
std::string desktop_opener();

/// Starts `program` with `args` (no shell) without waiting, with no signal blocked (the caller
/// may block some for a thread of its own); `quiet` gives it /dev/null for its standard input
/// and outputs. Its process id, or -1 when it cannot start.
int start_program(const std::string& program, const std::vector<std::string>& args, bool quiet);

/// Runs `program` with `args` (no shell) and waits; its exit status, or -1 when it cannot start.
int run_program_and_wait(const std::string& program, const std::vector<std::string>& args);

}  // namespace host
