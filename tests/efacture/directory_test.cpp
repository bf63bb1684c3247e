// The directory before a submission, through ENVOYER_EFACTURE against the loopback platform:
// a buyer the directory does not know or cannot reach is not submitted (French message, PDF
// kept), SIRET and routing-code lines give the buyer's address, kept answers are reused while
// fresh, asked again when stale, and stand in for a directory that is down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/demo_pdf.h"
#include "efacture_fixture.h"
#include "submission_fixture.h"
#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/demo_data.h"
#include "host/components/efacture_directory.h"
#include "host/components/efacture_journal.h"
#include "host/components/install.h"
#include "tests/cli/cli_fixture.h"

namespace fs = std::filesystem;
using namespace efacture_test;

namespace {

// Both tests skip when this directory API description is absent, before any fixture work, so a
// missing file makes a skipped run instead of a failing one.
const std::string kOpenApi = std::string(VNT_SOURCE_DIR) + "/../shared/afnor/directory-service-1.3.0.yaml";
constexpr const char* kSiren = "732829320";
constexpr const char* kSiret = "73282932000074";

// Counts newline characters, so a last line without a trailing newline is not counted. Here it
// counts the directory calls the loopback platform logged, one per line.
int lines_of(const std::string& path) {
  const std::string text = slurp(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A loopback port that nothing listens on (bound, then closed).
int closed_port() {
  // sin_port is left at zero by the value-initialisation below, so bind lets the kernel choose any
  // free loopback port; getsockname then reads back which one it chose. Once the socket is closed,
  // a connection to that port is refused at once instead of waiting for a timeout.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(s);
  // The port comes back in network byte order, so it is converted before being returned as a plain
  // number.
  return ntohs(a.sin_port);
}

// Gives the local calendar date of now minus whole 86400-second days, as YYYY-MM-DD. For example,
// days_ago(0) is today and days_ago(10) is the date ten days back. The 16-byte buffer holds the 10
// characters plus the terminating NUL.
std::string days_ago(int days) {
  const std::time_t t = std::time(nullptr) - days * 86400;
  std::tm local{};
  localtime_r(&t, &local);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &local);
  return out;
}

class DirectoryTest : public SubmissionTest {
 protected:
  // Skips before SubmissionTest::SetUp runs, so no host or PDF is prepared when the description
  // file is missing.
  void SetUp() override {
    if (!fs::exists(kOpenApi)) GTEST_SKIP() << "Directory OpenAPI file missing: " << kOpenApi;
    SubmissionTest::SetUp();
  }

  // Rewrites the demo client's identifiers on every case. An empty siret or routing_code therefore
  // clears what an earlier case set, and each case starts from its own values.
  void set_client(const std::string& siret, const std::string& routing_code) {
    auto clients = host->data().table("GESCOM", "VNTCLI");
    auto client = *clients.read(host::demo::kClient);
    ASSERT_TRUE(client.set("SIREN", kSiren).ok());
    ASSERT_TRUE(client.set("TVA_INTRA", "FR44732829320").ok());  // the VAT number carries the SIREN
    ASSERT_TRUE(client.set("SIRET", siret).ok());
    ASSERT_TRUE(client.set("CODE_ROUTAGE", routing_code).ok());
    ASSERT_TRUE(clients.update(client).ok());
  }
};

// Each case runs against a fresh loopback platform with its own state directory. Its outcome is
// judged by the method's code and message, the flows the platform received, the number of
// directory calls the platform logged, and the answer kept afterwards.
TEST_F(DirectoryTest, BuyerIsLookedUpBeforeSubmittingAndItsAnswerKept) {
  const std::string client = "Le client « Société Générale des Bois » (SIREN 732829320)";
  const std::string by_mail = "Envoyez-lui cette facture par e-mail.";
  const std::string none_kept =
      " Aucune réponse récente n'est gardée pour le client « Société Générale des Bois » (SIREN 732829320) : la "
      "facture n'est pas envoyée, réessayez plus tard.";
  struct Case {
    std::string name;
    std::string siret, routing_code;  // of the client record
    std::string directory;            // directory.json, "" for the defaults
    int kept_days;                    // age of a kept answer (reachable, address "ANCIENNE"), -1 for none
    bool own_url_down;                // the directory set at its own URL, where nothing listens
    int code;
    std::string message;  // exact, "" when sent
    int calls;            // directory calls made
    std::string address;  // the kept answer's address afterwards
  };
  // A SIREN-level line with no SIRET whose status is Disabled. With only this line the buyer has
  // no active line; placed first in the SIRET cases, it shows that a disabled line is passed over.
  const std::string disabled_siren_line = R"({"status": "Disabled"})";
  // 120 lines of other facilities before the buyer's: its line comes on the second page.
  std::string many = R"({"companies": {"732829320": {"lines": [)";
  // The filler SIRETs run from 73282932000100 to 73282932000219, each 14 digits, and none equals
  // kSiret. The buyer's line therefore sits only after all 120 of them. In that case the call
  // count is 3 (the SIREN read plus two line-search pages), against 2 elsewhere.
  for (int i = 100; i < 220; ++i) many += R"({"siret": "73282932000)" + std::to_string(i) + R"("}, )";
  many += R"({"siret": "73282932000074", "routingIdentifier": "SERVICE-ACHATS"}]}}})";
  // The ages bound the freshness rules. An answer kept 1 day ago is reused with 0 calls, while one
  // kept 10 days ago is asked again (2 calls) and replaced by kSiren. With the directory down, the
  // 10-day answer still serves, but a 40-day answer fails with code 7. Codes: 0 sent, 8 buyer
  // unknown, unreachable or not searchable, 7 directory failure with no usable kept answer.
  // Addresses grow as SIREN, SIREN_SIRET or SIREN_SIRET_routing-code, depending on which client
  // fields are set.
  const Case cases[] = {
      {"known", "", "", "", -1, false, 0, "", 2, kSiren},
      {"fresh kept answer reused", "", "", "", 1, false, 0, "", 0, "ANCIENNE"},
      {"stale kept answer asked again", "", "", "", 10, false, 0, "", 2, kSiren},
      {"unknown", "", "", R"({"unknown": ["732829320"]})", -1, false, 8,
       client + " est inconnu de l'annuaire des factures électroniques : il ne peut pas recevoir de facture "
                "électronique par une plateforme. " + by_mail,
       1, ""},
      {"no active line", "", "", R"({"companies": {"732829320": {"lines": [)" + disabled_siren_line + "]}}}", -1, false, 8,
       client + " n'a aucune ligne active dans l'annuaire des factures électroniques : aucune plateforme ne reçoit "
                "ses factures. " + by_mail,
       2, kSiren},
      {"SIRET line", kSiret, "",
       R"({"companies": {"732829320": {"lines": [)" + disabled_siren_line + R"(, {"siret": "73282932000009"},
           {"siret": "73282932000074"}]}}})",
       -1, false, 0, "", 2, std::string(kSiren) + "_" + kSiret},
      {"routing code", kSiret, "SERVICE-ACHATS",
       R"({"companies": {"732829320": {"lines": [{"siret": "73282932000074", "status": "Disabled"},
           {"siret": "73282932000074", "routingIdentifier": "SERVICE-ACHATS"}]}}})",
       -1, false, 0, "", 2, std::string(kSiren) + "_" + kSiret + "_SERVICE-ACHATS"},
      {"line on a second page", kSiret, "SERVICE-ACHATS", many, -1, false, 0, "", 3,
       std::string(kSiren) + "_" + kSiret + "_SERVICE-ACHATS"},
      {"hostile routing code", kSiret, "achats';--", "", -1, false, 8,
       client + " ne peut pas être cherché dans l'annuaire : Code de routage invalide pour l'annuaire : « achats';-- » "
                "(lettres, chiffres, « - », « _ » ou « / »).",
       0, ""},
      {"directory down, no kept answer", "", "", R"({"down": true})", -1, false, 7,
       "Annuaire des factures électroniques : recherche du SIREN 732829320 refusée (HTTP 503 : RESOURCE_ERROR "
       "(Annuaire indisponible))." + none_kept,
       1, ""},
      {"directory down, kept answer used", "", "", R"({"down": true})", 10, false, 0, "", 1, "ANCIENNE"},
      {"directory down, kept answer too old", "", "", R"({"down": true})", 40, false, 7,
       "Annuaire des factures électroniques : recherche du SIREN 732829320 refusée (HTTP 503 : RESOURCE_ERROR "
       "(Annuaire indisponible))." + none_kept,
       1, "ANCIENNE"},
      {"own directory URL unreachable", "", "", "", -1, true, 7,
       "Annuaire des factures électroniques injoignable : Connexion à la plateforme de facturation impossible." +
           none_kept,
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case's index, so each case gets a new platform-N directory. Its
    // directory-calls.log and flows then start empty, and the counts checked below belong to that
    // case alone.
    const std::string state = dir.file("platform-" + std::to_string(&c - cases));
    fs::create_directories(state);
    // Without directory.json the platform answers with its defaults. As the "known" case shows,
    // these know the SIREN with a line that makes it reachable.
    if (!c.directory.empty()) std::ofstream(state + "/directory.json") << c.directory;
    PlatformServer platform(state);
    ASSERT_NE(platform.port(), 0);
    use_platform(*host, platform);
    host::EfactureSettings s = host::read_efacture_settings(*host);
    // With an empty URL the directory is reached through the platform settings just written: the
    // cases that leave it empty log their calls in this platform's state directory. Only the last
    // case points it at a refused port.
    s.directory_url = c.own_url_down ? "http://127.0.0.1:" + std::to_string(closed_port()) : "";
    ASSERT_TRUE(host::write_efacture_settings(*host, s).ok());
    set_client(c.siret, c.routing_code);
    // Kept answers are keyed by SIREN, SIRET and routing code joined with "|". The result is
    // ignored because usually no row exists; removing any row keeps an earlier case's answer from
    // being reused.
    auto kept_table = host->data().table("$$", "ANNUAIRE_EFACTURE");
    (void)kept_table.remove(std::string(kSiren) + "|" + c.siret + "|" + c.routing_code);
    if (c.kept_days >= 0) {
      vnt::efacture::DirectoryAnswer old;
      old.known = old.reachable = true;
      old.siren = kSiren, old.siret = c.siret, old.routing_code = c.routing_code;
      old.address = "ANCIENNE", old.line_status = "Enabled", old.platform = "WK";
      // The seeded answer gets a fixed 08:00:00 time on a date kept_days back, so that only its
      // age in days decides whether it is fresh, stale, or still usable while the directory is
      // down.
      ASSERT_TRUE(host::keep_directory_answer(*host, old, days_ago(c.kept_days), "08:00:00").ok());
    }
    auto journal = host->data().table("$$", "JOURNAL_EFACTURE");
    auto earlier = host::efacture_entries(*host, "");
    ASSERT_TRUE(earlier.ok());
    // The journal is emptied because an earlier case's accepted flow would make this submission
    // report the invoice as already held, and it would not be uploaded.
    for (const auto& e : *earlier) ASSERT_TRUE(journal.remove(e.ident).ok());

    Outcome o = submit();
    EXPECT_EQ(o.code, c.code) << o.message;
    if (c.code != 0) {
      EXPECT_EQ(o.message, c.message);
    }
    const auto flows = platform.flows();
    // A flow reaches the platform only when the method returns 0. Every refusal, including
    // directory outages, must leave the platform without a flow.
    EXPECT_EQ(flows.size(), c.code == 0 ? 1u : 0u) << "submitted only to a reachable buyer";
    if (c.code == 0 && flows.size() == 1) {
      // The buyer is addressed in the file as the directory (or the kept answer) names it.
      const XmlQuery xml(read_facturx(flows[0]["file"]).xml);
      const std::string buyer = "//ram:BuyerTradeParty/ram:URIUniversalCommunication/ram:URIID";
      EXPECT_EQ(xml.one(buyer), c.address);
      // The address is always written with scheme 0225, whichever of the three address forms the
      // case expects.
      EXPECT_EQ(xml.one(buyer + "/@schemeID"), "0225");
    }
    EXPECT_EQ(slurp(pdf_path()), pdf_bytes) << "the PDF is kept";
    // Calls are counted from the platform's log. The hostile routing code (0 calls) is refused
    // before any request. The unreachable own URL (0 calls) never reaches this platform.
    EXPECT_EQ(lines_of(state + "/directory-calls.log"), c.calls) << slurp(state + "/directory-calls.log");
    auto kept = host::kept_directory_answer(*host, {kSiren, c.siret, c.routing_code});
    ASSERT_TRUE(kept.ok());
    // A missing kept answer and a kept answer with an empty address both read as "", so the
    // unknown and failing cases expect "". The "no active line" case still keeps kSiren even
    // though nothing was sent.
    EXPECT_EQ(kept->has_value() ? (*kept)->answer.address : "", c.address);
    // Only a newly fetched answer is checked for today's date. "ANCIENNE" keeps its seeded, older
    // date, and "" means nothing to check.
    if (!c.address.empty() && c.address != "ANCIENNE") {
      EXPECT_EQ((*kept)->date, days_ago(0)) << "a new answer is dated";
    }
  }
}

