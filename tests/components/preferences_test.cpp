#include "component_fixture.h"
#include "host/components/demo_data.h"
#include "host/runtime/data.h"

TEST_F(ComponentTest, PreferencesRoundTripPerUserAndRefuseBadInputWithoutLosingTheValue) {
  auto read = [&](const std::string& name) {
    Chaine empty, n(name), result("stale");
    EvtParamRef evt{&empty, &n, &result};
    EXPECT_EQ(call("VNTUTIL", "LIT_PREF", &evt), 0);
    return result.texte();
  };
  auto write = [&](const std::string& name, const std::string& value) {
    Chaine empty, n(name), v(value);
    EvtParamRef evt{&empty, &n, &v};
    return call("VNTUTIL", "ECRIT_PREF", &evt);
  };
  // Not set yet: empty result and success.
  EXPECT_EQ(read("HEB_FAC"), "");
  EXPECT_EQ(write("HEB_FAC", "1"), 0);
  EXPECT_EQ(stored("$$", "PREF", "marie|HEB_FAC").get("INF1"), "1");
  EXPECT_EQ(read("HEB_FAC"), "1");

  // Overwriting keeps one record; another user does not see marie's value.
  EXPECT_EQ(write("HEB_FAC", "0"), 0);
  EXPECT_EQ(*host->data().table("$$", "PREF").count(), 1);
  host->set_user("paul");
  EXPECT_EQ(read("HEB_FAC"), "");
  host->set_user("marie");
  EXPECT_EQ(read("HEB_FAC"), "0");

  // A value over the field's width is refused with a French message; the old value stays.
  const std::size_t logged_before = host->log_entries().size();
  EXPECT_NE(write("HEB_FAC", std::string(300, 'x')), 0);
  EXPECT_GT(host->log_entries().size(), logged_before);
  EXPECT_EQ(stored("$$", "PREF", "marie|HEB_FAC").get("INF1"), "0");
  // No name, or a name that would reach into another record's code.
  EXPECT_NE(write("", "1"), 0);
  EXPECT_NE(write("EMAIL|X", "1"), 0);
  EXPECT_TRUE(logged("Nom de préférence invalide"));
  EXPECT_EQ(*host->data().table("$$", "PREF").count(), 1);
}

TEST_F(ComponentTest, RightsFoundOrEmptied) {
  put("$$", "SYSDROIT", {{"CODE", "marie|GENERALITES|ACCES_WEB"}, {"DROITS", "VM"}});
  put("$$", "SYSDROIT", {{"CODE", "paul|GENERALITES|ACCES_WEB"}, {"DROITS", "X"}});
  Chaine domain("GENERALITES"), right("ACCES_WEB");
  EvtParamRef evt{&domain, &right};
  EXPECT_EQ(call("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES", &evt), 0);
  EXPECT_EQ(host->data().interface("I_SYSDROIT")->record.get("DROITS"), "VM");

  // Another right code: nothing read, and marie's previous rights are not left behind.
  Chaine other("ADMIN");
  EvtParamRef missing{&domain, &other};
  EXPECT_EQ(call("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES", &missing), 1);
  EXPECT_EQ(host->data().interface("I_SYSDROIT")->record.get("DROITS"), "");

  // A user without a record of his own does not read someone else's.
  host->set_user("jean");
  EvtParamRef nobody{&domain, &right};
  EXPECT_EQ(call("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES", &nobody), 1);
  EXPECT_EQ(host->data().interface("I_SYSDROIT")->record.get("DROITS"), "");
}

