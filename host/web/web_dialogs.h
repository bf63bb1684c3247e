// The host's dialogs in the user's browser: each screen and box is rendered on the host
// thread, published through the Exchange, and the host thread waits there for the page's
// answer. When the page is gone (tab closed), every wait ends as the host's own abandon
// would: screens close (the program's ABANDON runs), questions take their default, file and
// choice dialogs are cancelled.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/runtime/dialogs.h"
#include "host/web/web_exchange.h"

namespace host::web {

class WebDialogs : public Dialogs {
 public:
  /// `spool`: private folder (0700) of the data folder that receives uploaded files; created
  /// when first needed.
  WebDialogs(Exchange& exchange, std::string spool);
  /// Removes the uploaded files still held (the session's end).
  ~WebDialogs() override;
  WebDialogs(const WebDialogs&) = delete;
  WebDialogs& operator=(const WebDialogs&) = delete;

  // Each box below waits on the Exchange. When the page is gone (Exchange::wait_input gives
  // nothing), a message returns, a question takes its default, the file, choice and text
  // dialogs are cancelled and next_action answers Close.

  void message(std::string_view title, std::string_view text, int type) override;
  std::string question(std::string_view title, std::string_view text, int icon,
                       const std::vector<Choice>& choices) override;
  /// Uploads the chosen file into the spool folder; its path there.
  std::optional<std::string> open_file(std::string_view title, std::string_view start,
                                       const FileFilters& filters) override;
  /// Asks a name (a text box); a path in the spool folder, which the page then offers to download.
  std::optional<std::string> save_file(std::string_view title, std::string_view suggested,
                                       const FileFilters& filters) override;
  std::optional<std::size_t> choose(std::string_view title, const std::vector<std::string>& items) override;
  std::optional<std::string> ask_text(std::string_view prompt, std::string_view current, bool secret) override;
  /// Publishes the screen and turns the page's inputs into the next action. An action on a
  /// control that the program hid or forbade (or a read-only one) is ignored; a typed value is
  /// followed by the control's on_change branch; a "@" branch runs its tool and waits again.
  ScreenAction next_action(const ScreenModel& screen) override;
  /// Publishes the wait text ("" ends the wait state).
  void progress(std::string_view text) override;

  /// A tool of the front-end itself: a screen button whose branch is "@" + `name` runs `tool`
  /// on the host thread while the screen waits, instead of a program branch. The tool talks to
  /// the user through the dialogs it receives (these ones).
  using Tool = std::function<void(const ScreenModel& screen, Dialogs& dialogs)>;
  void add_tool(const std::string& name, Tool tool);

  /// The spool folder.
  const std::string& spool() const { return spool_; }

  /// The files uploaded so far are done with (their window has closed): removed, or, when
  /// `kept` (handed to the desktop mail program, which reads them later), left for
  /// remove_old_uploads. A folder that cannot be removed is reported on stderr.
  void release_uploads(bool kept);

 private:
  struct Typed {
    std::string value;
    int redisplays = 0;  // the control's redisplay count when typed: a later redisplay wins
  };
  /// Publishes a modal box and waits for an answer that `accept` takes; nullopt when the page
  /// is gone.
  std::optional<Input> ask(std::string html, const std::function<bool(const Input&)>& accept);
  /// Takes off the page a screen whose program has ended, and forgets its typed values.
  void forget_ended_screens();
  /// Writes an uploaded file into a fresh private folder of the spool: its path, or nullopt
  /// with a French `error`.
  std::optional<std::string> store_upload(const std::string& name, const std::string& content, std::string& error);

  Exchange& exchange_;
  std::map<std::string, Tool> tools_;
  std::string spool_;
  std::map<std::string, std::map<std::string, Typed>> typed_;  // by program, by control
  std::deque<ScreenAction> pending_;  // on_change branches owed after a typed value
  std::vector<std::string> uploads_;  // folders of the files uploaded and not released yet
  std::string shown_program_;         // program whose screen is on the page ("" when none)
  bool in_branch_ = false;            // a branch pressed on the page is running
};

/// Removes the folders of `spool` last changed more than `age` ago (uploads kept for the desktop
/// mail program, or left by a session that was killed); how many. Failures are skipped.
int remove_old_uploads(const std::string& spool, std::chrono::hours age);

/// An uploaded file's name made safe for the spool: its last path component, without control
/// characters, "|" (the attachment list's separator) or leading dots, at most 200 bytes of
/// whole UTF-8 characters; "fichier" when nothing is left.
std::string safe_file_name(std::string_view name);

}  // namespace host::web
