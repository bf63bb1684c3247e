/*
 * Tests for the host::web HTML renderer: render_screen and the modal-box renderers are called, and
 * their markup is checked by plain substring search. Most tests start from a ScreenDefinition,
 * usually sample_screen(), and add a ScreenModel of run-time overrides such as labels, visibility,
 * permission, the current page, list lines and an open menu. A values() lookup supplies what each
 * control currently holds. The tests cover escaping, hiding and disabling through containers,
 * labels and values, tab navigation, context menus, lists, message line breaks, modal boxes and
 * rendering with no definition at all.
 */
#include "host/web/renderer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using host::ControlDefinition;
using host::ScreenDefinition;
using host::ScreenModel;
using host::web::render_screen;

// Builds a control with only kind, name, label and children set, so each test spells out just the
// fields it cares about.
ControlDefinition make(ControlDefinition::Kind kind, std::string name, std::string label = "",
                       std::vector<ControlDefinition> children = {}) {
  ControlDefinition c;
  c.kind = kind;
  c.name = std::move(name);
  c.label = std::move(label);
  c.children = std::move(children);
  // A button with no branch gets its own name as its branch. That is why the VALIDER button later
  // renders as data-branch="VALIDER" without the test setting it.
  if (kind == ControlDefinition::Button && c.branch.empty()) c.branch = c.name;
  return c;
}

// The values the page would show, by control.
host::web::ValueOf values(std::map<std::string, std::string> v) {
  // Moves the map into the lambda so the lookup outlives the call. A name missing from the map
  // reads as an empty string, so values({}) makes every control appear empty.
  return [v = std::move(v)](const std::string& name) {
    auto it = v.find(name);
    return it == v.end() ? std::string() : it->second;
  };
}

// The start tag of the first element that carries `needle`, or "" when none does.
std::string tag_with(const std::string& html, const std::string& needle) {
  // Works backward to the nearest '<' and forward to the next '>' from the needle. For example,
  // html `<p><input id="c-X" data-control="X"></p>` with needle `data-control="X"` yields `<input
  // id="c-X" data-control="X">`.
  auto at = html.find(needle);
  if (at == std::string::npos) return "";
  auto open = html.rfind('<', at);
  auto close = html.find('>', at);
  return html.substr(open, close - open + 1);
}

// Plain substring test. Every check in the file is made with it, so an expected part must match
// the renderer's attribute order and spacing byte for byte.
bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

// A send dialog in small: a section with fields and a memo, a picker row, buttons, a list.
ScreenDefinition sample_screen() {
  // The dialog's controls, by name, are the ones the later tests look up in the markup and in the
  // model. Renaming one here means changing every expected string that mentions it.
  ScreenDefinition d;
  d.name = "ESSAI";
  d.title = "Envoyer le document par e-mail";
  ControlDefinition dest = make(ControlDefinition::Field, "V_DESTINATAIRE", "À");
  // Marks the recipient field as an address list, which holds several addresses.
  dest.address_list = true;
  ControlDefinition message = make(ControlDefinition::Memo, "V_MESSAGE", "Message");
  message.rows = 8;
  ControlDefinition via = make(ControlDefinition::Radio, "VVIA", "Envoi par");
  via.options = {{"1", "Logiciel de messagerie"}, {"2", "Serveur SMTP"}};
  // Makes the radio emit data-on-change="VVIA", which the label test expects on each option.
  via.on_change = "VVIA";
  ControlDefinition list = make(ControlDefinition::List, "LST", "Modèles");
  list.line_variable = "LIGNE";
  // Overrides the list's branch. The list test expects this value as data-open-branch and the line
  // variable as data-line-variable.
  list.branch = "MODIFIER";
  d.controls = {
      make(ControlDefinition::Section, "G_PARENV", "Options d'envoi",
           {dest, make(ControlDefinition::Field, "V_OBJET", "Objet"), message,
            make(ControlDefinition::Checkbox, "VACCUSE", "Demander un accusé de réception"), via}),
      make(ControlDefinition::Row, "G_CLIENT", "Client",
           {make(ControlDefinition::Button, "CLIENT1", "À"), make(ControlDefinition::Button, "CLIENT2", "Cc")}),
      make(ControlDefinition::Button, "VALIDER", "Envoyer"),
      list,
      make(ControlDefinition::Text, "LIBANIM", "Envoi en cours"),
  };
  return d;
}

