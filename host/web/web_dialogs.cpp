// The host's dialogs on the page: render on the host thread, publish, wait for the page.
#include "host/web/web_dialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "host/runtime/host.h"
#include "host/runtime/private_files.h"
#include "host/runtime/screen.h"
#include "host/runtime/screen_definition.h"
#include "host/runtime/text/utf8.h"
#include "host/web/renderer.h"

namespace host::web {
namespace {

// Shown while a branch pressed on the page runs (the host's busy cursor).
constexpr const char* kBusy = "Traitement en cours…";

// The boxes around the first control that `match` takes, outermost first, then the control.
bool path_to(const std::vector<ControlDefinition>& controls,
             const std::function<bool(const ControlDefinition&)>& match,
             std::vector<const ControlDefinition*>& path) {
  // Depth-first, in order: each control is pushed before its match is tested and popped if neither
  // it nor its children match, so on false `path` is back as it was, and on true it ends with the
  // matched control. Its pointers point into `controls` and stay valid only while that definition
  // lives.
  for (const ControlDefinition& c : controls) {
    path.push_back(&c);
    if (match(c) || path_to(c.children, match, path)) return true;
    path.pop_back();
  }
  return false;
}

// False when the program hid or forbade the control or a box around it: the page drew it
// disabled or not at all, so an action on it is not the user's.
bool reachable(const ScreenModel& model, const std::vector<const ControlDefinition*>& path) {
  for (const ControlDefinition* c : path) {
    // A control with no name has no state in the model to check, so it never blocks the path.
    if (c->name.empty()) continue;
    ControlState state = model.state(text::upper(c->name));
    if (!state.allowed || !state.visible) return false;
  }
  return true;
}

// A button with no branch of its own presses its own name. next_action compares this, upper-cased,
// with the branch the page sent.
std::string pressed_branch(const ControlDefinition& c) { return c.branch.empty() ? c.name : c.branch; }

// Only these kinds carry a value that a Set action may change. Buttons and other kinds are never
// matched by name for a Set.
bool is_value_control(const ControlDefinition& c) {
  return c.kind == ControlDefinition::Field || c.kind == ControlDefinition::Memo ||
         c.kind == ControlDefinition::Checkbox || c.kind == ControlDefinition::Radio;
}

// At most 9 digits keeps n below 10^9, so it cannot overflow. With count 5, "03" gives 3, while
// "5", "", "-1" and "1x" give nullopt.
std::optional<std::size_t> parse_index(const std::string& text, std::size_t count) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n >= count) return std::nullopt;
  return n;
}

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  // Lead byte 0xC3: 0xC3 >> 5 is 0x6, so n is 2, and the next byte must be 10xxxxxx. A
  // continuation byte such as 0x80 as lead gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  // Both separators count, so "C:\\dir\\a.txt" and "../a.txt" both keep only "a.txt".
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t n = utf8_length(name, i);
    if (n == 0) {
      ++i;  // a byte that is no character: dropped
      continue;
    }
    auto b = static_cast<unsigned char>(name[i]);
    bool keep = n > 1 || (b >= 0x20 && b != 0x7F && b != '|');
    // A dropped leading dot leaves `out` empty, so further dots and spaces are dropped too. For
    // ".x|y ", the dot and "|" go, giving "xy ", and the trailing space is trimmed below, leaving
    // "xy".
    if (keep && out.empty() && (b == '.' || b == ' ')) keep = false;
    if (keep) {
      // The cut happens before a whole character, so the 200-byte limit never splits a UTF-8
      // sequence.
      if (out.size() + n > 200) break;
      out.append(name.substr(i, n));
    }
    i += n;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "fichier" : out;
}

WebDialogs::WebDialogs(Exchange& exchange, std::string spool) : exchange_(exchange), spool_(std::move(spool)) {}

// Ending the session removes every upload folder still listed.
WebDialogs::~WebDialogs() { release_uploads(false); }

