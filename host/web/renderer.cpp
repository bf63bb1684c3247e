// Draws screens and modal boxes as HTML fragments for the page's script. The attributes
// (data-control, data-branch, data-modal...) are what app.js and the browser tests rely on.
// Nothing here knows one screen from another: each comes from its definition and its model.
// The page forbids inline script and style, so only classes carry the look.
#include "host/web/renderer.h"

#include <set>
#include <string>

#include "host/runtime/text/utf8.h"
#include "host/web/asset_files.h"

namespace host::web {

namespace {

using Kind = ControlDefinition::Kind;

// ` name="value"`, the value escaped.
std::string attr(std::string_view name, std::string_view value) {
  // Returns the attribute with a leading space, so calls can be chained straight after a tag name.
  // For example, attr("id", "c-NOM") gives ` id="c-NOM"`. The value goes through escape_html, so
  // quotes in data cannot close the attribute.
  std::string out = " ";
  out += name;
  out += "=\"";
  out += escape_html(value);
  out += '"';
  return out;
}

// Text with each line break (CR LF, LF or CR) as <br>.
std::string with_breaks(std::string_view text) {
  // Each stretch between breaks is escaped on its own, and each break becomes one <br>. For
  // example, "a\r\nb" gives "a<br>b", and "a\n\nb" gives "a<br><br>b". Text with no break is
  // escaped whole by the final append.
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    out += escape_html(text.substr(start, i - start));
    out += "<br>";
    // A CR followed by LF counts as one break: skipping the LF here keeps it from adding a second
    // <br>. A lone CR or a lone LF still gives one break each.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out += escape_html(text.substr(start));
  return out;
}

// A message or question text as the host writes it ("@" breaks lines).
std::string message_html(std::string_view text) { return with_breaks(message_text(text)); }

// A single shared default ControlState is returned for controls that have no name or that the
// model does not know. Lookups can then always hand back a reference, and such controls get the
// flags of a default-constructed state.
const ControlState& no_state() {
  static const ControlState state;
  return state;
}

// "CLIENT(1,3)" → CLIENT(1), CLIENT(2), CLIENT(3); any other name as it is.
std::vector<std::string> expand_branch(const std::string& name) {
  // For example, "CLIENT(1,3)" gives open=6, range="1,3" and comma=1, so from=1 and to=3, giving
  // CLIENT(1), CLIENT(2) and CLIENT(3). The name is returned unchanged when it has no parentheses
  // at the end, no comma, or bounds that std::stoi rejects.
  auto open = name.find('(');
  if (open == std::string::npos || name.back() != ')') return {name};
  std::string range = name.substr(open + 1, name.size() - open - 2);
  auto comma = range.find(',');
  if (comma == std::string::npos) return {name};
  int from = 0;
  int to = 0;
  try {
    from = std::stoi(range.substr(0, comma));
    to = std::stoi(range.substr(comma + 1));
  } catch (const std::exception&) {
    return {name};
  }
  // A start below 1, a reversed range or a span over 100 keeps the name whole. At most 101 names
  // come out of one range.
  if (from < 1 || to < from || to - from > 100) return {name};
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(name.substr(0, open) + "(" + std::to_string(i) + ")");
  return out;
}

// Writes one screen into out_. control() dispatches on kind, while controls() groups neighbouring
// buttons and picker rows. Hidden controls are dropped with their children, and a disabled flag is
// passed down to every descendant.
class ScreenWriter {
 public:
  ScreenWriter(const ScreenDefinition* definition, const ScreenModel& model, const ValueOf& value)
      : definition_(definition), model_(model), value_(value) {}

