// The exchange between the host thread and the page, and the web dialogs on it, without the
// HTTP layer: the test's main thread is the host thread, a second thread plays the page.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/runtime/host.h"
#include "host/runtime/screen.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_exchange.h"

using namespace std::chrono_literals;
using host::ScreenAction;
using host::web::Exchange;
using host::web::Input;
using host::web::View;
using host::web::WebDialogs;

namespace {

// The page: waits for a view that `ready` takes (reading it as the page's long poll does, which
// keeps the page alive), then posts `input`; step after step, in its own thread.
struct PageStep {
  std::function<bool(const View&)> ready;
  Input input;
};

class Page {
 public:
  Page(Exchange& exchange, std::vector<PageStep> steps)
      : thread_([&exchange, steps = std::move(steps), this] {
          for (const PageStep& step : steps) {
            View v = exchange.view(-1, 0ms);
            while (!step.ready(v) && !exchange.is_shut_down()) v = exchange.view(v.version, 200ms);
            if (!exchange.post(step.input)) ++refused;
          }
        }) {}
  ~Page() { thread_.join(); }
  std::atomic<int> refused{0};

 private:
  std::thread thread_;
};

bool screen_waits(const View& v) { return !v.screen.empty() && v.modal.empty(); }
bool modal_waits(const View& v) { return !v.modal.empty(); }

Input action(ScreenAction::Kind kind, std::string name, std::string value = {}) {
  Input in;
  in.kind = Input::Action;
  in.action = ScreenAction{kind, std::move(name), std::move(value)};
  return in;
}

Input answer(std::string value) {
  Input in;
  in.kind = Input::Answer;
  in.answer = std::move(value);
  return in;
}

host::ScreenModel editor_model() {
  host::ScreenModel model;
  model.program = "VNTEMAIL-GESTION";
  model.screen = "GESTION";
  model.value_of = [](const std::string& name) -> std::optional<std::string> {
    if (name == "CODE") return std::string("VNTEFAC");
    return std::nullopt;
  };
  return model;
}

}  // namespace

