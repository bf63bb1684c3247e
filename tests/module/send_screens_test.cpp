// The send screens' definitions held against the programs that run them: each dialog is
// opened on the demonstration's records in a real data folder, every button of its
// definition is pressed and every value with a follow-up branch is typed, and whatever the
// program then addressed on its screen must be a control of the definition. The terminal
// send dialog is then run on the same records from a scripted input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/send_dialogs.h"
#include "host/components/demo_data.h"
#include "host/components/training_demo.h"
#include "host/runtime/screen_definition.h"
#include "module_fixture.h"

namespace {

using host::ControlDefinition;

// Scripted dialogs that also keep, at each wait of a screen, its model and the value of
// every control its definition binds to a program variable.
class RecordingDialogs : public host::ScriptedDialogs {
 public:
  struct Wait {
    host::ScreenModel model;                                     // without its value_of
    std::map<std::string, std::optional<std::string>> bound;     // definition's bound controls
  };
  std::vector<Wait> waits;

  host::ScreenAction next_action(const host::ScreenModel& screen) override {
    Wait w;
    w.model = screen;
    w.model.value_of = nullptr;  // the program's variables die with it
    if (const host::ScreenDefinition* d = host::screen_definition(screen.screen))
      for (const ControlDefinition* c : d->leaves())
        if (is_bound(*c)) w.bound[c->name] = screen.value_of ? screen.value_of(c->name) : std::nullopt;
    waits.push_back(std::move(w));
    return ScriptedDialogs::next_action(screen);
  }

  static bool is_bound(const ControlDefinition& c) {
    return c.kind == ControlDefinition::Field || c.kind == ControlDefinition::Memo ||
           c.kind == ControlDefinition::Checkbox || c.kind == ControlDefinition::Radio;
  }
};

// A real host on a real data folder with the demonstration's sales and training records and
// the default templates; its dialogs are given by each test.
class SendScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VNTEMAIL_OPENER", "true", 1); }  // "open the PDF" opens nothing
  void TearDown() override {
    if (host) host::Registry::instance().unload("VNTEMAIL");
    host.reset();
    unsetenv("VNTEMAIL_OPENER");
  }

  /// Starts the host with these dialogs, which live as long as it does.
  template <class D>
  D& start(std::unique_ptr<D> dialogs) {
    D& kept = *dialogs;
    dialogs_ = std::move(dialogs);
    start_host(&kept);
    return kept;
  }
  void start_host(host::Dialogs* dialogs) {
    host::HostOptions o;
    o.data_dir = dir.path();
    o.user = "marie";
    o.log_to_stderr = false;
    host = std::make_unique<host::Host>(o, dialogs);
    auto& registry = host::Registry::instance();
    registry.add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    registry.load("VNTEMAIL");
    host::install_components(*host);
    host::seed_demo_data(*host, host::DemoOptions{});
    host::seed_training_demo(*host);
    ASSERT_EQ(call("*", "VNTEMAIL", "INITIALISE_PARAMETRAGE"), 0) << errors();
    ASSERT_EQ(call("*", "VNTEMAIL", "INIT_PARAM_DIDACTIS"), 0) << errors();
  }

