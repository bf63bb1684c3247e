// Screen definitions: the controls of each screen (the names the programs address, their
// French labels, their kind and their place), read from the files of `screens/` that are
// built into the binary. Every dialog implementation draws a screen from its definition and
// the screen model; none carries a field list of its own.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

/// One control of a screen, or a box of controls (section, row, tab group, page).
struct ControlDefinition {
  enum Kind {
    Section,   // titled box of `children`; allow/forbid/hide of its name applies to them all
    Row,       // children side by side after `label` (the three buttons of a picker)
    Tabs,      // tab group: `children` are its pages
    Page,      // one tab page: `children`
    Field,     // one-line text bound to the program variable `name`
    Memo,      // multi-line text bound to `name` (`rows` lines)
    Checkbox,  // "1" / "0" bound to `name`
    Radio,     // one of `options` bound to `name`
    Button,    // presses the branch `branch`
    List,      // list control: the model's lines; picking a line sets `line_variable`
    Text,      // read-only text: `label`, or the bound value when `name` is a variable
    Progress,  // animation / progress bar of a wait
  };
  Kind kind = Text;
  std::string name;     // upper case, as the programs address it ("" for an unnamed box)
  std::string label;    // French label (a button's text; a field's caption)
  std::string help;     // longer French explanation (terminal help line, tooltip)
  std::string branch;   // Button: branch pressed (defaults to `name`). List: branch run when a line is opened
  std::string on_change;      // Field/Memo/Checkbox/Radio: branch run after the user changed the value
  std::string command;        // short command that the terminal accepts for it ("e", "a")
  std::string line_variable;  // List: variable set to the picked line's number, from 1 ("LIGNE")
  std::string navigation;     // Tabs: "user" (the user switches pages) or "program" (only the model's page shows)
  bool address_list = false;  // Field: a ";"-separated address list (the terminal's "+" appends)
  bool secret = false;        // Field: never shown (password)
  bool read_only = false;     // Field/Memo: shown, not typed into
  int rows = 0;               // Memo: visible lines
  std::vector<std::pair<std::string, std::string>> options;  // Radio: value, label
  std::vector<ControlDefinition> children;                    // Section, Row, Tabs, Page
};

/// One entry of a context menu. With `lines`, the entry stands for up to ten sub-entries: one
/// per visible control `lines`+i (i from 1 to 10), labelled with that control's text and
/// pressing the branch `branch`(i); without it, the entry presses `branch` (default `name`).
struct MenuEntryDefinition {
  std::string name;    // "INSERE_VAR_PRED"
  std::string label;   // "Insérer la variable"
  std::string branch;  // "VAR_PRED"
  std::string lines;   // "LIBEL"
};

struct ScreenDefinition {
  std::string name;   // "SENDMAIL"
  std::string title;  // window title
  std::vector<ControlDefinition> controls;
  std::map<std::string, std::vector<MenuEntryDefinition>> menus;  // by upper-case menu name

  /// The control (searched through every box), or null.
  const ControlDefinition* find(std::string_view name) const;
  /// Every control that is not a box (Section, Row, Tabs, Page), in screen order.
  std::vector<const ControlDefinition*> leaves() const;
};

/// The built-in definition of a screen (name compared in upper case), or null when no file
/// of `screens/` defines it. A built-in file that does not parse counts as missing (a unit
/// test parses every one of them).
const ScreenDefinition* screen_definition(std::string_view name);

/// Names of every built-in screen, in alphabetical order.
std::vector<std::string> screen_names();

/// Parses one definition file (JSON). Throws std::runtime_error with a French message naming
/// the file and the fault (unknown kind, missing name, duplicate control).
ScreenDefinition parse_screen_definition(std::string_view file_name, std::string_view json);

}  // namespace host
