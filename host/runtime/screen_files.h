// The files of `screens/`, built into the binary (generated at build time).
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace host {

/// Each built-in definition file: its name ("SENDMAIL.json") and its bytes.
const std::vector<std::pair<std::string_view, std::string_view>>& builtin_screen_files();

}  // namespace host