  int call(const std::string& base, const std::string& module, const std::string& procedure,
           std::vector<Donnee*> params = {}) {
    EvtParamRef evt(params);
    return host::call_procedure(*host, nullptr, base, module, "INTERFACE", procedure, &evt);
  }
  void preference(const std::string& name, const std::string& value) {
    Chaine none(""), n(name), v(value);
    ASSERT_EQ(call("*", "VNTUTIL", "ECRIT_PREF", {&none, &n, &v}), 0) << errors();
  }
  /// A freshly printed PDF in the print folder; its file name.
  std::string print(const std::string& name) {
    std::FILE* f = std::fopen(prints.file(name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fputs("%PDF-1.4 document\n", f);
      std::fclose(f);
    }
    return name;
  }
  /// What the sales module does once a document is printed.
  void send(const std::string& component, const std::string& ident) {
    Chaine folder(prints.path()), file(print(component + ".pdf")), comp(component), id(ident);
    Entier ui(0);
    call("*", "VNTEMAIL", "ENVOYER_MAIL", {&folder, &file, &comp, &id, &ui});
  }
  /// What the training application does once a document is printed.
  void send_training(const std::string& kind, const std::string& key) {
    Chaine folder(prints.path()), file(print(kind + ".pdf")), k(kind), id(key), trainer("");
    call("*", "VNTEMAIL", "ENVOYER_MAIL_DIDACTIS", {&folder, &file, &k, &id, &trainer});
  }
  /// Texts of the errors logged since the `from`th log entry, one per line.
  std::string errors(std::size_t from = 0) const {
    std::string out;
    const auto& entries = host->log_entries();
    for (std::size_t i = from; i < entries.size(); ++i)
      if (entries[i].level == "erreur") out += entries[i].text + "\n";
    return out;
  }

  TempDir dir;
  TempDir prints;  // where the other modules print their PDFs
  std::unique_ptr<host::Dialogs> dialogs_;  // outlives the host
  std::unique_ptr<host::Host> host;
};

// The branch a button presses is one the program registered (a picker row "CLIENT(1,3)"
// answers "CLIENT1" to "CLIENT3"), a branch of the host itself, or a tool of the web front-end.
bool program_has(const std::vector<std::string>& branches, const std::string& branch) {
  if (branch.rfind('@', 0) == 0 || branch == "DEMARRE_ANIMATION" || branch == "ARRETE_ANIMATION") return true;
  for (const std::string& b : branches) {
    if (b == branch) return true;
    auto open = b.find('(');
    if (open == std::string::npos || branch.compare(0, open, b, 0, open) != 0) continue;
    std::string index = branch.substr(open);
    int from = 0, to = 0;
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::sscanf(b.c_str() + open, "(%d,%d)", &from, &to) == 2 && std::stoi(index) >= from && std::stoi(index) <= to)
      return true;
  }
  return false;
}

