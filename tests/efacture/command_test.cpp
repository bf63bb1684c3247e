// The command line of e-invoicing, with the real `vntemail` binary: the platform's settings
// (the secret never shown, unsafe values refused), `efacture status` updating the journal and
// recording the lifecycle, `efacture encaissee`, and an interrupted submission leaving no copy
// of the invoice behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "efacture_fixture.h"
#include "tests/cli/cli_fixture.h"

using namespace efacture_test;

namespace {

// Runs the real binary through the CLI fixture; demo_on prepares a demo data folder whose platform
// settings point at a local test platform.
class EfactureCommandTest : public CliTest {
 protected:
  // A demo data folder whose platform settings point at `platform`; false (with the command's
  // error added to the test's output) when they were refused.
  ::testing::AssertionResult demo_on(const PlatformServer& platform, const std::string& extra = "") {
    // Each step stops at its first failure, and the assertion message names the step or carries
    // the settings command's standard error.
    if (vntemail("init --demo") != 0) return ::testing::AssertionFailure() << "init --demo";
    // The secret file is made owner-only first, because the settings command refuses a file that
    // others can read.
    write(file("secret"), kSecret + "\n");
    ::chmod(file("secret").c_str(), 0600);
    std::string out, err;
    // The caller's extra options, such as " --efacture-wait 1", bring their own leading space and
    // go before the secret file option.
    if (vntemail("settings --efacture-url " + platform.base_url() + " --efacture-token-url " + platform.token_url() +
                     " --efacture-client-id " + kClientId + extra + " --efacture-secret-file '" + file("secret") + "'",
                 &out, &err) != 0)
      return ::testing::AssertionFailure() << err;
    return ::testing::AssertionSuccess();
  }
};

// Every refused case must exit with status 2 and end its error with the line saying the platform
// settings are unchanged.
TEST_F(EfactureCommandTest, PlatformSettingsKeepTheSecretAndRefuseUnsafeValues) {
  ASSERT_EQ(vntemail("init"), 0);
  // Mode 0644 lets other users read this file, which is the case the refusal list expects to be
  // turned down.
  write(file("secret"), kSecret + "\n");
  ::chmod(file("secret").c_str(), 0644);
  // The owner-only copy is accepted as a secret, and as a CA file it stands for a file holding no
  // PEM certificate.
  write(file("secret600"), kSecret + "\n");
  ::chmod(file("secret600").c_str(), 0600);
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const Case refused[] = {
      {"--efacture-url http://plateforme.exemple.fr/api", 2,
       "Erreur : Adresse de l'API refusée : « http://plateforme.exemple.fr/api » n'est pas chiffrée (https:// exigé, "
       "sauf vers cette machine).\nRéglages de la plateforme inchangés.\n"},
      {"--efacture-url ftp://plateforme.exemple.fr", 2,
       "Erreur : Adresse de l'API invalide : « ftp://plateforme.exemple.fr » (http:// ou https:// attendu).\n"
       "Réglages de la plateforme inchangés.\n"},
      {"--efacture-secret-file '" + file("secret") + "'", 2,
       "Erreur : Le fichier du secret « " + file("secret") +
           " » est lisible par d'autres utilisateurs : protégez-le (chmod 600) puis recommencez.\nRéglages de la "
           "plateforme inchangés.\n"},
      {"--efacture-secret-file '" + file("absent") + "'", 2,
       "Erreur : Fichier du secret introuvable : « " + file("absent") + " ».\nRéglages de la plateforme inchangés.\n"},
      {"--efacture-wait 2x", 2,
       "Erreur : Délai invalide pour la plateforme de facturation (un nombre de secondes attendu).\nRéglages de la "
       "plateforme inchangés.\n"},
      {"--efacture-ca-file '" + file("secret600") + "'", 2,
       "Erreur : Le fichier « " + file("secret600") +
           " » est illisible ou ne contient aucun certificat (format PEM attendu).\nRéglages de la plateforme "
           "inchangés.\n"},
  };
  for (const Case& c : refused) {
    std::string out, err;
    EXPECT_EQ(vntemail("settings " + c.args, &out, &err), c.status) << c.args;
    EXPECT_EQ(err, c.err) << c.args;
  }
  std::string out, err;
  // After all the refusals the API address is still shown as unset, so nothing was stored by them.
  EXPECT_EQ(vntemail("settings", &out, &err), 0);
  EXPECT_NE(out.find("  API           : —\n"), std::string::npos) << out;

  // This accepted configuration is confirmed in the output, where the secret appears only as
  // recorded, never by its value.
  ASSERT_EQ(vntemail("settings --efacture-url https://plateforme.exemple.fr/api --efacture-token-url "
                     "https://plateforme.exemple.fr/token --efacture-client-id vntemail --efacture-secret-file '" +
                         file("secret600") + "'",
                     &out, &err),
            0)
      << err;
  EXPECT_NE(out.find("Réglages de la plateforme de facturation enregistrés.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  API           : https://plateforme.exemple.fr/api\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Secret        : enregistré\n"), std::string::npos) << out;
  // Plain, verbose and JSON runs are checked on both streams; their exit status is ignored, since
  // only the secret's absence matters.
  for (const std::string args : {"settings", "--verbose settings", "--json call VNTEFAC INTERFACE ENVOYER_EFACTURE 42"}) {
    vntemail(args, &out, &err);
    EXPECT_EQ(out.find(kSecret), std::string::npos) << args;
    EXPECT_EQ(err.find(kSecret), std::string::npos) << args;
  }
  // Kept in the private secrets folder only: never in the tables nor the log.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data())) {
    if (!entry.is_regular_file()) continue;
    const bool secrets = entry.path().parent_path().filename() == "secrets";
    EXPECT_EQ(read(entry.path().string()).find(kSecret) != std::string::npos, secrets) << entry.path();
    if (secrets) {
      EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
}

// The invoice's life after submission: the platform's status messages are read by `efacture
// status` once each, shown with what to do next, the seller declares it cashed, and the
// acknowledgement itself is refreshed.
TEST_F(EfactureCommandTest, StatusRecordsTheLifecycleOnceAndEncaisseeIsDeclaredOnce) {
  // The platform server keeps its state in its own folder; a port of 0 means it did not start.
  std::filesystem::create_directories(file("platform"));
  PlatformServer platform(file("platform"), "pending");
  ASSERT_NE(platform.port(), 0);
  // The wait option reaches the settings command through demo_on's extra argument.
  ASSERT_TRUE(demo_on(platform, " --efacture-wait 1"));
  std::string out, err;
  // Before any submission, status reports none, and encaissee exits 1 because the invoice was
  // never accepted.
  EXPECT_EQ(vntemail("efacture status", &out, &err), 0);
  EXPECT_EQ(out, "Aucune facture déposée sur la plateforme de facturation.\n");
  EXPECT_EQ(vntemail("efacture encaissee 42", &out, &err), 1);
  EXPECT_EQ(err, "Erreur : La facture F2026-0042 n'a pas été acceptée par la plateforme de facturation : elle ne peut "
                 "pas être déclarée encaissée.\n");

  // Submitted as the component is called by other modules; the acknowledgement stays Pending.
  const std::string call = "call VNTEFAC INTERFACE ENVOYER_EFACTURE 42 '" + data() +
                           "/demo' 'Facture F2026-0042.pdf' compta@sgbois.fr dec:0 '' int:0 int:0";
  ASSERT_EQ(vntemail(call, &out, &err), 0) << out << err;
  EXPECT_NE(out.find("[4] 1"), std::string::npos) << out;
  // Exactly one flow must reach the platform for the single call.
  ASSERT_EQ(platform.flows().size(), 1u);

  // The platform is told to publish two lifecycle statuses for this tracking id: 200, then 213
  // with a reason code and text.
  platform.control("lifecycle", {{"trackingId", "F2026-0042"},
                                 {"statuses", {{{"code", 200}}, {{"code", 213}, {"reasonCode", "REJ_SEMAN"},
                                                                 {"reason", "BR-FR-05 : mentions absentes"}}}}});
  // Running status twice checks that the second run neither loses nor repeats a status; a repeated
  // status line would raise the fixed count of 7 newlines.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(vntemail("efacture status 42", &out, &err), 0) << err;
    for (const std::string& part :
         {std::string("F2026-0042       FLOW-000001          Pending    \n"), std::string("Statuts de la facture F2026-0042 :\n"),
          std::string(" 200 Déposée                  Plateforme de test\n"),
          std::string(" 213 Rejetée                  Plateforme de test — REJ_SEMAN : BR-FR-05 : mentions absentes\n"),
          std::string("  À faire : Corrigez ce que dit le motif et émettez une nouvelle facture : la facture rejetée est "
                      "réputée non émise.\n")})
      EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << "each status once\n" << out;
  }
  // The journal shows the same history and what to do.
  EXPECT_EQ(vntemail("journal --efacture", &out, &err), 0) << err;
  for (const std::string& part : {std::string(" Pending   F2026-0042 flux FLOW-000001\n"), std::string(" 200 Déposée — Plateforme de test\n"),
                                  std::string(" 213 Rejetée — Plateforme de test (REJ_SEMAN : BR-FR-05 : mentions absentes)\n"),
                                  std::string("    statut actuel : Rejetée\n    à faire : Corrigez ce que dit le motif")})
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  // In both JSON forms the second status, at index 1, is the rejection, carrying the reason code
  // and the numeric code 213.
  EXPECT_EQ(vntemail("journal --efacture --json", &out, &err), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)[0]["statuts"][1]["motif_code"], "REJ_SEMAN");
  EXPECT_EQ(vntemail("efacture status 42 --json", &out, &err), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)[0]["statuts"][1]["code"], 213);
  // Each lifecycle message was downloaded once, the second look asked only for newer ones.
  const std::string asked = platform.requests();
  std::size_t downloads = 0;
  for (auto at = asked.find("?docType=Original"); at != std::string::npos; at = asked.find("?docType=Original", at + 1))
    ++downloads;
  EXPECT_EQ(downloads, 2u) << asked;

  // Declared cashed: a CDAR flow of its own, once.
  EXPECT_EQ(vntemail("efacture encaissee 42 --date 2026-13-01", &out, &err), 1);
  EXPECT_EQ(err, "Erreur : Date d'encaissement invalide : « 2026-13-01 » (AAAA-MM-JJ attendu).\n");
  EXPECT_EQ(vntemail("efacture encaissee 42 --date 2026-12-20", &out, &err), 0) << err;
  EXPECT_EQ(out, "Facture F2026-0042 déclarée encaissée le 2026-12-20 (1530.60 €, flux FLOW-000004).\n");
  EXPECT_EQ(vntemail("efacture encaissee 42", &out, &err), 1);
  EXPECT_EQ(err, "Erreur : La facture F2026-0042 est déjà déclarée encaissée (le 2026-12-20).\n");
  auto flows = platform.flows();
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[1]["flowInfo"]["flowSyntax"], "CDAR");
  EXPECT_EQ(flows[1]["contentType"], "application/xml");
  EXPECT_EQ(platform.problems(), "");

  // The platform now reports Error on the first flow's acknowledgement; status must show the
  // change from Pending with its reason, and the 212 cashed status.
  platform.set_acknowledgement("FLOW-000001", "Error", "Doublon chez le destinataire");
  EXPECT_EQ(vntemail("efacture status 42", &out, &err), 0) << err;
  EXPECT_NE(out.find("F2026-0042       FLOW-000001          Pending → Error OtherTechnicalError facture : Doublon chez "
                     "le destinataire\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 212 Encaissée                Menuiserie"), std::string::npos) << out;

  // The rejected invoice may be submitted again, once more accepted.
  EXPECT_EQ(vntemail(call, &out, &err), 0) << out << err;
  EXPECT_EQ(platform.flows().size(), 3u);
  // An unknown invoice number exits 1 and writes its message to standard output.
  EXPECT_EQ(vntemail("efacture status 999", &out, &err), 1);
  EXPECT_EQ(out, "Aucun dépôt de la facture « 999 » sur la plateforme de facturation.\n");
}