  std::string write() {
    // Falls back to the model's screen name when there is no definition or its title is empty.
    std::string title = definition_ && !definition_->title.empty() ? definition_->title : model_.screen;
    std::string classes = "screen";
    if (!model_.active) classes += " inactive";
    if (!model_.waiting.empty()) classes += " busy";
    // For example, an inactive screen that is waiting on something gets class="screen inactive
    // busy".
    out_ += "<form" + attr("class", classes) + attr("data-screen", model_.screen);
    if (!model_.focus.empty()) out_ += attr("data-focus", model_.focus);
    out_ += "><h2>" + escape_html(title) + "</h2>";
    out_ += "<button type=\"button\" class=\"close\" data-close title=\"Fermer\" aria-label=\"Fermer\">×</button>";
    out_ += "<div class=\"screen-body\">";
    if (definition_) {
      controls(definition_->controls, false);
    } else {
      from_model();
    }
    // The context menu normally follows the control named by model_.menu_control. If that control
    // was never drawn (hidden, unknown, or there was no definition), the menu goes at the end of
    // the body instead.
    if (!menu_drawn_) context_menu();
    out_ += "</div></form>";
    // out_ is moved out, so the writer's buffer is left in a moved-from state after write returns.
    return std::move(out_);
  }

 private:
  const ControlState& state(const std::string& name) const {
    if (name.empty()) return no_state();
    auto it = model_.controls.find(name);
    return it == model_.controls.end() ? no_state() : it->second;
  }
  // The program's label, set in the model, overrides the label from the definition.
  std::string label(const ControlDefinition& c) const {
    const ControlState& s = state(c.name);
    return s.label.empty() ? c.label : s.label;
  }
  // value_ may be an empty std::function; every bound control then shows an empty value.
  std::string value(const std::string& name) const { return value_ ? value_(name) : std::string(); }

  // Common attributes of a bound input: what it is, when to tell the program, whether it is open.
  std::string input_attrs(const ControlDefinition& c, bool disabled, bool with_id) const {
    // Radio options call this with with_id false. Their fieldset already carries id "c-NAME", and
    // each option repeating it would make the id appear several times.
    std::string a;
    if (with_id) a += attr("id", "c-" + c.name);
    a += attr("data-control", c.name);
    if (!c.on_change.empty()) a += attr("data-on-change", c.on_change);
    if (!c.help.empty()) a += attr("title", c.help);
    if (c.read_only) a += " readonly";
    if (disabled) a += " disabled";
    return a;
  }

  // For example, [Button A, Button B, Field F, Button C] gives a buttons div holding A and B, then
  // F, then a second buttons div holding C.
  void controls(const std::vector<ControlDefinition>& list, bool disabled) {
    // Neighbouring buttons share a button bar; neighbouring picker rows, a compact grid.
    std::string run;
    // The starting kind only matters once the run holds something; flushing an empty run writes
    // nothing.
    Kind run_kind = Kind::Button;
    auto flush_run = [&] {
      if (!run.empty()) out_ += std::string(run_kind == Kind::Button ? "<div class=\"buttons\">" : "<div class=\"rows\">") + run + "</div>";
      run.clear();
    };
    // A picker row is a Row with at least one child, where every child is a button.
    auto picker_row = [](const ControlDefinition& c) {
      if (c.kind != Kind::Row || c.children.empty()) return false;
      for (const ControlDefinition& child : c.children)
        if (child.kind != Kind::Button) return false;
      return true;
    };
    for (const ControlDefinition& c : list) {
      if (c.kind == Kind::Button || picker_row(c)) {
        // A change between button and picker row closes the current run, so a button bar and a
        // rows grid never share a div.
        if (c.kind != run_kind) flush_run();
        run_kind = c.kind;
        // control() writes into out_. out_ is set aside for the call so that only this control's
        // HTML lands in the run. A hidden control adds nothing to the run.
        std::string saved = std::move(out_);
        out_.clear();
        control(c, disabled);
        run += out_;
        out_ = std::move(saved);
        continue;
      }
      flush_run();
      control(c, disabled);
    }
    flush_run();
  }

  // A hidden control returns before its children and its menu are considered. Being forbidden, or
  // having any disabled ancestor, disables the control and everything below it.
  void control(const ControlDefinition& c, bool disabled_above) {
    const ControlState& s = state(c.name);
    if (!s.visible) return;
    const bool disabled = disabled_above || !s.allowed;
    switch (c.kind) {
      case Kind::Section: section(c, disabled); break;
      case Kind::Row: row(c, disabled); break;
      case Kind::Tabs: tabs(c, disabled); break;
      case Kind::Page: controls(c.children, disabled); break;  // a page outside a tab group
      case Kind::Field: field(c, disabled); break;
      case Kind::Memo: memo(c, disabled); break;
      case Kind::Checkbox: checkbox(c, disabled); break;
      case Kind::Radio: radio(c, disabled); break;
      case Kind::Button: button(c, disabled); break;
      case Kind::List: list(c, disabled); break;
      case Kind::Text: text(c); break;
      case Kind::Progress: progress(c); break;
    }
    if (!menu_drawn_ && !c.name.empty() && c.name == model_.menu_control) context_menu();
  }

