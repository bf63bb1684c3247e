// Draws any screen from its definition and the host's screen model, and the modal boxes.
// Every text that comes from data (values, labels, messages) is escaped here, at output.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/dialogs.h"
#include "host/runtime/screen.h"
#include "host/runtime/screen_definition.h"

namespace host::web {

/// Text as HTML text or attribute value: & < > " ' escaped.
std::string escape_html(std::string_view text);

/// The value a bound control shows: given by the caller (typed since the last redisplay,
/// else the value at the last redisplay, else the variable's current value).
using ValueOf = std::function<std::string(const std::string& control)>;

/// HTML of a screen: `definition` laid out, each control as the model says (hidden controls
/// left out, forbidden ones disabled, the model's label over the definition's), the model's
/// list lines, the current tab page, the open context menu. A screen with no definition is
/// drawn from the model alone (its bound values and its branches as buttons).
std::string render_screen(const ScreenDefinition* definition, const ScreenModel& model, const ValueOf& value);

/// HTML of the modal boxes.
std::string render_message(std::string_view title, std::string_view text, int type);
std::string render_question(std::string_view title, std::string_view text, const std::vector<Choice>& choices);
std::string render_choice_list(std::string_view title, const std::vector<std::string>& items);
std::string render_file_upload(std::string_view title, const FileFilters& filters);
std::string render_text_entry(std::string_view prompt, std::string_view current, bool secret);

/// The page's script and style sheet, served from the binary.
std::string_view page_script();
std::string_view page_style();

}  // namespace host::web
