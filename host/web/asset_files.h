// The page's script and style sheet, built into the binary (generated at build time).
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace host::web {

/// Each asset of host/web/assets: its name ("app.js") and its bytes.
const std::vector<std::pair<std::string_view, std::string_view>>& builtin_assets();

}  // namespace host::web