  void section(const ControlDefinition& c, bool disabled) {
    out_ += "<fieldset class=\"section\"";
    if (!c.name.empty()) out_ += attr("data-control", c.name);
    // The disabled fieldset lets the browser disable all of its descendant inputs. The children
    // also receive the flag through controls(), so each one carries its own disabled attribute.
    if (disabled) out_ += " disabled";
    out_ += ">";
    if (std::string l = label(c); !l.empty()) out_ += "<legend>" + escape_html(l) + "</legend>";
    controls(c.children, disabled);
    out_ += "</fieldset>";
  }

  void row(const ControlDefinition& c, bool disabled) {
    out_ += "<div class=\"row\"";
    if (!c.name.empty()) out_ += attr("data-control", c.name);
    out_ += "><span class=\"row-label\">" + escape_html(label(c)) + "</span><span class=\"row-controls\">";
    for (const ControlDefinition& child : c.children) control(child, disabled);
    out_ += "</span></div>";
  }

  void tabs(const ControlDefinition& c, bool disabled) {
    // With "program" navigation, the tab headers are disabled and only the current page is
    // written. Otherwise every visible page is written, and only the "current" class tells them
    // apart.
    const bool program = c.navigation == "program";
    struct Page {
      const ControlDefinition* def;
      std::string name;
    };
    std::vector<Page> pages;
    for (std::size_t i = 0; i < c.children.size(); ++i) {
      const ControlDefinition& p = c.children[i];
      if (!state(p.name).visible) continue;
      // An unnamed page is named by its position among all children, hidden ones included. For
      // example, an unnamed third child becomes PAGE3 even when the second child is hidden.
      pages.push_back({&p, p.name.empty() ? "PAGE" + std::to_string(i + 1) : p.name});
    }
    // The first visible page is current unless model_.page names a visible page. A hidden or
    // unknown model page falls back to the first.
    std::string current = pages.empty() ? std::string() : pages.front().name;
    for (const Page& p : pages)
      if (!model_.page.empty() && p.name == model_.page) current = p.name;
    out_ += "<div class=\"tabs\"" + attr("data-control", c.name) + attr("data-navigation", program ? "program" : "user") +
            "><div class=\"tab-headers\" role=\"tablist\">";
    for (const Page& p : pages) {
      // The wizard's pages are steps the program moves through: their headers only say where one is.
      out_ += "<button type=\"button\"" + attr("data-tab", p.name);
      if (p.name == current) out_ += " class=\"current\"";
      if (program) out_ += " disabled";
      out_ += ">" + escape_html(label(*p.def)) + "</button>";
    }
    out_ += "</div>";
    for (const Page& p : pages) {
      if (program && p.name != current) continue;
      out_ += "<section" + attr("data-page", p.name) + attr("class", p.name == current ? "page current" : "page") + ">";
      // Pages never pass through control(), so the page's own allowed flag is applied here. Its
      // visibility was already checked when pages was built.
      controls(p.def->children, disabled || !state(p.def->name).allowed);
      out_ += "</section>";
    }
    out_ += "</div>";
  }

  void field(const ControlDefinition& c, bool disabled) {
    std::string classes = c.address_list ? "control field address-list" : "control field";
    // Every field's id is "c-" plus its name, and the label's for attribute points at that id.
    out_ += "<div" + attr("class", classes) + "><label" + attr("for", "c-" + c.name) + ">" + escape_html(label(c)) +
            "</label><input" + attr("type", c.secret ? "password" : "text") + input_attrs(c, disabled, true);
    if (c.secret) {
      // A secret never travels to the page: the field says only whether one is set.
      if (!value(c.name).empty()) out_ += attr("placeholder", "••••••••");
      out_ += " value=\"\" autocomplete=\"new-password\"";
    } else {
      // attr escapes the value, so quotes and angle brackets in the variable stay inside the
      // attribute.
      out_ += attr("value", value(c.name));
      out_ += " autocomplete=\"off\"";
      if (c.address_list) out_ += " spellcheck=\"false\"";
    }
    out_ += "></div>";
  }