TEST(WebDialogsTest, PageGoneEndsEveryBoxAsTheHostsAbandon) {
  // Nobody ever reads the view: after abandon_after the page is taken for gone.
  Exchange exchange(300ms);
  WebDialogs dialogs(exchange, ::testing::TempDir() + "/spool-gone");
  std::vector<host::Choice> choices = host::parse_choices({"1~Oui", "$0~Non", ""});
  host::ScreenModel model = editor_model();
  struct Case {
    const char* box;
    std::function<std::string()> run;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"question takes its default", [&] { return dialogs.question("Attention", "Confirmez-vous ?", 2, choices); }, "0"},
      {"message returns", [&] { dialogs.message("Info", "Message envoyé", 0); return std::string("returned"); }, "returned"},
      {"open_file cancelled", [&] { return dialogs.open_file("Joindre", "", {}).value_or("cancelled"); }, "cancelled"},
      {"save_file cancelled", [&] { return dialogs.save_file("Enregistrer", "a.pdf", {}).value_or("cancelled"); }, "cancelled"},
      {"choose cancelled", [&] { auto i = dialogs.choose("Contact", {"a", "b"}); return i ? std::to_string(*i) : "cancelled"; }, "cancelled"},
      {"ask_text cancelled", [&] { return dialogs.ask_text("Mot de passe", "", true).value_or("cancelled"); }, "cancelled"},
      {"screen closes", [&] { return dialogs.next_action(model).kind == ScreenAction::Close ? "close" : "other"; }, "close"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.box;
  // The page comes back: it is heard again and its answer reaches the next box.
  exchange.heard_from_page();
  Page page(exchange, {{modal_waits, answer("1")}});
  EXPECT_EQ(dialogs.question("Attention", "Confirmez-vous ?", 2, choices), "1");
}

TEST(WebDialogsTest, ScreenActionsFromThePage) {
  Exchange exchange(5s);
  WebDialogs dialogs(exchange, ::testing::TempDir() + "/spool-actions");
  int previews = 0;
  dialogs.add_tool("apercu", [&](const host::ScreenModel& screen, host::Dialogs& d) {
    ++previews;
    d.message("Aperçu", "Objet : " + screen.screen, 0);
  });
  host::ScreenModel model = editor_model();
  model.control("LIBEL1").allowed = false;  // the program forbade it: the page drew it disabled
  model.control("DESIG").allowed = false;
  Page page(exchange, {
      {screen_waits, action(ScreenAction::Set, "DESIG", "forcé")},              // forbidden
      {screen_waits, action(ScreenAction::Set, "DATE_CREATION", "01/01/1970")},  // read-only
      {screen_waits, action(ScreenAction::Set, "CODE", "FACTURE")},
      {screen_waits, action(ScreenAction::Branch, "@apercu")},
      {modal_waits, answer("")},
      {screen_waits, action(ScreenAction::Branch, "VAR_PRED(1)")},
      {screen_waits, action(ScreenAction::Focus, "V_MESSMAIL")},
      {screen_waits, action(ScreenAction::Branch, "SUIVANT")},
      {screen_waits, action(ScreenAction::Close, "")},
  });
  struct Expected {
    ScreenAction::Kind kind;
    std::string name;
    std::string value;
  };
  std::vector<Expected> expected = {
      {ScreenAction::Set, "CODE", "FACTURE"},   // the typed value first; the refused ones never came
      {ScreenAction::Branch, "CODE", ""},       // then the field's on_change branch
      {ScreenAction::Focus, "V_MESSMAIL", ""},  // the tool ran in between; the forbidden button did nothing
      {ScreenAction::Branch, "SUIVANT", ""},
      {ScreenAction::Branch, "ABANDON", ""},    // the close box presses the screen's own close button
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ScreenAction a = dialogs.next_action(model);
    EXPECT_EQ(a.kind, expected[i].kind) << "action " << i;
    EXPECT_EQ(a.name, expected[i].name) << "action " << i;
    EXPECT_EQ(a.value, expected[i].value) << "action " << i;
  }
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(page.refused, 0);
}

// A typed value shows until the program redisplays its field, and goes with the screen's run.
TEST(WebDialogsTest, TypedValueShownUntilARedisplayOrTheEndOfItsRun) {
  Exchange exchange(5s);
  WebDialogs dialogs(exchange, ::testing::TempDir() + "/spool-typed");
  host::HostOptions options;
  options.log_to_stderr = false;
  host::Host host(options, &dialogs);
  auto open_run = [&] {
    host::ScreenModel& model = host.screen("VNTEMAIL-GESTION");
    model = editor_model();
    return &model;
  };
  auto shown_screen = [&] { return exchange.view(-1, 0ms).screen; };
  auto focus = [&](host::ScreenModel& model) {
    Page page(exchange, {{screen_waits, action(ScreenAction::Focus, "OBJET_EMAIL")}});
    EXPECT_EQ(dialogs.next_action(model).kind, ScreenAction::Focus);
  };
  auto type_tape = [&](host::ScreenModel& model) {
    Page page(exchange, {{screen_waits, action(ScreenAction::Set, "CODE", "TAPE")},
                         {screen_waits, action(ScreenAction::Focus, "OBJET_EMAIL")}});
    EXPECT_EQ(dialogs.next_action(model).kind, ScreenAction::Set);
    EXPECT_EQ(dialogs.next_action(model).kind, ScreenAction::Branch);  // CODE's on_change
    EXPECT_EQ(dialogs.next_action(model).kind, ScreenAction::Focus);
  };
  host::ScreenModel* model = open_run();
  focus(*model);
  EXPECT_NE(shown_screen().find("value=\"VNTEFAC\""), std::string::npos) << "never redisplayed: the variable";
  type_tape(*model);
  EXPECT_NE(shown_screen().find("value=\"TAPE\""), std::string::npos) << "typed since the last redisplay";
  model->value_of = nullptr;  // the program has ended; a message follows (sent, say)
  std::string screen_under_box = "not read";
  {
    Page page(exchange, {{[&](const View& v) {
                            if (!modal_waits(v)) return false;
                            screen_under_box = v.screen;
                            return true;
                          },
                          answer("")}});
    dialogs.message("Envoi", "Message envoyé.", 0);
  }
  EXPECT_EQ(screen_under_box, "") << "the ended screen is off the page";
  EXPECT_FALSE(exchange.screen_open());
  // The same screen again, for another record: nothing typed in the first run shows.
  model = open_run();
  focus(*model);
  EXPECT_NE(shown_screen().find("value=\"VNTEFAC\""), std::string::npos);
  EXPECT_EQ(shown_screen().find("TAPE"), std::string::npos);
  // The program redisplays the field after the typing: its redisplayed value wins.
  type_tape(*model);
  model->control("CODE").redisplays = 1;
  model->control("CODE").shown = "REAFFICHE";
  focus(*model);
  EXPECT_NE(shown_screen().find("value=\"REAFFICHE\""), std::string::npos);
  EXPECT_EQ(shown_screen().find("value=\"TAPE\""), std::string::npos);
}

// The close box runs the program's own abandon, which may ask and keep the window open; a
// screen with no close button of its own is closed by the host.
TEST(WebDialogsTest, CloseBoxPressesTheScreensOwnCloseButton) {
  struct Case {
    const char* what;
    std::function<void(host::ScreenModel&)> prepare;
    ScreenAction::Kind kind;
    const char* name;
  } cases[] = {
      {"editor", [](host::ScreenModel&) {}, ScreenAction::Branch, "ABANDON"},
      {"its close button hidden", [](host::ScreenModel& m) { m.control("ABANDON").visible = false; }, ScreenAction::Close, ""},
      {"no definition", [](host::ScreenModel& m) { m.screen = "SANS_DEFINITION"; }, ScreenAction::Close, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange exchange(5s);
    WebDialogs dialogs(exchange, ::testing::TempDir() + "/spool-close");
    host::ScreenModel model = editor_model();
    c.prepare(model);
    Page page(exchange, {{screen_waits, action(ScreenAction::Close, "")}});
    ScreenAction a = dialogs.next_action(model);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.name, c.name);
  }
}

TEST(WebDialogsTest, AnswersOutsideTheChoicesAreIgnored) {
  Exchange exchange(5s);
  WebDialogs dialogs(exchange, ::testing::TempDir() + "/spool-choices");
  std::vector<host::Choice> choices = host::parse_choices({"$0~Relancer", "1~Abandonner", ""});
  {
    Page page(exchange, {{modal_waits, answer("7")}, {modal_waits, answer("1")}});
    EXPECT_EQ(dialogs.question("Attention", "L'envoi a échoué.", 2, choices), "1");
  }
  {
    Page page(exchange, {{modal_waits, answer("2")}, {modal_waits, answer("-1")}, {modal_waits, answer("1")}});
    EXPECT_EQ(dialogs.choose("Contact", {"Alice", "Bruno"}), std::optional<std::size_t>(1));
  }
  {
    Input cancel;
    cancel.kind = Input::Answer;
    cancel.cancelled = true;
    Page page(exchange, {{modal_waits, cancel}});
    EXPECT_EQ(dialogs.question("Attention", "Confirmez-vous ?", 2, choices), "0") << "dismissed: its default";
  }
  EXPECT_TRUE(exchange.view(-1, 0ms).modal.empty()) << "the box leaves the page once answered";
}

TEST(ExchangeTest, JobNotStartedBeforeItsLimitNeverRuns) {
  Exchange exchange(5s);
  std::thread host_thread([&] { exchange.serve_jobs(); });
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread busy([&] {
    EXPECT_TRUE(exchange.run_on_host([&] {
      started.set_value();
      released.wait();
    }, 30s));
  });
  started.get_future().wait();
  auto late = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(exchange.run_on_host([late] { *late = true; }, 100ms)) << "the host is busy";
  release.set_value();
  busy.join();
  // A job queued after it runs: the queue has been drained, the dropped job was not in it.
  EXPECT_TRUE(exchange.run_on_host([] {}, 30s));
  EXPECT_FALSE(*late);
  exchange.shutdown();
  host_thread.join();
  EXPECT_FALSE(exchange.run_on_host([] {}, 30s)) << "after shutdown";
}

TEST(ExchangeTest, OneScreenAtATime) {
  Exchange exchange(5s);
  std::promise<void> opened;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(exchange.start_on_host([&] {
    exchange.publish(std::string("<form class=\"screen\"></form>"), std::string());
    exchange.set_screen_open(true);
    opened.set_value();
    released.wait();
  }));
  EXPECT_FALSE(exchange.start_on_host([] {})) << "one is queued";
  EXPECT_TRUE(exchange.screen_open());
  std::thread host_thread([&] { exchange.serve_jobs(); });
  opened.get_future().wait();
  EXPECT_FALSE(exchange.start_on_host([] {})) << "one is open";
  EXPECT_TRUE(exchange.post(action(ScreenAction::Branch, "VALIDER"))) << "the screen takes actions";
  EXPECT_FALSE(exchange.post(answer("1"))) << "no box waits for an answer";
  release.set_value();
  // Once the job has returned, its screen is off the page and its queued click dropped.
  View v = exchange.view(-1, 0ms);
  while (!v.screen.empty()) v = exchange.view(v.version, 1s);
  EXPECT_TRUE(exchange.run_on_host([] {}, 30s));
  EXPECT_FALSE(exchange.screen_open());
  EXPECT_FALSE(exchange.post(action(ScreenAction::Branch, "VALIDER"))) << "no screen any more";
  std::promise<void> second;
  EXPECT_TRUE(exchange.start_on_host([&] { second.set_value(); }));
  second.get_future().wait();
  exchange.shutdown();
  host_thread.join();
}

TEST(ExchangeTest, ShutdownEndsEveryWait) {
  Exchange exchange(60s);
  exchange.publish(std::string("<form></form>"), std::string());
  std::thread page([&] {
    View v = exchange.view(-1, 0ms);
    exchange.view(v.version, 60s);  // returns at shutdown, not after a minute
  });
  std::thread caller([&] { EXPECT_FALSE(exchange.run_on_host([] {}, 60s)); });  // no host thread runs jobs
  std::this_thread::sleep_for(50ms);
  exchange.shutdown();
  EXPECT_FALSE(exchange.wait_input().has_value());
  page.join();
  caller.join();
  EXPECT_TRUE(exchange.is_shut_down());
}