void WebDialogs::release_uploads(bool kept) {
  // When kept, the folders stay on disk for remove_old_uploads, but the list is cleared either
  // way, so a later release never touches them.
  if (!kept) {
    for (const std::string& folder : uploads_) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      if (ec) std::fprintf(stderr, "vntemail ui : le dossier %s n'a pas pu être supprimé : %s\n", folder.c_str(),
                           ec.message().c_str());
    }
  }
  uploads_.clear();
}

int remove_old_uploads(const std::string& spool, std::chrono::hours age) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  const auto limit = fs::file_time_type::clock::now() - age;
  // The first error while listing the spool ends the loop; errors on one entry only skip that
  // entry.
  for (fs::directory_iterator it(spool, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_error;
    // is_directory follows links, so a link to a folder is excluded by the second test and
    // remove_all is never run through it.
    if (!it->is_directory(entry_error) || it->is_symlink(entry_error)) continue;
    const auto changed = fs::last_write_time(it->path(), entry_error);
    if (entry_error || changed >= limit) continue;
    // Counted only when something was removed and no error was reported.
    if (fs::remove_all(it->path(), entry_error) > 0 && !entry_error) ++removed;
  }
  return removed;
}

// A second tool with the same name replaces the first.
void WebDialogs::add_tool(const std::string& name, Tool tool) { tools_[name] = std::move(tool); }

void WebDialogs::forget_ended_screens() {
  Host* host = Host::active_or_null();
  if (host == nullptr) return;  // no host, no program whose end could be seen
  // A program counts as running while the host lists a screen for it with a value_of function.
  auto running = [&](const std::string& program) {
    auto it = host->screens().find(program);
    return it != host->screens().end() && static_cast<bool>(it->second.value_of);
  };
  for (auto it = typed_.begin(); it != typed_.end();) {
    if (running(it->first))
      ++it;
    else
      it = typed_.erase(it);
  }
  // The page still shows the ended program's screen: it is cleared, its owed on_change branches
  // dropped, and the exchange told no screen is open, so actions are refused until the next one.
  if (!shown_program_.empty() && !running(shown_program_)) {
    shown_program_.clear();
    pending_.clear();
    exchange_.publish(std::string(), std::nullopt);
    exchange_.set_screen_open(false);
  }
}

std::optional<Input> WebDialogs::ask(std::string html, const std::function<bool(const Input&)>& accept) {
  forget_ended_screens();
  // Only the modal changes, and the wait text is cleared; the screen under the box stays as
  // published.
  exchange_.publish(std::nullopt, std::move(html), std::string());
  std::optional<Input> answer;
  for (;;) {
    answer = exchange_.wait_input();
    // Inputs the caller does not accept (a screen action, an upload for a question) are consumed
    // and dropped, and the wait goes on. Only nullopt, the page being gone, ends it without an
    // accepted answer.
    if (!answer || (answer->kind == Input::Answer && accept(*answer))) break;
  }
  // The program goes on after the box: busy again if it was (a pressed branch, Ecran::curseur).
  Host* host = Host::active_or_null();
  bool busy = in_branch_ || (host != nullptr && host->cursor() != 0);
  // The empty modal closes the box on the page.
  exchange_.publish(std::nullopt, std::string(), std::string(busy ? kBusy : ""));
  return answer;
}

void WebDialogs::message(std::string_view title, std::string_view text, int type) {
  ask(render_message(title, text, type), [](const Input& in) { return !in.upload; });
}

std::string WebDialogs::question(std::string_view title, std::string_view text, int,
                                 const std::vector<Choice>& choices) {
  // Computed before the box, since a cancel or a page that is gone both return it.
  std::string fallback = default_value(choices);
  auto answer = ask(render_question(title, text, choices), [&](const Input& in) {
    if (in.upload) return false;
    if (in.cancelled) return true;
    for (const Choice& c : choices)
      if (c.value == in.answer) return true;
    return false;
  });
  if (!answer || answer->cancelled) return fallback;
  return answer->answer;
}