  void memo(const ControlDefinition& c, bool disabled) {
    std::string v = value(c.name);
    // A rows value of zero or less falls back to 6 lines.
    out_ += "<div class=\"control memo\"><label" + attr("for", "c-" + c.name) + ">" + escape_html(label(c)) +
            "</label><textarea" + input_attrs(c, disabled, true) + attr("rows", std::to_string(c.rows > 0 ? c.rows : 6));
    // The page writes lines back with the host's own line ends.
    if (v.find("\r\n") != std::string::npos) out_ += " data-crlf";
    // The parser drops one line break right after the tag: this one, never the text's own.
    out_ += ">\n" + escape_html(v) + "</textarea></div>";
  }

  void checkbox(const ControlDefinition& c, bool disabled) {
    out_ += "<div class=\"control checkbox\"><input type=\"checkbox\"" + input_attrs(c, disabled, true);
    // Only the exact value "1" checks the box; "0", "", "oui" or any other value leaves it
    // unchecked.
    if (value(c.name) == "1") out_ += " checked";
    out_ += "><label" + attr("for", "c-" + c.name) + ">" + escape_html(label(c)) + "</label></div>";
  }

  void radio(const ControlDefinition& c, bool disabled) {
    std::string v = value(c.name);
    out_ += "<fieldset class=\"control radio\"" + attr("id", "c-" + c.name);
    if (!c.help.empty()) out_ += attr("title", c.help);
    out_ += "><legend>" + escape_html(label(c)) + "</legend><span class=\"options\">";
    // Each option pairs the value the program receives with the text shown beside the button. All
    // options share name=c.name, so the browser lets only one be chosen.
    for (const auto& [option, text] : c.options) {
      out_ += "<label><input type=\"radio\"" + attr("name", c.name) + attr("value", option) +
              input_attrs(c, disabled, false);
      // When the bound value matches no option, no option is checked.
      if (option == v) out_ += " checked";
      out_ += "> " + escape_html(text) + "</label>";
    }
    out_ += "</span></fieldset>";
  }

  void button(const ControlDefinition& c, bool disabled) {
    std::string l = label(c);
    out_ += "<button type=\"button\"" + attr("data-control", c.name) +
            attr("data-branch", c.branch.empty() ? c.name : c.branch);
    if (!c.help.empty()) out_ += attr("title", c.help);
    if (disabled) out_ += " disabled";
    out_ += ">" + escape_html(l.empty() ? c.name : l) + "</button>";
  }

  void list(const ControlDefinition& c, bool disabled) { list_of(c.name, label(c), c.line_variable, c.branch, disabled); }

  // Used both for defined lists and for lists drawn from the model alone, which pass no line
  // variable and no open branch.
  void list_of(const std::string& name, const std::string& caption, const std::string& line_variable,
               const std::string& open_branch, bool disabled) {
    const ControlState& s = state(name);
    out_ += "<div class=\"control list\"><table" + attr("data-control", name);
    if (!line_variable.empty()) out_ += attr("data-line-variable", line_variable);
    if (!open_branch.empty()) out_ += attr("data-open-branch", open_branch);
    if (disabled) out_ += " data-disabled";
    out_ += ">";
    if (!caption.empty()) out_ += "<caption>" + escape_html(caption) + "</caption>";
    out_ += "<tbody>";
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      // Lines are numbered from 1 to match current_line. A current_line of 0, or one past the end,
      // marks no line.
      const int n = static_cast<int>(i) + 1;
      out_ += "<tr" + attr("data-line", std::to_string(n));
      if (n == s.current_line) out_ += " class=\"current\" aria-selected=\"true\"";
      out_ += "><td>" + escape_html(s.lines[i]) + "</td></tr>";
    }
    // An empty list still gets one row, so the table is not drawn with no rows at all.
    if (s.lines.empty()) out_ += "<tr class=\"empty\"><td>Aucune ligne.</td></tr>";
    out_ += "</tbody></table></div>";
  }

