// Dialogs on a terminal. Without an interactive input (not a terminal, closed, or
// `assume_yes`), nothing is asked: questions take their default, file and choice
// dialogs are cancelled, screens close, and each says so on the notice stream.
#pragma once

#include <cstdio>

#include "host/runtime/dialogs.h"

namespace host {

class TerminalDialogs : public Dialogs {
 public:
  struct Options {
    bool interactive = true;  // false: never read stdin
    bool assume_yes = false;  // answer every question with its "1" choice
    bool colour = false;      // ANSI colours
  };
  /// `out` receives the dialogs' texts, `notices` what was decided for want of an answer.
  explicit TerminalDialogs(Options options, std::FILE* out = stdout, std::FILE* in = stdin,
                           std::FILE* notices = stderr);

  /// True when standard input is a terminal: only then may a command wait for an answer.
  static bool input_is_terminal();

  void message(std::string_view title, std::string_view text, int type) override;
  std::string question(std::string_view title, std::string_view text, int icon,
                       const std::vector<Choice>& choices) override;
  std::optional<std::string> open_file(std::string_view title, std::string_view start,
                                       const FileFilters& filters) override;
  std::optional<std::string> save_file(std::string_view title, std::string_view suggested,
                                       const FileFilters& filters) override;
  std::optional<std::size_t> choose(std::string_view title, const std::vector<std::string>& items) override;
  std::optional<std::string> ask_text(std::string_view prompt, std::string_view current, bool secret) override;
  ScreenAction next_action(const ScreenModel& screen) override;
  /// Writes the text of a wait state that starts, as one line.
  void progress(std::string_view text) override;

 protected:
  /// One line typed by the user, without its end; nullopt when input is closed or not interactive.
  std::optional<std::string> read_line(bool secret = false);
  /// Says on the notice stream what was decided without an answer ("(...)" in French).
  void notice(const std::string& text);
  /// Where the dialogs' texts go.
  std::FILE* out() const { return out_; }
  /// True when the screen does not take `action` now (a forbidden, hidden or read-only control,
  /// a button not available): the reason is written for the user, in French.
  bool refuse(const ScreenModel& screen, const ScreenAction& action);
  /// False once the input has closed or when it never was interactive.
  bool can_answer() const { return options_.interactive && in_ != nullptr && !input_closed_; }

 private:
  std::string bold(std::string_view s) const;
  std::string dim(std::string_view s) const;

  Options options_;
  std::FILE* out_;
  std::FILE* in_;
  std::FILE* notices_;
  bool input_closed_ = false;  // end of input seen: never read again
};

}  // namespace host