namespace {
// Every record of every table the demonstration writes, as text.
std::string dump(host::Host& h) {
  std::string out;
  for (auto [base, table] : {std::pair{"GESCOM", "VNTSTE"}, {"GESCOM", "VNTCLI"}, {"GESCOM", "VNTADR"},
                             {"GESCOM", "VNTCONTA"}, {"GESCOM", "VNTREPR"}, {"GESCOM", "VNTAPPOR"},
                             {"GESCOM", "VNTFOUR"}, {"GESCOM", "QPRCONTA"}, {"GESCOM", "VNTEFAC"},
                             {"GESCOM", "VNTECOM"}, {"$$", "SYSUTIL"}, {"$$", "SYSDROIT"}, {"$$", "PREF"}}) {
    auto cursor = h.data().table(base, table).select();
    for (auto more = cursor->first(); more.ok() && *more; more = cursor->next()) {
      out += table;
      for (const auto& v : cursor->record().values()) out += "|" + v;
      out += "\n";
    }
  }
  return out;
}
}  // namespace

TEST_F(ComponentTest, DemoDataIsCoherentAndIdempotent) {
  host::DemoOptions options;
  options.smtp_server = "127.0.0.1";
  options.smtp_port = 40025;
  host::seed_demo_data(*host, options);
  std::string first = dump(*host);
  host::seed_demo_data(*host, options);
  EXPECT_EQ(dump(*host), first);

  // The invoice leads to its client, whose addresses and contact carry e-mails.
  auto invoice = stored("GESCOM", "VNTEFAC", "42");
  EXPECT_EQ(invoice.get("NUMERO_DOC"), "F2026-0042");
  EXPECT_EQ(invoice.get("DATE_CREATION"), "2026-12-06");
  auto client = stored("GESCOM", "VNTCLI", invoice.get("VNTCLI_IDENT"));
  EXPECT_EQ(client.get("RSOC"), "Société Générale des Bois");
  for (const char* link : {"VNTADRL_IDENT", "VNTADRF_IDENT"})
    EXPECT_NE(stored("GESCOM", "VNTADR", client.get(link)).get("EMAIL").find('@'), std::string::npos);
  auto contact = stored("GESCOM", "VNTCONTA", client.get("VNTCONTA_IDENT"));
  EXPECT_NE(stored("GESCOM", "VNTADR", contact.get("VNTADR_IDENT")).get("EMAIL"), "");
  EXPECT_NE(stored("GESCOM", "VNTREPR", client.get("VNTREPR_IDENT")).get("NOM"), "");

  // Company through the generic read, as the send dialog does it.
  Evt* none = nullptr;
  EXPECT_EQ(call("VNTSTE", "LECTURE", none), 0);
  auto& company = host->data().interface("I_VNTSTE")->record;
  EXPECT_EQ(company.get("RSOC"), "Menuiserie Durand SARL");
  EXPECT_EQ(company.get("MAPIMODIF"), "");  // zero
  EXPECT_EQ(company.get("SAUVEPDF"), "1");

  auto settings = stored("$$", "PREF", "marie|EMAIL");
  EXPECT_EQ(settings.get("INF2"), "SMTP");
  EXPECT_EQ(settings.get("INF5"), "127.0.0.1");
  EXPECT_EQ(settings.get("INF6"), "40025");
  EXPECT_EQ(settings.get("INF10"), "none");
  EXPECT_EQ(settings.get("INF3"), "");
  EXPECT_EQ(stored("$$", "SYSDROIT", "marie|GENERALITES|ACCES_WEB").get("DROITS"), "V");
  stored("$$", "SYSUTIL", "marie");

  // A changed option is applied on the next run.
  options.smtp_port = 2526;
  EXPECT_FALSE(host::seed_demo_data(*host, options).settings_kept);
  EXPECT_EQ(stored("$$", "PREF", "marie|EMAIL").get("INF6"), "2526");
  // Unless the user's own settings are to be kept: then they stay, and the outcome says so.
  options.smtp_port = 2527;
  options.keep_user_settings = true;
  EXPECT_TRUE(host::seed_demo_data(*host, options).settings_kept);
  EXPECT_EQ(stored("$$", "PREF", "marie|EMAIL").get("INF6"), "2526");
  options.smtp_port = 2526;
  EXPECT_FALSE(host::seed_demo_data(*host, options).settings_kept) << "the same values are not 'kept'";
}