  void text(const ControlDefinition& c) {
    // The program's label first, then the bound variable, then the definition's text.
    std::string t = state(c.name).label;
    if (t.empty() && !c.name.empty()) t = value(c.name);
    if (t.empty()) t = c.label;
    out_ += "<div class=\"text\"";
    if (!c.name.empty()) out_ += attr("data-control", c.name);
    // Only line breaks are converted here. Unlike message_html, an "@" in the text stays as it is.
    out_ += ">" + with_breaks(t) + "</div>";
  }

  void progress(const ControlDefinition& c) {
    // The bar gets the "active" class while the model is waiting on anything.
    out_ += "<div" + attr("data-control", c.name) + attr("class", model_.waiting.empty() ? "progress" : "progress active") +
            " role=\"progressbar\"" + attr("aria-label", label(c)) + "><div class=\"bar\"></div></div>";
  }

  void context_menu() {
    // Set before any early return, so that the call at the end of write() does not try again after
    // a control has already claimed the menu, even when nothing was drawn.
    menu_drawn_ = true;
    if (model_.open_menu.empty() || !definition_) return;
    auto found = definition_->menus.find(model_.open_menu);
    if (found == definition_->menus.end()) return;
    std::string entries;
    for (const MenuEntryDefinition& e : found->second) {
      const ControlState& s = state(e.name);
      if (!s.visible) continue;
      const std::string disabled = s.allowed ? "" : " disabled";
      const std::string entry_label = s.label.empty() ? e.label : s.label;
      if (e.lines.empty()) {
        entries += "<button type=\"button\"" + attr("data-branch", e.branch) + attr("data-menu-entry", e.name) + disabled +
                   ">" + escape_html(entry_label) + "</button>";
        continue;
      }
      // One sub-entry per line the program shows, labelled with that line's text.
      std::string lines;
      // Probes the control names e.lines+1 through e.lines+10. With lines "LIGNE" and branch
      // "OUVRIR", LIGNE3 gives a button that sends "OUVRIR(3)". A name known to neither the model
      // nor the definition is skipped.
      for (int i = 1; i <= 10; ++i) {
        const std::string control = e.lines + std::to_string(i);
        const ControlDefinition* def = definition_->find(control);
        if (!model_.controls.count(control) && def == nullptr) continue;
        const ControlState& line = state(control);
        if (!line.visible) continue;
        // The label comes from the model first, then from the definition, and finally the
        // control's own name.
        std::string text = line.label.empty() && def ? def->label : line.label;
        if (text.empty()) text = control;
        lines += "<button type=\"button\"" + attr("data-branch", e.branch + "(" + std::to_string(i) + ")") +
                 attr("data-menu-entry", e.name) + disabled + ">" + escape_html(text) + "</button>";
      }
      // A group with no visible line is left out whole, title included.
      if (lines.empty()) continue;
      entries += "<div class=\"menu-group\"><span class=\"menu-title\">" + escape_html(entry_label) + "</span>" + lines +
                 "</div>";
    }
    if (entries.empty()) return;
    out_ += "<div class=\"context-menu\"" + attr("data-menu", model_.open_menu) + " role=\"menu\">" + entries + "</div>";
  }

  // No definition: every bound value as a field, every list, every branch as a button.
  void from_model() {
    // Names that are branches become buttons in the bar below. They are excluded here so they are
    // not also drawn as fields.
    std::set<std::string> branch_names;
    for (const std::string& b : model_.branches)
      for (const std::string& name : expand_branch(b)) branch_names.insert(name);
    for (const auto& [name, s] : model_.controls) {
      if (!s.visible || branch_names.count(name)) continue;
      if (!s.lines.empty()) {
        list_of(name, s.label, "", "", !s.allowed);
        continue;
      }
      std::string v = value(name);
      // An empty value is skipped unless the control has been redisplayed at least once.
      if (v.empty() && s.redisplays == 0) continue;
      ControlDefinition c;
      // A value containing LF is shown as a memo, so its lines survive editing; otherwise it is a
      // single-line field.
      c.kind = v.find('\n') != std::string::npos ? Kind::Memo : Kind::Field;
      c.name = name;
      c.label = name;
      // The synthetic definition keeps this control's name, so control() finds the same state and
      // applies its visibility and allowed flags.
      control(c, false);
    }
    std::string bar;
    for (const std::string& b : model_.branches) {
      for (const std::string& name : expand_branch(b)) {
        const ControlState& s = state(name);
        if (!s.visible) continue;
        bar += "<button type=\"button\"" + attr("data-control", name) + attr("data-branch", name);
        if (!s.allowed) bar += " disabled";
        bar += ">" + escape_html(s.label.empty() ? name : s.label) + "</button>";
      }
    }
    if (!bar.empty()) out_ += "<div class=\"buttons\">" + bar + "</div>";
  }

