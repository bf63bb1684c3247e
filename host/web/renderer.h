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

/// HTML of the modal boxes (`data-modal` says which). Texts of messages and questions are read
/// as the host writes them: "@" is a line break except inside an e-mail address. None fails.
/// A message: one button answering "".
std::string render_message(std::string_view title, std::string_view text, int type);
/// A question: one button per choice answering its value; the default one (the first when none
/// is marked) carries the class "default" and is what Escape answers.
std::string render_question(std::string_view title, std::string_view text, const std::vector<Choice>& choices);
/// A choice list: one button per item answering its index from 0, and a cancel button.
std::string render_choice_list(std::string_view title, const std::vector<std::string>& items);
/// A file to upload (the filters' "*.ext" patterns become the picker's accepted types).
std::string render_file_upload(std::string_view title, const FileFilters& filters);
/// A text to type; a secret one never carries the current text into the page.
std::string render_text_entry(std::string_view prompt, std::string_view current, bool secret);
/// A file name to save under (`data-modal="save"`), the suggested name filled in.
std::string render_save_name(std::string_view title, std::string_view suggested, const FileFilters& filters);

/// The page's script and style sheet, served from the binary ("" if the build left one out).
std::string_view page_script();
std::string_view page_style();

}  // namespace host::web