// Puts each hostile string into every text slot a page can carry. These include the title, a menu
// entry label, a tab page label, model labels, list lines, focus and field values. It then checks
// that nothing comes out as live markup.
TEST(RendererTest, HostileTextComesOutEscapedEverywhere) {
  const std::string img = "<img src=x onerror=alert(1)>";
  const std::string quote = "x\" onmouseover=\"alert(1)' onfocus='alert(2)";
  for (const std::string& bad : {img, quote}) {
    SCOPED_TRACE(bad);
    ScreenDefinition d = sample_screen();
    d.title = bad;
    d.menus["CTX"] = {{"INSERE", bad, "VAR_PRED", "LIBEL"}};
    // A button with no definition label, so the hostile model label set below is the only text it
    // can show.
    d.controls.push_back(make(ControlDefinition::Button, "LIBEL1"));
    ControlDefinition tabs = make(ControlDefinition::Tabs, "GRP", "",
                                  {make(ControlDefinition::Page, "P1", bad,
                                        {make(ControlDefinition::Field, "V_PAGE", bad)})});
    // With "user" navigation every page is drawn (see the tab test), so the page label and the
    // page field's value reach the output.
    tabs.navigation = "user";
    d.controls.push_back(tabs);
    ScreenModel m;
    m.screen = bad;
    m.control("V_DESTINATAIRE").label = bad;
    m.control("VALIDER").label = bad;
    m.control("LIBEL1").label = bad;
    m.control("LST").lines = {bad, "ok"};
    m.control("LIBANIM").label = bad;
    m.open_menu = "CTX";
    // Opens the menu beside the memo, so the hostile menu label is drawn inside the screen.
    m.menu_control = "V_MESSAGE";
    m.focus = bad;
    auto v = values({{"V_DESTINATAIRE", bad}, {"V_OBJET", bad}, {"V_MESSAGE", bad}, {"V_PAGE", bad}, {"VVIA", bad}});
    // A model used with no definition. A control with shown text and redisplays=1 is drawn as an
    // input, and the VALIDER branch becomes a button carrying the hostile label.
    const ScreenModel bare = [&] {
      ScreenModel b;
      b.screen = bad;
      b.control("V_X").shown = bad;
      b.control("V_X").redisplays = 1;
      b.branches = {"VALIDER"};
      b.control("VALIDER").label = bad;
      return b;
    }();
    // Each case is rendered once up front. The loop below applies the same three negative checks
    // and one positive check to every renderer.
    struct Case {
      const char* what;
      std::string html;
    } cases[] = {
        {"screen", render_screen(&d, m, v)},
        {"screen without definition", render_screen(nullptr, bare, values({{"V_X", bad}}))},
        {"message", host::web::render_message(bad, bad, 0)},
        {"question", host::web::render_question(bad, bad, {{bad, bad, true}, {"0", bad, false}})},
        {"choice list", host::web::render_choice_list(bad, {bad, bad})},
        {"upload", host::web::render_file_upload(bad, {{bad, bad}})},
        {"text entry", host::web::render_text_entry(bad, bad, false)},
        {"save name", host::web::render_save_name(bad, bad, {{bad, "*.pdf"}})},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_FALSE(has(c.html, "<img")) << c.html;
      // Looks for the attribute opener followed by a raw quote. Escaped quotes turn into &quot; or
      // &#39;, so the substring can only appear if a quote got through.
      EXPECT_FALSE(has(c.html, "onmouseover=\"")) << c.html;
      EXPECT_FALSE(has(c.html, "onfocus='")) << c.html;
      // The escaped image tag, or the quote string's first part with both quote kinds escaped,
      // must be present. This shows the text was kept and escaped, not dropped.
      EXPECT_TRUE(has(c.html, bad == img ? "&lt;img src=x onerror=alert(1)&gt;" : "x&quot; onmouseover=&quot;alert(1)&#39;"))
          << c.html;
    }
  }
  // Covers all five characters the renderer escapes: &, <, >, double quote and single quote.
  EXPECT_EQ(host::web::escape_html("a & b < c > d \" e ' f"), "a &amp; b &lt; c &gt; d &quot; e &#39; f");
  // Text read from a table in the old 8-bit encoding still reaches the page as UTF-8.
  EXPECT_EQ(host::web::escape_html("caf\xE9 <"), "café &lt;");
}