std::optional<std::string> WebDialogs::open_file(std::string_view title, std::string_view, const FileFilters& filters) {
  auto answer = ask(render_file_upload(title, filters), [](const Input& in) { return in.upload || in.cancelled; });
  if (!answer || !answer->upload) return std::nullopt;
  std::string error;
  auto path = store_upload(answer->file_name, answer->file_content, error);
  if (!path) {
    // The reason is shown in a box of its own, and the dialog then acts as cancelled.
    message("Fichier non joint", error, 0);
    return path;
  }
  // The folder made for the upload, not the file, is recorded, so release_uploads removes the
  // whole folder.
  uploads_.push_back(std::filesystem::path(*path).parent_path().string());
  return path;
}

std::optional<std::string> WebDialogs::save_file(std::string_view title, std::string_view suggested,
                                                 const FileFilters& filters) {
  std::string name(suggested);
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  auto answer = ask(render_save_name(title, name, filters), [](const Input& in) { return !in.upload; });
  if (!answer || answer->cancelled) return std::nullopt;
  // The name typed is a name, never a path: the file goes into a folder of its own in the spool.
  std::string error;
  // An empty file is stored under the sanitised name, giving a fresh folder and a free name inside
  // it.
  auto path = store_upload(answer->answer, std::string(), error);
  if (!path) {
    message("Fichier non enregistré", error, 0);
    return std::nullopt;
  }
  std::filesystem::remove(*path);  // only the place is chosen here: the program writes the file
  return path;
}

std::optional<std::size_t> WebDialogs::choose(std::string_view title, const std::vector<std::string>& items) {
  auto answer = ask(render_choice_list(title, items), [&](const Input& in) {
    return !in.upload && (in.cancelled || parse_index(in.answer, items.size()).has_value());
  });
  if (!answer || answer->cancelled) return std::nullopt;
  // Cannot fail here, since the accept test already parsed the same text against the same count.
  return parse_index(answer->answer, items.size());
}

std::optional<std::string> WebDialogs::ask_text(std::string_view prompt, std::string_view current, bool secret) {
  auto answer = ask(render_text_entry(prompt, current, secret), [](const Input& in) { return !in.upload; });
  if (!answer || answer->cancelled) return std::nullopt;
  return answer->answer;
}

void WebDialogs::progress(std::string_view text) {
  exchange_.publish(std::nullopt, std::nullopt, std::string(text));
}

