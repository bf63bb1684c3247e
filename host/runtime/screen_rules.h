// What the user may do on a screen at this moment, the same for every front-end: a control
// the program forbade or hid (itself or a box around it), or that the screen shows read-only,
// takes no typing; a button forbidden or hidden is not pressed; a one-line field holds no
// control character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

class ScreenModel;

/// Why the user may not type into control `name` of `model` now, in French ("Le champ
/// « Stagiaire » ne peut pas être modifié ici."); nullopt when typing is allowed. Never fails.
std::optional<std::string> typing_refused(const ScreenModel& model, std::string_view name);

/// Why the user may not press branch `branch` now: the screen's buttons that press it are all
/// forbidden or hidden. nullopt when one is usable, or when no button presses it. Never fails.
std::optional<std::string> press_refused(const ScreenModel& model, std::string_view branch);

/// Why `value` may not go into control `name` of screen `screen`: a control character or an
/// invalid UTF-8 byte (a multi-line control takes line breaks and tabs); nullopt when it may.
std::optional<std::string> value_refused(std::string_view screen, std::string_view name, std::string_view value);

/// The French label of control `name` on screen `screen`; its name when it has none.
std::string control_label(std::string_view screen, std::string_view name);

}  // namespace host
