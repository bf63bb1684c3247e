// The host's dialogs in the user's browser: each screen and box is rendered on the host
// thread, published through the Exchange, and the host thread waits there for the page's
// answer. When the page is gone (tab closed), every wait ends as the host's own abandon
// would: screens close (the program's ABANDON runs), questions take their default, file and
// choice dialogs are cancelled.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "host/runtime/dialogs.h"
#include "host/web/web_exchange.h"

namespace host::web {

class WebDialogs : public Dialogs {
 public:
  /// `spool`: private folder (0700) of the data folder that receives uploaded files.
  WebDialogs(Exchange& exchange, std::string spool);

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
  ScreenAction next_action(const ScreenModel& screen) override;
  void progress(std::string_view text) override;

  /// A tool of the front-end itself: a screen button whose branch is "@" + `name` runs `tool`
  /// on the host thread while the screen waits, instead of a program branch. The tool talks to
  /// the user through the dialogs it receives (these ones).
  using Tool = std::function<void(const ScreenModel& screen, Dialogs& dialogs)>;
  void add_tool(const std::string& name, Tool tool);

  /// The spool folder.
  const std::string& spool() const { return spool_; }

 private:
  struct Typed {
    std::string value;
    int redisplays = 0;  // the control's redisplay count when typed: a later redisplay wins
  };
  Exchange& exchange_;
  std::map<std::string, Tool> tools_;
  std::string spool_;
  std::map<std::string, std::map<std::string, Typed>> typed_;  // by screen, by control
};

}  // namespace host::web
