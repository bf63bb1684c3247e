// Headless model of a program's screen: named controls with their state, the
// values shown the last time each was redisplayed. Tests and the terminal read it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ControlState {
  bool allowed = true;       // autorise / interdit
  bool visible = true;       // rendreVisible / cacher
  std::string label;         // libelle
  std::string shown;         // value at the last redisplay (for controls bound to a variable)
  int redisplays = 0;        // how many times it was redisplayed
  std::string menu;          // context menu attached (attacheMenuC), "" when none
  std::vector<std::string> lines;  // list control: one text per line, in order
  int current_line = 0;      // list control: current line from 1, 0 when none
  int reloads = 0;           // list control: how many times it was reloaded from its table
};

class ScreenModel {
 public:
  std::string program;   // "VNTEMAIL-SENDMAIL"
  std::string screen;    // "SENDMAIL"
  bool opened = false;   // the screen was shown (Automate::debut)
  std::string waiting;   // text of the wait state in progress ("" when none)
  std::map<std::string, ControlState> controls;  // by upper-case name
  std::vector<std::string> branches;             // branches the screen can call
  std::string page;          // tab page made current (screen operation 25), "" for the first
  std::string open_menu;     // context menu opened (screen operation 38), "" when none
  std::string focus;         // control that has the focus, upper case ("" when none)
  std::string menu_control;  // the control whose menu is open
  bool active = true;        // the window has the focus (false while a launched program runs)
  /// Current text of a program variable a control may be bound to; nullopt when the program
  /// has no such variable. Set while the screen waits for the user, empty otherwise.
  std::function<std::optional<std::string>(const std::string& name)> value_of;

  /// The control, created on first use.
  ControlState& control(const std::string& name);
  /// State of a control; a default state when it was never touched.
  ControlState state(const std::string& name) const;
};

}  // namespace host