TEST_F(EfactureCommandTest, AnInterruptedSubmissionLeavesNoInvoiceCopyInTheTemporaryFolder) {
  std::filesystem::create_directories(file("platform"));
  PlatformServer platform(file("platform"), "late");
  ASSERT_NE(platform.port(), 0);
  ASSERT_TRUE(demo_on(platform));
  // Counts the upload requests in the platform's request log.
  auto uploads = [&] {
    const std::string r = platform.requests();
    std::size_t n = 0;
    for (std::size_t at = r.find("POST /v1/flows\n"); at != std::string::npos; at = r.find("POST /v1/flows\n", at + 1)) ++n;
    return n;
  };
  std::string out, err;
  const std::string pdf = data() + "/demo/Facture F2026-0042.pdf";
  // Counts the entries of the temporary folder whose name starts with "vntemail-efacture-"; rfind
  // from position 0 is a prefix test.
  auto work_folders = [](const std::string& tmp) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp))
      n += e.path().filename().string().rfind("vntemail-efacture-", 0) == 0;
    return n;
  };
  // One run per signal, each with its own TMPDIR folder, so that a folder left by one run cannot
  // be counted by the other.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string tmp = file("tmp-" + std::to_string(signal));
    std::filesystem::create_directories(tmp);
    platform.reset();  // the late answer's flow is forgotten: each run uploads
    // The baseline lets the wait below detect only this run's upload.
    const std::size_t asked = uploads();
    // The child points TMPDIR at the run's folder, sends its standard streams to /dev/null and
    // becomes the binary; _exit(127) is reached only if execl fails, and it leaves the test
    // framework's state in the parent untouched.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
      ::execl(VNTEMAIL_BINARY, VNTEMAIL_BINARY, "--data", data().c_str(), "--user", "marie", "efacture", "VNTEFAC",
              "42", pdf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The invoice is converted in its folder, then uploaded, and the platform is slow to answer.
    for (int i = 0; i < 600 && uploads() == asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(uploads(), asked);
    EXPECT_EQ(work_folders(tmp), 1);
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must end by that very signal, not by a normal exit; its work folder must be gone
    // afterwards while the source PDF stays in place.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(work_folders(tmp), 0);
    EXPECT_TRUE(std::filesystem::exists(pdf));
  }
}

}  // namespace