TEST(RendererTest, HiddenControlsAreLeftOutAndForbiddenOnesDisabledAlsoThroughTheirBox) {
  struct Case {
    const char* what;
    std::function<void(ScreenModel&)> setup;
    const char* control;
    // Absent means no start tag carries the control's data-control. Disabled and Open both need
    // the tag to exist.
    enum { Absent, Disabled, Open } expected;
  } cases[] = {
      {"untouched field", [](ScreenModel&) {}, "V_OBJET", Case::Open},
      {"hidden field", [](ScreenModel& m) { m.control("V_OBJET").visible = false; }, "V_OBJET", Case::Absent},
      {"forbidden field", [](ScreenModel& m) { m.control("V_OBJET").allowed = false; }, "V_OBJET", Case::Disabled},
      {"forbidden button", [](ScreenModel& m) { m.control("VALIDER").allowed = false; }, "VALIDER", Case::Disabled},
      {"hidden button", [](ScreenModel& m) { m.control("VALIDER").visible = false; }, "VALIDER", Case::Absent},
      {"hidden section", [](ScreenModel& m) { m.control("G_PARENV").visible = false; }, "V_DESTINATAIRE", Case::Absent},
      {"forbidden section: its field", [](ScreenModel& m) { m.control("G_PARENV").allowed = false; }, "V_MESSAGE",
       Case::Disabled},
      {"forbidden section: its checkbox", [](ScreenModel& m) { m.control("G_PARENV").allowed = false; }, "VACCUSE",
       Case::Disabled},
      {"forbidden section: its radio", [](ScreenModel& m) { m.control("G_PARENV").allowed = false; }, "VVIA",
       Case::Disabled},
      {"forbidden row: its buttons", [](ScreenModel& m) { m.control("G_CLIENT").allowed = false; }, "CLIENT2",
       Case::Disabled},
      {"hidden row: its buttons", [](ScreenModel& m) { m.control("G_CLIENT").visible = false; }, "CLIENT1", Case::Absent},
      {"allowed again", [](ScreenModel& m) { m.control("G_CLIENT").allowed = true; }, "CLIENT1", Case::Open},
      {"hidden then shown", [](ScreenModel& m) { m.control("VALIDER").visible = true; }, "VALIDER", Case::Open},
      {"forbidden list", [](ScreenModel& m) { m.control("LST").allowed = false; }, "LST", Case::Disabled},
  };
  const ScreenDefinition d = sample_screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case keeps setups from leaking into one another.
    ScreenModel m;
    m.screen = "ESSAI";
    c.setup(m);
    const std::string html = render_screen(&d, m, values({}));
    const std::string tag = tag_with(html, "data-control=\"" + std::string(c.control) + "\"");
    switch (c.expected) {
      case Case::Absent: EXPECT_EQ(tag, "") << html; break;
      case Case::Disabled:
        ASSERT_NE(tag, "") << html;
        // Either attribute counts, so the check holds for every element kind without naming which
        // form it gets.
        EXPECT_TRUE(has(tag, " disabled") || has(tag, " data-disabled")) << tag;
        break;
      case Case::Open:
        ASSERT_NE(tag, "") << html;
        // Looks for the bare word so that neither disabled attribute form slips through.
        EXPECT_FALSE(has(tag, "disabled")) << tag;
        break;
    }
  }
}