  const ScreenDefinition* definition_;
  const ScreenModel& model_;
  const ValueOf& value_;
  bool menu_drawn_ = false;
  std::string out_;
};

// The opening of a modal box: its kind and its title.
std::string modal_head(std::string_view kind, std::string_view title) {
  // The modal's div is left open: each render_* function appends its content and then the closing
  // </div>.
  return "<div class=\"modal\"" + attr("data-modal", kind) + " role=\"dialog\" aria-modal=\"true\"><h3>" +
         escape_html(title) + "</h3>";
}

// A missing asset gives an empty view, which page_script and page_style pass on unchanged.
std::string_view asset(std::string_view name) {
  for (const auto& [file, bytes] : builtin_assets())
    if (file == name) return bytes;
  return {};
}

}  // namespace

std::string escape_html(std::string_view text) {
  // A text from the tables may not be UTF-8; the page and its JSON need it to be.
  std::string valid;
  // Invalid UTF-8 is first rewritten through to_valid_utf8, and the escaping below then runs over
  // that copy.
  if (!host::text::is_valid_utf8(text)) {
    valid = host::text::to_valid_utf8(text);
    text = valid;
  }
  std::string out;
  // The reserve is a guess: one extra byte per eight input bytes for entities.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The three bytes are the UTF-8 encoding of U+FFFD, the replacement character.
      case '\0': out += "\xEF\xBF\xBD"; break;  // the page would show it so anyway
      default: out += c;
    }
  }
  return out;
}

std::string render_screen(const ScreenDefinition* definition, const ScreenModel& model, const ValueOf& value) {
  return ScreenWriter(definition, model, value).write();
}

std::string render_message(std::string_view title, std::string_view text, int type) {
  // The type goes out as a number in data-type; the title defaults to "Message".
  return modal_head("message", title.empty() ? "Message" : title) + "<p" + attr("data-type", std::to_string(type)) +
         ">" + message_html(text) +
         "</p><div class=\"buttons\"><button type=\"button\" data-choice=\"\" class=\"default\">OK</button></div></div>";
}

std::string render_question(std::string_view title, std::string_view text, const std::vector<Choice>& choices) {
  // Only the first choice whose value equals the default is marked. For example, with values "O",
  // "N", "O" and default "O", only the first button gets class="default".
  const std::string fallback = default_value(choices);
  bool marked = false;
  std::string out = modal_head("question", title.empty() ? "Question" : title) + "<p>" + message_html(text) +
                    "</p><div class=\"buttons\">";
  for (const Choice& c : choices) {
    // Exactly one default: the marked one, else the first.
    bool is_default = !marked && c.value == fallback;
    marked = marked || is_default;
    out += "<button type=\"button\"" + attr("data-choice", c.value);
    if (is_default) out += " class=\"default\"";
    out += ">" + escape_html(c.label.empty() ? c.value : c.label) + "</button>";
  }
  // With no choices, a lone OK button answers "", as render_message does.
  if (choices.empty()) out += "<button type=\"button\" data-choice=\"\" class=\"default\">OK</button>";
  return out + "</div></div>";
}

std::string render_choice_list(std::string_view title, const std::vector<std::string>& items) {
  std::string out = modal_head("choose", title.empty() ? "Choisir" : title) + "<div class=\"choices\">";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += "<button type=\"button\"" + attr("data-pick", std::to_string(i)) + ">" + with_breaks(items[i]) + "</button>";
  if (items.empty()) out += "<p>Aucun choix possible.</p>";
  return out + "</div><div class=\"buttons\"><button type=\"button\" data-cancel>Annuler</button></div></div>";
}