class DirectoryCommandTest : public CliTest {};

// `efacture annuaire` prints what the directory says of a SIREN or of a client; its URL setting
// is checked like the platform's.
TEST_F(DirectoryCommandTest, AnnuairePrintsTheAnswerAndRefusesAnUnsafeUrl) {
  if (!fs::exists(kOpenApi)) GTEST_SKIP() << "Directory OpenAPI file missing: " << kOpenApi;
  fs::create_directories(file("platform"));
  // Only 111111118 is marked unknown. 732829320 gets the platform's default answer, which is known
  // and reachable.
  std::ofstream(file("platform/directory.json")) << R"({"unknown": ["111111118"]})";
  PlatformServer platform(file("platform"));
  ASSERT_NE(platform.port(), 0);
  ASSERT_EQ(vntemail("init --demo"), 0);
  // The secret file is made readable by its owner only before the settings name it.
  std::ofstream(file("secret")) << kSecret << "\n";
  ::chmod(file("secret").c_str(), 0600);
  ASSERT_EQ(vntemail("settings --efacture-url " + platform.base_url() + " --efacture-token-url " + platform.token_url() +
                     " --efacture-client-id " + kClientId + " --efacture-secret-file '" + file("secret") + "'"),
            0);
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  };
  // The spaced SIREN '732 829 320' is answered as 732829320. "INCONNU" is not nine digits and is
  // looked up as a client code, which fails with status 1. The plain-HTTP directory URL to another
  // machine is refused with status 2, and the existing settings are kept.
  const Case cases[] = {
      {"efacture annuaire '732 829 320'", 0,
       "Annuaire des factures électroniques, SIREN 732829320 :\n  Connu      : oui\n  Joignable  : oui, par une "
       "plateforme\n  Ligne      : Enabled\n  Adresse    : 732829320 (schéma 0225)\n  Plateforme : WK (plateforme "
       "agréée)\n",
       ""},
      {"efacture annuaire 111111118", 0,
       "Annuaire des factures électroniques, SIREN 111111118 :\n  Connu      : non\n  Joignable  : non : envoyez-lui "
       "ses factures par e-mail\n",
       ""},
      {"efacture annuaire INCONNU", 1, "", "Erreur : Le client « INCONNU » n'existe pas.\n"},
      {"settings --efacture-annuaire-url http://annuaire.exemple.fr", 2, "",
       "Erreur : Annuaire des factures électroniques : Adresse de l'API refusée : « http://annuaire.exemple.fr » "
       "n'est pas chiffrée (https:// exigé, sauf vers cette machine).\nRéglages de la plateforme inchangés.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail(c.args, &out, &err), c.status) << err;
    // For the refused setting only stderr is compared; whatever was printed on stdout is not
    // checked.
    if (c.status != 2) {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(err, c.err);
  }
  // The known SIREN costs a read plus a line search (2 calls) and the unknown one only its read (1
  // call). The unknown client and the refused URL make no call, for 3 in all.
  EXPECT_EQ(lines_of(file("platform/directory-calls.log")), 3) << "SIREN read, line search, unknown SIREN read";
}

}  // namespace