TEST(RendererTest, ValuesAndLabelsShowAsTheModelSays) {
  ScreenDefinition d = sample_screen();
  d.controls.push_back(make(ControlDefinition::Button, "LIBEL1"));
  ControlDefinition secret = make(ControlDefinition::Field, "V_MDP", "Mot de passe");
  secret.secret = true;
  d.controls.push_back(secret);
  ScreenModel m;
  m.screen = "ESSAI";
  // The definition gives LIBEL1 no label, so the button text can only come from the model.
  m.control("LIBEL1").label = "Nom du client [NOM]";
  m.control("V_OBJET").label = "Objet du message";
  auto v = values({{"V_DESTINATAIRE", "a@exemple.fr;b@exemple.fr"},
                   {"V_MESSAGE", "\nBonjour,\r\nVoici la facture."},
                   {"VACCUSE", "1"},
                   {"VVIA", "2"},
                   {"V_MDP", "secret-du-compte"}});
  const std::string html = render_screen(&d, m, v);
  struct Case {
    const char* what;
    std::string part;
    bool present;
  } cases[] = {
      {"form root", "<form class=\"screen\" data-screen=\"ESSAI\"><h2>Envoyer le document par e-mail</h2>", true},
      {"model label over an empty definition label", ">Nom du client [NOM]</button>", true},
      {"model label over the definition's", "<label for=\"c-V_OBJET\">Objet du message</label>", true},
      {"definition label when the model has none", "<label for=\"c-V_DESTINATAIRE\">À</label>", true},
      {"field value", "value=\"a@exemple.fr;b@exemple.fr\"", true},
      {"leading line break of a memo survives the parser", "data-crlf>\n\nBonjour,\r\nVoici la facture.</textarea>", true},
      {"memo rows", "rows=\"8\"", true},
      {"checkbox checked", "type=\"checkbox\" id=\"c-VACCUSE\" data-control=\"VACCUSE\" checked", true},
      {"radio option chosen", "value=\"2\" data-control=\"VVIA\" data-on-change=\"VVIA\" checked", true},
      {"radio other option", "value=\"1\" data-control=\"VVIA\" data-on-change=\"VVIA\">", true},
      {"button branch", "<button type=\"button\" data-control=\"VALIDER\" data-branch=\"VALIDER\">Envoyer</button>", true},
      {"secret as a password field", "type=\"password\" id=\"c-V_MDP\"", true},
      {"secret value never sent", "secret-du-compte", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has(html, c.part), c.present) << c.what << "\n" << html;
}

TEST(RendererTest, TabPagesShowAsTheirNavigationSays) {
  // Builds a three-page tab group with one field per page under the given navigation mode.
  auto screen = [](const char* navigation) {
    ScreenDefinition d;
    d.name = "ASSISTANT";
    d.title = "Assistant";
    ControlDefinition tabs = make(ControlDefinition::Tabs, "GRP_ONGLET", "",
                                  {make(ControlDefinition::Page, "P1", "Champ", {make(ControlDefinition::Field, "V_UN", "Un")}),
                                   make(ControlDefinition::Page, "P2", "Libellé", {make(ControlDefinition::Field, "V_DEUX", "Deux")}),
                                   make(ControlDefinition::Page, "P3", "Code", {make(ControlDefinition::Field, "V_TROIS", "Trois")})});
    tabs.navigation = navigation;
    d.controls = {tabs};
    return d;
  };
  struct Case {
    const char* navigation;
    const char* page;
    const char* hidden_page;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
    const char* current;
  } cases[] = {
      {"program", "", "", {"V_UN"}, {"V_DEUX", "V_TROIS"}, "P1"},
      {"program", "P2", "", {"V_DEUX"}, {"V_UN", "V_TROIS"}, "P2"},
      {"program", "P3", "", {"V_TROIS"}, {"V_UN", "V_DEUX"}, "P3"},
      {"program", "P1", "P1", {"V_DEUX"}, {"V_UN", "V_TROIS"}, "P2"},  // a hidden page never shows
      {"user", "", "", {"V_UN", "V_DEUX", "V_TROIS"}, {}, "P1"},
      {"user", "P3", "", {"V_UN", "V_DEUX", "V_TROIS"}, {}, "P3"},
      {"user", "", "P2", {"V_UN", "V_TROIS"}, {"V_DEUX"}, "P1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.navigation) + " page " + c.page);
    ScreenDefinition d = screen(c.navigation);
    ScreenModel m;
    m.screen = "ASSISTANT";
    m.page = c.page;
    // An empty hidden_page means no page is hidden in that case.
    if (*c.hidden_page) m.control(c.hidden_page).visible = false;
    const std::string html = render_screen(&d, m, values({}));
    for (const char* name : c.shown) EXPECT_TRUE(has(html, "data-control=\"" + std::string(name) + "\"")) << html;
    for (const char* name : c.absent) EXPECT_FALSE(has(html, "data-control=\"" + std::string(name) + "\"")) << html;
    EXPECT_TRUE(has(html, "data-page=\"" + std::string(c.current) + "\" class=\"page current\"")) << html;
    // The current page must be marked twice: on its page container and on its tab header.
    EXPECT_TRUE(has(tag_with(html, "data-tab=\"" + std::string(c.current) + "\""), "class=\"current\"")) << html;
    EXPECT_TRUE(has(html, "data-navigation=\"" + std::string(c.navigation) + "\"")) << html;
  }
}

TEST(RendererTest, ContextMenuOffersTheVisibleLinesNextToItsControl) {
  ScreenDefinition d;
  d.name = "GESTION";
  d.title = "Modèle";
  d.controls = {make(ControlDefinition::Field, "OBJET_EMAIL", "Objet"), make(ControlDefinition::Memo, "V_MESSMAIL", "Message"),
                make(ControlDefinition::Button, "VALIDER", "Valider")};
  // Each entry lists, in order, its name, label, branch and a control-name prefix. An entry with a
  // prefix yields one button per visible prefixed control, and an entry without one yields a
  // single button.
  d.menus["VARPRED.CTX"] = {{"INSERE_VAR_PRED", "Insérer", "VAR_PRED", "LIBEL"},
                            {"SUPP_VAR_PRED", "Supprimer", "SUP_VAR_PRED", "LIBEL"},
                            {"AJOUT_VAR_PRED", "Ajouter une variable", "AJOUT_VAR_PRED", ""}};
  auto base = [] {
    ScreenModel m;
    m.screen = "GESTION";
    m.open_menu = "VARPRED.CTX";
    m.menu_control = "V_MESSMAIL";
    // Hides LIBEL1 to LIBEL10, then shows only 1 and 3. So the menu should list indices 1 and 3
    // and nothing else.
    for (int i = 1; i <= 10; ++i) m.control("LIBEL" + std::to_string(i)).visible = false;
    m.control("LIBEL1").visible = true;
    m.control("LIBEL1").label = "Nom du client [NOM]";
    m.control("LIBEL3").visible = true;
    m.control("LIBEL3").label = "Ville [VILLE]";
    return m;
  };
  struct Case {
    const char* what;
    std::function<void(ScreenModel&)> setup;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"every visible line, labelled, pressing its index",
       [](ScreenModel&) {},
       {"<button type=\"button\" data-branch=\"VAR_PRED(1)\" data-menu-entry=\"INSERE_VAR_PRED\">Nom du client [NOM]</button>",
        "<button type=\"button\" data-branch=\"VAR_PRED(3)\" data-menu-entry=\"INSERE_VAR_PRED\">Ville [VILLE]</button>",
        "data-branch=\"SUP_VAR_PRED(3)\"", "data-branch=\"AJOUT_VAR_PRED\" data-menu-entry=\"AJOUT_VAR_PRED\">Ajouter une variable<",
        "<div class=\"context-menu\" data-menu=\"VARPRED.CTX\""},
       {"VAR_PRED(2)", "VAR_PRED(4)", "VAR_PRED(10)"}},
      {"an entry the program hides",
       [](ScreenModel& m) { m.control("INSERE_VAR_PRED").visible = false; },
       {"data-branch=\"SUP_VAR_PRED(1)\""},
       {"VAR_PRED(1)\" data-menu-entry=\"INSERE_VAR_PRED\""}},
      {"an entry the program forbids",
       [](ScreenModel& m) { m.control("SUPP_VAR_PRED").allowed = false; },
       {"data-branch=\"SUP_VAR_PRED(1)\" data-menu-entry=\"SUPP_VAR_PRED\" disabled"},
       {}},
      {"no menu open", [](ScreenModel& m) { m.open_menu.clear(); }, {}, {"context-menu", "VAR_PRED("}},
      {"a menu the screen does not define", [](ScreenModel& m) { m.open_menu = "AUTRE.CTX"; }, {}, {"context-menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel m = base();
    c.setup(m);
    const std::string html = render_screen(&d, m, values({}));
    for (const std::string& p : c.present) EXPECT_TRUE(has(html, p)) << p << "\n" << html;
    for (const std::string& p : c.absent) EXPECT_FALSE(has(html, p)) << p << "\n" << html;
    // The order checks run only when a menu was drawn. Otherwise find returns npos and the
    // comparisons would be meaningless.
    if (has(html, "context-menu")) {
      // Drawn beside its control: after the message, before the next control.
      EXPECT_LT(html.find("data-control=\"V_MESSMAIL\""), html.find("context-menu"));
      EXPECT_LT(html.find("context-menu"), html.find("data-control=\"VALIDER\""));
    }
  }
}

TEST(RendererTest, ListShowsItsLinesWithTheCurrentOne) {
  const ScreenDefinition d = sample_screen();
  struct Case {
    std::vector<std::string> lines;
    int current;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {{"VNTEFAC — Facture", "VNTDEVIS — Devis <b>", "GENERAL — Général"},
       2,
       {"<table data-control=\"LST\" data-line-variable=\"LIGNE\" data-open-branch=\"MODIFIER\">",
        "<tr data-line=\"1\"><td>VNTEFAC — Facture</td></tr>",
        "<tr data-line=\"2\" class=\"current\" aria-selected=\"true\"><td>VNTDEVIS — Devis &lt;b&gt;</td></tr>",
        "<tr data-line=\"3\"><td>GENERAL"},
       {"data-line=\"4\"", "data-line=\"0\""}},
      {{"UN"}, 0, {"<tr data-line=\"1\"><td>UN</td></tr>"}, {"current"}},
      {{}, 0, {"Aucune ligne."}, {"data-line="}},
  };
  for (const Case& c : cases) {
    ScreenModel m;
    m.screen = "ESSAI";
    m.control("LST").lines = c.lines;
    m.control("LST").current_line = c.current;
    const std::string html = render_screen(&d, m, values({}));
    for (const std::string& p : c.present) EXPECT_TRUE(has(html, p)) << p << "\n" << html;
    for (const std::string& p : c.absent) EXPECT_FALSE(has(html, p)) << p << "\n" << html;
  }
}

TEST(RendererTest, MessagesBreakLinesAtTheHostsMarkButKeepAddressesWhole) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Le message est bien parti.@Fermer la fenêtre ?", "Le message est bien parti.<br>Fermer la fenêtre ?"},
      {"Adresse refusée : bad@exemple.fr.@Corrigez-la.", "Adresse refusée : bad@exemple.fr.<br>Corrigez-la."},
      {"Envoyé à martin@exemple.fr et durand@exemple.fr", "Envoyé à martin@exemple.fr et durand@exemple.fr"},
      {"jean.dupont+factures@exemple.fr", "jean.dupont+factures@exemple.fr"},
      {"Fin.@@Suite", "Fin.<br><br>Suite"},
      {"@Début", "<br>Début"},
      {"Ligne 1\r\nLigne 2\nLigne 3", "Ligne 1<br>Ligne 2<br>Ligne 3"},
      {"Fichier C:\\pdf\\facture.pdf introuvable", "Fichier C:/pdf/facture.pdf introuvable"},
      {"<b>gras</b>@x", "&lt;b&gt;gras&lt;/b&gt;<br>x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // render_message's paragraph may carry attributes, so only its closing '>' is matched.
    // render_question's must be a bare <p>.
    EXPECT_TRUE(has(host::web::render_message("Envoi", c.text, 0), std::string(">") + c.shown + "</p>"))
        << host::web::render_message("Envoi", c.text, 0);
    EXPECT_TRUE(has(host::web::render_question("Envoi", c.text, {{"1", "Oui", false}}), std::string("<p>") + c.shown + "</p>"));
  }
}

TEST(RendererTest, ModalBoxesFollowThePagesContract) {
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"message", host::web::render_message("Envoi", "Fait.", 0),
       {"<div class=\"modal\" data-modal=\"message\"", "<h3>Envoi</h3>", "<button type=\"button\" data-choice=\"\" class=\"default\">OK</button>"},
       {}},
      {"question with its marked default",
       host::web::render_question("Erreur", "Relancer ?", host::parse_choices({"1~Relancer", "$0~Abandonner", ""})),
       {"data-modal=\"question\"", "<button type=\"button\" data-choice=\"1\">Relancer</button>",
        "<button type=\"button\" data-choice=\"0\" class=\"default\">Abandonner</button>"},
       {}},
      {"question without a marked default: the first",
       host::web::render_question("Envoi", "Envoyer ?", host::parse_choices({"1~Oui", "0~Non", ""})),
       {"<button type=\"button\" data-choice=\"1\" class=\"default\">Oui</button>",
        "<button type=\"button\" data-choice=\"0\">Non</button>"},
       {}},
      {"choice list", host::web::render_choice_list("Contact", {"Martin", "Durand"}),
       {"data-modal=\"choose\"", "<button type=\"button\" data-pick=\"0\">Martin</button>",
        "<button type=\"button\" data-pick=\"1\">Durand</button>", "<button type=\"button\" data-cancel>Annuler</button>"},
       {}},
      {"upload with filters", host::web::render_file_upload("Joindre", {{"Documents PDF", "*.pdf;*.PDF"}, {"Textes", "*.txt"}}),
       {"data-modal=\"upload\"", "<form data-upload><input type=\"file\" name=\"file\" accept=\".pdf,.txt\">",
        "<button type=\"submit\" class=\"default\">Joindre</button>", "data-cancel>Annuler</button></div></form>"},
       {}},
      {"upload of any file", host::web::render_file_upload("Joindre", {{"Tous les fichiers", "*.*"}, {"PDF", "*.pdf"}}),
       {"<input type=\"file\" name=\"file\">"}, {"accept="}},
      {"text entry", host::web::render_text_entry("Nom du compte", "martin", false),
       {"data-modal=\"text\"", "<input data-answer type=\"text\" value=\"martin\"", "data-choice class=\"default\">OK</button>",
        "data-cancel>Annuler</button>"},
       {}},
      {"secret entry never carries the current text", host::web::render_text_entry("Mot de passe", "hunter2", true),
       {"<input data-answer type=\"password\" value=\"\""}, {"hunter2"}},
      {"save name", host::web::render_save_name("Enregistrer", "facture.pdf", {}),
       {"data-modal=\"save\"", "<input data-answer type=\"text\" value=\"facture.pdf\""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& p : c.present) EXPECT_TRUE(has(c.html, p)) << p << "\n" << c.html;
    for (const std::string& p : c.absent) EXPECT_FALSE(has(c.html, p)) << p << "\n" << c.html;
  }
}

TEST(RendererTest, ScreenWithoutDefinitionStillOffersItsValuesAndBranches) {
  ScreenModel m;
  m.screen = "INCONNU";
  // The definition is null. The screen name becomes the heading, and each model branch becomes a
  // button labelled with its own name.
  m.branches = {"VALIDER", "CLIENT(1,3)", "ABANDON_SAISIE"};
  m.control("V_DEST").shown = "client@exemple.fr";
  // redisplays=1 is set on each shown control so that it is drawn as an input.
  m.control("V_DEST").redisplays = 1;
  // Shown text with a line break is drawn as a textarea, not a one-line input.
  m.control("V_NOTE").shown = "ligne 1\nligne 2";
  m.control("V_NOTE").redisplays = 1;
  m.control("V_CACHE").shown = "invisible";
  m.control("V_CACHE").redisplays = 1;
  // Hidden controls are left out even though they hold text.
  m.control("V_CACHE").visible = false;
  m.control("ABANDON_SAISIE").visible = false;
  m.control("VALIDER").allowed = false;
  m.control("LST").lines = {"A", "B"};
  m.control("LST").current_line = 1;
  auto v = values({{"V_DEST", "client@exemple.fr"}, {"V_NOTE", "ligne 1\nligne 2"}, {"V_CACHE", "invisible"}});
  const std::string html = render_screen(nullptr, m, v);
  struct Case {
    std::string part;
    bool present;
  } cases[] = {
      {"<form class=\"screen\" data-screen=\"INCONNU\"><h2>INCONNU</h2>", true},
      {"data-control=\"V_DEST\" value=\"client@exemple.fr\"", true},
      {"<textarea id=\"c-V_NOTE\" data-control=\"V_NOTE\"", true},
      {"invisible", false},
      {"<button type=\"button\" data-control=\"VALIDER\" data-branch=\"VALIDER\" disabled>VALIDER</button>", true},
      {"data-branch=\"CLIENT(1)\"", true},
      {"data-branch=\"CLIENT(2)\"", true},
      {"data-branch=\"CLIENT(3)\"", true},
      {"CLIENT(1,3)", false},
      {"ABANDON_SAISIE", false},
      {"<tr data-line=\"1\" class=\"current\"", true},
      {"<tr data-line=\"2\"><td>B</td>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(has(html, c.part), c.present) << c.part << "\n" << html;
  // The page's script and style are built in.
  EXPECT_TRUE(has(std::string(host::web::page_script()), "/api/view"));
  EXPECT_TRUE(has(std::string(host::web::page_style()), "#screen-window"));
}

}  // namespace