std::string render_file_upload(std::string_view title, const FileFilters& filters) {
  // "*.pdf;*.PDF" → ".pdf"; "*.*" or "*" lets every file through.
  std::set<std::string> accept;
  // No filters at all means no accept attribute.
  bool any = filters.empty();
  std::string hint;
  for (const auto& [name, pattern] : filters) {
    if (!hint.empty()) hint += ", ";
    hint += name.empty() ? pattern : name + " (" + pattern + ")";
    std::size_t start = 0;
    // Using <= visits the piece after a trailing ';' too, and that piece is empty. For example,
    // "*.pdf;" sets any and drops the accept list. "*.pdf;*.PDF" gives ".pdf" twice, which the set
    // keeps once.
    while (start <= pattern.size()) {
      std::size_t end = pattern.find(';', start);
      if (end == std::string::npos) end = pattern.size();
      std::string one = pattern.substr(start, end - start);
      while (!one.empty() && one.front() == ' ') one.erase(0, 1);
      if (one == "*" || one == "*.*" || one.empty()) {
        any = true;
      } else if (one.rfind("*.", 0) == 0 && one.find_first_of("*?", 2) == std::string::npos) {
        // The extension is lowercased, and the set both removes duplicates and orders the accept
        // list.
        accept.insert(host::text::lower(one.substr(1)));
      } else {
        any = true;  // a pattern the picker cannot express: let the host judge the file
      }
      start = end + 1;
    }
  }
  std::string out = modal_head("upload", title.empty() ? "Joindre un fichier" : title);
  if (!hint.empty()) out += "<p class=\"hint\">" + escape_html(hint) + "</p>";
  out += "<form data-upload><input type=\"file\" name=\"file\"";
  // A single catch-all piece in any filter drops the accept list entirely.
  if (!any && !accept.empty()) {
    std::string list;
    for (const std::string& a : accept) list += (list.empty() ? "" : ",") + a;
    out += attr("accept", list);
  }
  out += "><div class=\"buttons\"><button type=\"submit\" class=\"default\">Joindre</button>"
         "<button type=\"button\" data-cancel>Annuler</button></div></form></div>";
  return out;
}

std::string render_text_entry(std::string_view prompt, std::string_view current, bool secret) {
  std::string out = modal_head("text", prompt.empty() ? "Saisie" : prompt);
  // A secret entry's value is always empty, and the prompt doubles as the input's accessible
  // label.
  out += "<input data-answer" + attr("type", secret ? "password" : "text") +
         attr("value", secret ? std::string_view() : current) + attr("aria-label", prompt) +
         " autocomplete=\"off\"><div class=\"buttons\"><button type=\"button\" data-choice class=\"default\">OK</button>"
         "<button type=\"button\" data-cancel>Annuler</button></div></div>";
  return out;
}

std::string render_save_name(std::string_view title, std::string_view suggested, const FileFilters& filters) {
  std::string out = modal_head("save", title.empty() ? "Enregistrer sous" : title);
  if (!filters.empty()) {
    std::string hint;
    // The hint is built the same way as the upload hint: "name (pattern)", or just the pattern,
    // joined by ", ".
    for (const auto& [name, pattern] : filters) hint += (hint.empty() ? "" : ", ") + (name.empty() ? pattern : name + " (" + pattern + ")");
    out += "<p class=\"hint\">" + escape_html(hint) + "</p>";
  }
  out += "<input data-answer type=\"text\"" + attr("value", suggested) +
         " aria-label=\"Nom du fichier\" autocomplete=\"off\"><div class=\"buttons\">"
         "<button type=\"button\" data-choice class=\"default\">OK</button>"
         "<button type=\"button\" data-cancel>Annuler</button></div></div>";
  return out;
}

// Both return an empty view when the asset list has no file of that name.
std::string_view page_script() { return asset("app.js"); }
std::string_view page_style() { return asset("style.css"); }

}  // namespace host::web