ScreenAction WebDialogs::next_action(const ScreenModel& model) {
  // No branch is running until one is returned below.
  in_branch_ = false;
  forget_ended_screens();
  if (shown_program_ != model.program) {
    // Clicks still queued were meant for the window that was there before.
    exchange_.discard_inputs();
    pending_.clear();
    shown_program_ = model.program;
  }
  exchange_.set_screen_open(true);
  // An owed on_change branch is returned without republishing or waiting, so it runs before the
  // page is heard from again.
  if (!pending_.empty()) {
    ScreenAction owed = pending_.front();
    pending_.pop_front();
    in_branch_ = true;
    return owed;
  }
  const ScreenDefinition* definition = screen_definition(model.screen);
  // Looked up at each use: a tool's boxes may forget the typed values of ended screens.
  ValueOf value = [&](const std::string& control) -> std::string {
    std::string name = text::upper(control);
    ControlState state = model.state(name);
    const auto& typed = typed_[model.program];
    if (auto it = typed.find(name); it != typed.end() && it->second.redisplays >= state.redisplays)
      return it->second.value;
    if (state.redisplays > 0) return state.shown;
    if (model.value_of) return model.value_of(name).value_or(std::string());
    return std::string();
  };
  exchange_.publish(render_screen(definition, model, value), std::string(), std::string());
  for (;;) {
    std::optional<Input> input = exchange_.wait_input();
    // The page is gone: the screen closes.
    if (!input) return ScreenAction{ScreenAction::Close, {}, {}};
    if (input->kind != Input::Action) continue;  // an answer to a box already closed
    ScreenAction action = input->action;
    std::string name = text::upper(action.name);
    if (action.kind == ScreenAction::Set) {
      std::vector<const ControlDefinition*> path;
      const ControlDefinition* control = nullptr;
      // A Set naming no value control of the definition is still recorded and returned; only a
      // known control that is unreachable or read-only is ignored.
      if (definition != nullptr &&
          path_to(definition->controls, [&](const ControlDefinition& c) { return text::upper(c.name) == name && is_value_control(c); }, path)) {
        control = path.back();
        if (!reachable(model, path) || control->read_only) continue;
      }
      // The current redisplay count is stored so that the next redisplay by the program takes
      // precedence over this typed value.
      typed_[model.program][name] = Typed{action.value, model.state(name).redisplays};
      if (control != nullptr && !control->on_change.empty())
        pending_.push_back(ScreenAction{ScreenAction::Branch, control->on_change, {}});
      return action;
    }
    if (action.kind == ScreenAction::Branch) {
      // The tool's name follows "@". An unknown tool is ignored, and no "@" branch ever reaches
      // the program.
      if (!action.name.empty() && action.name[0] == '@') {
        auto tool = tools_.find(action.name.substr(1));
        if (tool != tools_.end()) {
          try {
            tool->second(model, *this);
          } catch (const std::exception& e) {
            message("Erreur", std::string("L'outil n'a pas pu aboutir : ") + e.what(), 0);
          }
          // Published again, since the tool's boxes changed the modal and may have changed the
          // values shown.
          exchange_.publish(render_screen(definition, model, value), std::string(), std::string());
        }
        continue;
      }
      // Only a button found with this branch is checked; a branch that matches no button passes
      // through.
      if (definition != nullptr) {
        std::vector<const ControlDefinition*> path;
        if (path_to(definition->controls, [&](const ControlDefinition& c) {
              return c.kind == ControlDefinition::Button && text::upper(pressed_branch(c)) == name;
            }, path) && !reachable(model, path))
          continue;
      }
      in_branch_ = true;
      exchange_.publish(std::nullopt, std::nullopt, std::string(kBusy));
      return action;
    }
    if (action.kind == ScreenAction::Close && definition != nullptr) {
      // The window's close box does what the screen's own close button does, so that the
      // program may still refuse ("Non" to its question) and keep the window open; only a
      // page that is gone closes the screen by force.
      std::vector<const ControlDefinition*> path;
      // The close box becomes ABANDON only when the screen has a reachable button pressing it;
      // otherwise it falls through as a plain Close.
      if (path_to(definition->controls, [](const ControlDefinition& c) {
            return c.kind == ControlDefinition::Button && text::upper(pressed_branch(c)) == "ABANDON";
          }, path) && reachable(model, path)) {
        in_branch_ = true;
        exchange_.publish(std::nullopt, std::nullopt, std::string(kBusy));
        return ScreenAction{ScreenAction::Branch, "ABANDON", {}};
      }
    }
    return action;  // Focus, Close
  }
}

std::optional<std::string> WebDialogs::store_upload(const std::string& name, const std::string& content,
                                                    std::string& error) {
  std::error_code ec;
  // The spool is created on first use.
  std::filesystem::create_directories(spool_, ec);
  if (ec) {
    error = "Le dossier de dépôt " + spool_ + " ne peut pas être créé : " + ec.message();
    return std::nullopt;
  }
  ::chmod(spool_.c_str(), 0700);
  // mkdtemp replaces the trailing XXXXXX in place and creates a new folder, readable only by its
  // owner, so the path in `folder` is the real one afterwards.
  std::string folder = spool_ + "/XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    error = "Le dossier de dépôt " + spool_ + " ne peut pas recevoir de fichier : " + std::strerror(errno);
    return std::nullopt;
  }
  std::string path = folder + "/" + safe_file_name(name);
  // The folder is new: the name cannot be taken.
  if (write_new_private_file(path, content, error) != NewFile::Written) {
    std::error_code ignored;
    // The fresh folder is removed so a failed upload leaves nothing behind; `error` keeps what
    // write_new_private_file put there.
    std::filesystem::remove_all(folder, ignored);
    return std::nullopt;
  }
  return path;
}

}  // namespace host::web
