/*
 * Tests the parser of JSON screen definitions. Every built-in file must parse, be named after its
 * screen, have a title, be found by screen_definition, and give each menu entry a branch.
 * Malformed texts must throw runtime_error with a message naming the file and the fault. A parsed
 * definition must find controls whatever their case, list leaf controls in screen order, and keep
 * its menus.
 */
#include "host/runtime/screen_definition.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "host/runtime/screen_files.h"

namespace {

// Every file of screens/ is built in and parses: a fault in one would leave its screen
// drawn from the model alone.
TEST(ScreenDefinitionTest, EveryBuiltInFileParsesAndNamesItsScreen) {
  // Each entry pairs a file name with its bytes. An empty set would let the loop prove nothing,
  // hence the assert.
  const auto& files = host::builtin_screen_files();
  ASSERT_FALSE(files.empty());
  std::set<std::string> screens;
  for (const auto& [file, bytes] : files) {
    SCOPED_TRACE(std::string(file));
    host::ScreenDefinition d;
    // Assigning inside ASSERT_NO_THROW keeps d for the checks that follow; a throw ends the test.
    ASSERT_NO_THROW(d = host::parse_screen_definition(file, bytes));
    // The file name must be the screen name plus ".json": screen X lives in X.json.
    EXPECT_EQ(std::string(file), d.name + ".json");
    EXPECT_FALSE(d.title.empty());
    // insert reports false for a repeated name, so two files naming one screen fail here.
    EXPECT_TRUE(screens.insert(d.name).second);
    EXPECT_NE(host::screen_definition(d.name), nullptr);
    // Every menu a control may open has its entries, and every entry presses a branch.
    for (const auto& [menu, entries] : d.menus) {
      EXPECT_FALSE(entries.empty()) << menu;
      for (const auto& e : entries) EXPECT_FALSE(e.branch.empty()) << menu;
    }
  }
  // An unknown name gives null rather than a throw.
  EXPECT_EQ(host::screen_definition("no such screen"), nullptr);
}

TEST(ScreenDefinitionTest, FaultyDefinitionsAreRefusedWithTheirFault) {
  struct Case {
    const char* json;
    const char* fault;
  } cases[] = {
      {"[]", "ce n'est pas un objet JSON"},
      {R"({"controls": []})", "« screen » (le nom de l'écran) manque"},
      {R"({"screen": "X"})", "« controls » (la liste des contrôles) manque"},
      {R"({"screen": "X", "controls": [{"kind": "slider", "name": "A"}]})", "genre de contrôle inconnu « slider »"},
      {R"({"screen": "X", "controls": [{"kind": "field"}]})", "un contrôle « field » sans nom"},
      {R"({"screen": "X", "controls": [{"kind": "field", "name": "A"}, {"kind": "memo", "name": "a"}]})",
       "le contrôle A est défini deux fois"},
      {R"({"screen": "X", "controls": [{"kind": "tabs", "name": "T", "navigation": "user",
           "children": [{"kind": "field", "name": "A"}]}]})", "le groupe d'onglets T ne contient que des pages"},
      {R"({"screen": "X", "controls": [{"kind": "radio", "name": "R"}]})", "le choix R n'a aucune option"},
      {R"({"screen": "X", "controls": [{"kind": "button", "name": "B", "children": []}]})",
       "le contrôle B ne peut pas contenir d'autres contrôles"},
  };
  for (const Case& c : cases) {
    try {
      // Every case must throw; reaching the next line means the faulty text was accepted.
      host::parse_screen_definition("X.json", c.json);
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const std::runtime_error& e) {
      // The message is a fixed prefix with the file name, followed by the fault text.
      EXPECT_EQ(std::string(e.what()), std::string("Définition d'écran X.json illisible : ") + c.fault);
    }
  }
}

TEST(ScreenDefinitionTest, ControlsAreFoundThroughTheirBoxesInScreenOrder) {
  auto d = host::parse_screen_definition("X.json", R"({"screen": "x", "title": "T", "controls": [
      {"kind": "section", "name": "G_SMTP", "label": "SMTP", "children": [
        {"kind": "field", "name": "v_objet", "label": "Objet"},
        {"kind": "row", "label": "Client", "children": [{"kind": "button", "name": "CLIENT1", "label": "À"}]}]},
      {"kind": "tabs", "name": "GRP", "navigation": "program", "children": [
        {"kind": "page", "name": "P1", "label": "Champ", "children": [{"kind": "checkbox", "name": "C"}]}]}],
      "menus": {"varpred.ctx": [{"name": "INSERE_VAR_PRED", "label": "Insérer", "branch": "VAR_PRED", "lines": "LIBEL"}]}})");
  // The screen name "x" comes back as "X", and control names and menu keys are stored upper-case
  // too.
  EXPECT_EQ(d.name, "X");
  ASSERT_NE(d.find("V_OBJET"), nullptr);
  // Lookup ignores case, and a button with no branch presses its own name.
  EXPECT_EQ(d.find("client1")->branch, "CLIENT1");  // a button presses its own name by default
  // The section's field and its unnamed row count as two children.
  EXPECT_EQ(d.find("G_SMTP")->children.size(), 2u);
  std::vector<std::string> names;
  for (const auto* c : d.leaves()) names.push_back(c->name);
  // Sections, rows, tabs and pages only hold other controls, so the three input controls are the
  // leaves, in the order they appear.
  EXPECT_EQ(names, (std::vector<std::string>{"V_OBJET", "CLIENT1", "C"}));
  ASSERT_EQ(d.menus.count("VARPRED.CTX"), 1u);
  EXPECT_EQ(d.menus.at("VARPRED.CTX")[0].lines, "LIBEL");
}

}  // namespace