TEST_F(SendScreensTest, EveryControlTheProgramsAddressIsOnTheirScreensAndEveryButtonPressesTheirBranch) {
  RecordingDialogs& dialogs = start(std::make_unique<RecordingDialogs>());
  const std::string attached = prints.file("conditions.txt");
  std::FILE* f = std::fopen(attached.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("conditions de vente\n", f);
  std::fclose(f);

  struct Case {
    std::string screen;
    std::string program;
    std::string pdf;  // the document's PDF, the only attachment at the end of the round
    std::function<void()> open;
    // Controls the program addresses that this screen leaves out, and why.
    std::map<std::string, std::string> left_out;
  };
  const std::map<std::string, std::string> einvoice_left_out = {
      {"V_COPIE", "an e-invoice has a single recipient"},
      {"V_COPIECACHEE", "an e-invoice has a single recipient"},
      {"G_PARENV", "the platform, not a mail route, carries an e-invoice"},
      {"G_SMTP", "the platform, not a mail route, carries an e-invoice"},
      {"VMODIF", "the platform, not a mail route, carries an e-invoice"},
      {"BINIT_JOINT", "the platform takes the invoice's PDF alone"},
  };
  std::vector<Case> cases = {
      {"SENDMAIL", "VNTEMAIL-SENDMAIL", "VNTECOM.pdf", [&] { send("VNTECOM", host::demo::kOrder); },
       {{"EFAC_BOUT", "the e-invoicing page concerns invoices"}}},
      {"SENDMFAC", "VNTEMAIL-SENDMAIL", "VNTEFAC.pdf", [&] { send("VNTEFAC", host::demo::kInvoice); }, {}},
      {"SENDEFAC", "VNTEMAIL-SENDMAIL", "VNTEFAC.pdf",
       [&] {
         preference("HEB_FAC", "1");
         send("VNTEFAC", host::demo::kInvoice);
         preference("HEB_FAC", "0");
       },
       einvoice_left_out},
      {"MAIL_FOR", "VNTEMAIL-SMAIL_FOR", "CONVENTION.pdf", [&] { send_training("CONVENTION", host::demo::kTraineeLine); }, {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const host::ScreenDefinition* definition = host::screen_definition(c.screen);
    ASSERT_NE(definition, nullptr);

    // The user's round: every value with a follow-up branch typed (each choice in turn, as the
    // web page sends it: the value, then the branch), then every button pressed, the closing
    // one last. Questions take their default ("Non": nothing is sent), pickers are cancelled,
    // the file dialog gives a real file once.
    dialogs.waits.clear();
    dialogs.actions.clear();
    dialogs.files = {attached};
    if (c.screen == "SENDEFAC")  // no recipient: the e-invoice button says so and keeps the dialog
      dialogs.actions.push_back({host::ScreenAction::Set, "V_DESTINATAIRE", ""});
    std::vector<std::string> pressed;
    for (const ControlDefinition* leaf : definition->leaves()) {
      if (leaf->on_change.empty()) continue;
      std::vector<std::string> values = {"1", "0"};
      if (!leaf->options.empty()) {
        values.clear();
        for (const auto& [v, label] : leaf->options) values.push_back(v);
      }
      for (const std::string& v : values) {
        dialogs.actions.push_back({host::ScreenAction::Set, leaf->name, v});
        dialogs.actions.push_back({host::ScreenAction::Branch, leaf->on_change, ""});
        pressed.push_back(leaf->on_change);
      }
    }
    for (const ControlDefinition* leaf : definition->leaves())
      if (leaf->kind == ControlDefinition::Button && leaf->branch != "ABANDON") {
        dialogs.actions.push_back({host::ScreenAction::Branch, leaf->branch, ""});
        pressed.push_back(leaf->branch);
      }
    dialogs.actions.push_back({host::ScreenAction::Branch, "ABANDON", ""});
    pressed.push_back("ABANDON");

    const std::size_t logged = host->log_entries().size();
    c.open();
    ASSERT_FALSE(dialogs.waits.empty()) << "the dialog never waited for its user\n" << errors();
    const host::ScreenModel& last = host->screens().at(c.program);
    EXPECT_EQ(last.screen, c.screen);
    EXPECT_TRUE(dialogs.actions.empty()) << "the dialog closed before its round ended";
    EXPECT_EQ(errors(logged), "") << "a pressed button or a typed value failed";

    // What the program addressed (allowed, forbade, hid, labelled, redisplayed) is on the screen.
    std::set<std::string> addressed;
    for (const auto& w : dialogs.waits)
      for (const auto& [name, state] : w.model.controls) addressed.insert(name);
    for (const auto& [name, state] : last.controls) addressed.insert(name);
    for (const std::string& name : addressed)
      EXPECT_TRUE(definition->find(name) != nullptr || c.left_out.count(name)) << name << " is missing";
    for (const auto& [name, why] : c.left_out) EXPECT_EQ(definition->find(name), nullptr) << name;

    // Every button and follow-up branch of the definition is a branch of the program.
    for (const ControlDefinition* leaf : definition->leaves()) {
      if (leaf->kind == ControlDefinition::Button) {
        EXPECT_TRUE(program_has(last.branches, leaf->branch)) << leaf->name << " presses " << leaf->branch;
      }
      if (!leaf->on_change.empty()) {
        EXPECT_TRUE(program_has(last.branches, leaf->on_change)) << leaf->name << " runs " << leaf->on_change;
      }
    }
    // Every control bound by the definition is a variable of the program.
    for (const auto& [name, value] : dialogs.waits.front().bound)
      EXPECT_TRUE(value.has_value()) << name << " is bound to no variable of " << c.program;

    // The round did what each control says: the attachment was added, then removed.
    if (definition->find("BADD_JOINT")) {
      bool added = false;
      for (const auto& w : dialogs.waits)
        if (w.bound.count("VLISTEJOINT") && w.bound.at("VLISTEJOINT")->find("conditions.txt") != std::string::npos)
          added = true;
      EXPECT_TRUE(added);
      EXPECT_EQ(dialogs.waits.back().bound.at("VLISTEJOINT"), c.pdf);
    }
    // The route's choice forbids and allows the groups it names: the SMTP settings for the
    // user's mail program, the review before sending for the SMTP server.
    if (definition->find("G_SMTP")) {
      bool mapi = false;
      for (const auto& w : dialogs.waits)
        if (w.bound.at("VVIA") == "1" && !w.model.state("G_SMTP").allowed && w.model.state("VMODIF").allowed)
          mapi = true;
      EXPECT_TRUE(mapi);
      const host::ScreenModel& end = dialogs.waits.back().model;
      EXPECT_EQ(dialogs.waits.back().bound.at("VVIA"), "2");
      EXPECT_TRUE(end.state("G_SMTP").allowed);
      EXPECT_FALSE(end.state("VMODIF").allowed);
    }
  }
}

// Everything written to a temporary file so far.
std::string written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  return text;
}

TEST_F(SendScreensTest, TerminalDialogTypesTheRouteAndRefusesWhatTheScreenRefuses) {
  struct Step {
    const char* typed;
    const char* answer;  // what the terminal says next ("" when it just redisplays the screen)
  };
  const Step steps[] = {
      {"VMODIF=1", "Ce champ n'est pas modifiable pour le moment."},  // forbidden on the SMTP route
      {"VVIA=3", "Valeur refusée : « Envoi par » vaut 1 (Logiciel de messagerie) ou 2 (Serveur SMTP)."},
      {"vvia=1", "  Envoi par       Logiciel de messagerie\n"},  // the route's branch follows
      {"VMODIF=oui", "Valeur refusée : « Relire avant l'envoi » vaut 1 (oui) ou 0 (non)."},
      {"VMODIF=1", "  Relire avant l'envoi oui\n"},
      {"VLISTEJOINT=x.pdf", "Commande inconnue : VLISTEJOINT=x.pdf (tapez ? pour l'aide)"},  // read-only
      {"+objet Relance", "Rien ne s'ajoute au champ Objet : « objet= TEXTE » le remplace."},
      {"jr", "Ce bouton n'est pas disponible pour le moment."},  // nothing added yet
      {"?", "  VMODIF=1|0      Relire avant l'envoi : 1 oui, 0 non\n"},
  };
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(in && out);
  for (const Step& s : steps) std::fprintf(in, "%s\n", s.typed);
  std::rewind(in);
  start(std::make_unique<cli::SendDialogs>(cli::SendDialogs::Options{}, out, in));
  send("VNTEFAC", host::demo::kInvoice);
  std::string shown = written(out);
  std::fclose(in);
  std::fclose(out);

  std::size_t at = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    at = shown.find(s.answer, at);
    ASSERT_NE(at, std::string::npos) << shown;
  }
  // Once on the user's mail program, the SMTP settings are no longer shown.
  std::size_t route = shown.find("  Envoi par       Logiciel de messagerie\n");
  EXPECT_EQ(shown.find("  Serveur         127.0.0.1", route), std::string::npos) << shown;
  const host::ScreenModel& screen = host->screens().at("VNTEMAIL-SENDMAIL");
  EXPECT_EQ(screen.screen, "SENDMFAC");
  EXPECT_FALSE(screen.state("G_SMTP").allowed);
  EXPECT_TRUE(screen.state("VMODIF").allowed);
  EXPECT_TRUE(std::filesystem::exists(prints.file("VNTEFAC.pdf"))) << "closed without sending: the PDF stays";
  EXPECT_EQ(errors(), "");
}

// The e-invoice program other modules start without a dialog shows its gauge screen only:
// what it addresses there is the gauge's.
TEST_F(SendScreensTest, EinvoiceGaugeAddressesOnlyItsOwnControls) {
  start(std::make_unique<host::ScriptedDialogs>());
  Chaine folder(prints.path()), file(print("VNTEFAC.pdf")), component("VNTEFAC"), ident(host::demo::kInvoice);
  EvtParamRef evt{&folder, &file, &component, &ident};
  // No platform is set up here: the invoice is refused, after the gauge has run.
  EXPECT_NE(host::run_module(*host, nullptr, "VNTEMAIL", "SENDEFAC", &evt), 0);
  const host::ScreenModel& screen = host->screens().at("VNTEMAIL-SENDEFAC");
  EXPECT_EQ(screen.screen, "JAUEFAC");
  const host::ScreenDefinition* definition = host::screen_definition("JAUEFAC");
  ASSERT_NE(definition, nullptr);
  EXPECT_TRUE(screen.controls.count("LIBANIM") && screen.controls.count("PROGRESS"));
  for (const auto& [name, state] : screen.controls) EXPECT_NE(definition->find(name), nullptr) << name;
}

// The three buttons of a picker row carry the names of the lists they fill: what "Cc" picks
// lands in the list labelled "Cc", and nowhere else.
TEST_F(SendScreensTest, EachPickerButtonFillsTheListItsLabelNames) {
  RecordingDialogs& dialogs = start(std::make_unique<RecordingDialogs>());
  struct Case {
    std::string screen;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"SENDMFAC", [&] { send("VNTEFAC", host::demo::kInvoice); }},
      {"MAIL_FOR", [&] { send_training("CONVENTION", host::demo::kTraineeLine); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const host::ScreenDefinition* definition = host::screen_definition(c.screen);
    ASSERT_NE(definition, nullptr);
    std::map<std::string, std::string> list_of;  // list field by its label
    for (const ControlDefinition* leaf : definition->leaves())
      if (leaf->address_list) list_of[leaf->label] = leaf->name;
    ASSERT_EQ(list_of.size(), 3u);

    // Each picker button pressed once, the first party of each list picked, added to the list.
    std::vector<const ControlDefinition*> presses;
    std::function<void(const std::vector<ControlDefinition>&)> walk = [&](const std::vector<ControlDefinition>& list) {
      for (const ControlDefinition& box : list) {
        if (box.kind == ControlDefinition::Row)
          for (const ControlDefinition& b : box.children)
            if (b.kind == ControlDefinition::Button && list_of.count(b.label)) presses.push_back(&b);
        walk(box.children);
      }
    };
    walk(definition->controls);
    ASSERT_FALSE(presses.empty());
    dialogs.waits.clear();
    dialogs.actions.clear();
    dialogs.choices.clear();
    for (const ControlDefinition* b : presses) {
      dialogs.actions.push_back({host::ScreenAction::Branch, b->branch, ""});
      dialogs.choices.push_back(0);
    }
    const std::size_t logged = host->log_entries().size();
    c.open();
    ASSERT_EQ(dialogs.waits.size(), presses.size() + 1) << errors(logged);
    EXPECT_EQ(errors(logged), "");

    std::set<std::string> filled;  // buttons whose press changed their list
    for (std::size_t i = 0; i < presses.size(); ++i) {
      const auto& before = dialogs.waits[i].bound;
      const auto& after = dialogs.waits[i + 1].bound;
      for (const auto& [label, list] : list_of) {
        if (label == presses[i]->label) {
          if (after.at(list) != before.at(list)) filled.insert(presses[i]->name);
        } else {
          EXPECT_EQ(after.at(list), before.at(list)) << presses[i]->name << " changed the list " << label;
        }
      }
    }
    // The client's contacts exist in both demonstrations: each of their buttons adds one.
    for (const char* name : {"CONT1", "CONT2", "CONT3"}) EXPECT_TRUE(filled.count(name)) << name;
  }
}

}  // namespace
