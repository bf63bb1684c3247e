// What the command tells scripts and people: French parse errors, JSON answers alone on
// standard output, no question waiting without a terminal, transform's honest exit status,
// the user's settings kept by a second demo set-up.
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli_fixture.h"

namespace {

namespace fs = std::filesystem;

// Adds a runner whose standard input is a pipe that never delivers data, so a program reading
// input blocks instead of seeing end of file.
class CommandLineTest : public CliTest {
 protected:
  /// Runs the command with a standard input that stays open and never sends a byte, as a
  /// batch job's pipe does; its exit status, or -2 when it was still waiting after 20 s.
  int with_open_input(const std::vector<std::string>& args, std::string* err = nullptr) {
    int pipe_fds[2];
    // -3 for a failed pipe, kept apart from -2 (still waiting) and -1 (ended by a signal).
    if (pipe(pipe_fds) != 0) return -3;
    std::string err_path = file("err-open.txt");
    pid_t pid = fork();
    if (pid == 0) {
      // The child reads the pipe and drops its copy of the write end; the parent's copy keeps the
      // pipe open.
      dup2(pipe_fds[0], 0);
      close(pipe_fds[1]);
      int out_fd = open("/dev/null", O_WRONLY);
      int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      // Arguments go to execv directly, with no shell, so paths with spaces or quotes need no
      // quoting.
      std::vector<std::string> full = {VNTEMAIL_BINARY, "--data", data(), "--user", "marie"};
      full.insert(full.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : full) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails; _exit leaves the child without running the test process's
      // exit handlers.
      _exit(127);
    }
    // The parent keeps the write end open until the child is done, so the child never reads end of
    // file.
    close(pipe_fds[0]);
    int status = -2;
    // 200 polls of 100 ms give the 20 s limit.
    for (int i = 0; i < 200; ++i) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A child still running is killed and reaped, so no process outlives the test.
    if (status == -2) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(pipe_fds[1]);
    if (err) *err = read(err_path);
    return status;
  }
};

TEST_F(CommandLineTest, ParseErrorsAreFrenchWithASuggestionAndExitTwo) {
  // Each case gives the arguments, the expected exit status and a fragment that must appear in
  // standard error.
  struct Case {
    const char* args;
    int status;
    const char* in_err;
  } cases[] = {
      {"sned VNTEFAC 42 x.pdf", 2, "Erreur : commande inconnue : « sned ».\nVouliez-vous dire « send » ?\n"},
      {"templtes list", 2, "Vouliez-vous dire « templates » ?"},
      {"templates shwo VNTEFAC", 2, "Vouliez-vous dire « show » ?"},
      {"send VNTEFAC", 2, "Erreur : argument obligatoire manquant : ident.\n"},
      {"journal --nombre 3", 2, "Erreur : option inconnue : « --nombre »."},
      {"", 2, "Erreur : commande manquante (init, send, settings, templates, transform, journal, call, run, demo"},
      {"call VNTEMAIL INTERFACE ENVOI_MAIL a@b.fr '' '' x y int:abc", 2,
       "Erreur : Paramètre 6 « int:abc » : un entier est attendu après int:.\n"},
      {"call VNTEMAIL INTERFACE ENVOI_MAIL a@b.fr '' '' x y int:1x", 2, "un entier est attendu après int:."},
      {"run VNTEMAIL TRANSFORMER dec:1,5e", 2, "Erreur : Paramètre 1 « dec:1,5e » : un nombre décimal est attendu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail(c.args, &out, &err), c.status) << out << err;
    EXPECT_NE(err.find(c.in_err), std::string::npos) << err;
    // Guards against an uncaught C++ exception that ended the program; its exit status alone might
    // not show it.
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  }
  std::string out, err;
  ASSERT_EQ(vntemail("--version", &out, &err), 0);
  // rfind at position 0 checks that the output starts with "vntemail ".
  EXPECT_EQ(out.rfind("vntemail ", 0), 0u) << out;
  ASSERT_EQ(vntemail("--help", &out, &err), 0);
  EXPECT_NE(out.find("send"), std::string::npos);
}

TEST_F(CommandLineTest, JsonAnswersAreJsonAloneAndFailuresSayWhy) {
  ASSERT_EQ(vntemail("init"), 0);
  write(file("modele.html"), "<p>[#VNTEFAC.NUMERO_DOC#]</p>");
  // A code of -1 skips the code check; the status-versus-code check still applies.
  struct Case {
    std::string args;
    int code;              // "code" of the answer
    const char* message;   // part of "message" ("" = none)
  } cases[] = {
      {"call VNTEMAIL INTERFACE INIT_PAR_1001 --json", 0, ""},
      {"call VNTEMAIL INTERFACE RETOURNE_TEXTE_INTERPRETABLE VNTEFAC '[NUMERODOC]' '' --json", 0, ""},
      {"call VNTEMAIL INTERFACE RETOURNE_TEXTE_INTERPRETABLE INCONNU '[X]' '' --json", 1, ""},
      // A missing model asks for a file: without a terminal, cancelled, and said on stderr.
      {"run VNTEMAIL TRANSFORMER int:0 '" + file("absent.html") + "' '' GESCOM VNTEFAC '' --json", 1,
       "terminé avec le code 1"},
      {"call VNTEMAIL INTERFACE NEXISTE --json", 1, "Procédure inconnue : NEXISTE"},
      // A ready message without mail settings: the mail component's text.
      {"call VNTEMAIL INTERFACE ENVOI_MAIL a@b.fr '' '' x y int:0 int:0 int:3 '' int:0 int:2 --json", -1,
       "serveur SMTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    int status = vntemail(c.args, &out, &err);
    // Parsed without exceptions: any extra text around the JSON yields a discarded value and fails
    // the case.
    auto answer = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << "not JSON alone: " << out;
    ASSERT_TRUE(answer.contains("code")) << out;
    if (c.code >= 0) {
      EXPECT_EQ(answer["code"], c.code) << out;
    }
    // The exit status is 0 exactly when the JSON code is 0.
    EXPECT_EQ(status == 0, answer["code"] == 0) << out;
    if (*c.message) {
      ASSERT_TRUE(answer.contains("message")) << out;
      EXPECT_NE(answer["message"].get<std::string>().find(c.message), std::string::npos) << out;
      // A failure's reason must also appear on standard error, not only inside the JSON.
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  std::string out, err;
  // The missing-model run again: the cancelled file question is reported as its first parameter
  // "1", and the stderr note replaces the file prompt.
  ASSERT_EQ(vntemail("run VNTEMAIL TRANSFORMER int:0 '" + file("absent.html") + "' '' GESCOM VNTEFAC '' --json", &out,
                     &err),
            1);
  EXPECT_EQ(nlohmann::json::parse(out)["params"][0], "1") << out;
  EXPECT_NE(err.find("(pas de réponse possible : « Fichier modèle » annulé, aucun fichier choisi)"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("Chemin du fichier"), std::string::npos) << err;
}

TEST_F(CommandLineTest, NoCommandWaitsWhenInputIsNotATerminal) {
  ASSERT_EQ(vntemail("init --demo --smtp-port 9"), 0);
  std::string pdf = data() + "/demo/Facture F2026-0042.pdf";
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"send", "VNTEFAC", "42", pdf}, 1},
      {{"call", "VNTEMAIL", "INTERFACE", "ENVOYER_MAIL", data() + "/demo", "Facture F2026-0042.pdf", "VNTEFAC", "42",
        "int:0"},
       0},
      {{"transform", file("absent.html"), "--table", "VNTEFAC"}, 1},
      {{"run", "VNTEMAIL", "TRANSFORMER", "int:0", file("absent.html"), "", "GESCOM", "VNTEFAC", ""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string err;
    // Each case must end within 20 s with its status and print the "(pas de réponse possible" note
    // instead of waiting on the open input.
    EXPECT_EQ(with_open_input(c.args, &err), c.status) << err;
    EXPECT_NE(err.find("(pas de réponse possible"), std::string::npos) << err;
  }
  // None of these runs consumed the demo PDF.
  EXPECT_TRUE(fs::exists(pdf));
  std::string err;
  EXPECT_EQ(with_open_input({"settings", "--server", "smtp.exemple.fr", "--password-prompt"}, &err), 2);
  EXPECT_EQ(err, "Erreur : --password-prompt demande un terminal ; sans terminal, utilisez --password-file FICHIER.\n"
                 "Réglages inchangés.\n");
  std::string out;
  // The refused settings run stored nothing, so the server name is absent.
  ASSERT_EQ(vntemail("settings", &out), 0);
  EXPECT_EQ(out.find("smtp.exemple.fr"), std::string::npos) << out;
}

TEST_F(CommandLineTest, TransformFailsLoudlyOnABadFilterTableResultOrToken) {
  ASSERT_EQ(vntemail("init --demo"), 0);
  std::string model = file("lettre.html");
  write(model, "<p>Facture [#VNTEFAC.NUMERO_DOC#]</p>");
  write(file("jeton.html"), "<p>[#VNTEFAC.NUMERO_DOC +#] et [#INCONNU.CHAMP#]</p>");
  write(file("ouvert.html"), "<p>[#VNTEFAC.NUMERO_DOC</p>");
  struct Case {
    std::string args;
    int status;
    std::string err;  // beginning of standard error
  } cases[] = {
      {"transform '" + model + "' --table VNTEFAC --filter 'IDENT == \"42'", 2,
       "Erreur : le filtre « IDENT == \"42 » ne se lit pas : "},
      {"transform '" + model + "' --table VNTEFAX", 2, "Erreur : table inconnue : GESCOM.VNTEFAX\nAucun fichier écrit.\n"},
      {"transform '" + model + "' --table VNTEFAC --result '\"" + file("r_") + "\"+'", 2,
       "Erreur : le nom du résultat « \"" + file("r_") + "\"+ » ne se lit pas : "},
      {"transform '" + file("jeton.html") + "' --table VNTEFAC --result '" + file("jeton_out.html") + "'", 4,
       "Expression invalide :\nVNTEFAC.NUMERO_DOC +"},
      {"transform '" + file("ouvert.html") + "' --table VNTEFAC --result '" + file("ouvert_out.html") + "'", 5,
       "Erreur : une balise du modèle n'est pas fermée"},
      {"transform '" + file("absent.html") + "' --table VNTEFAC", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail(c.args, &out, &err), c.status) << out << err;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // No failing run may print the success line.
    EXPECT_EQ(out.find("Transformation terminée."), std::string::npos) << out;
  }
  // Nothing was written by the refused runs; the bad token's place is marked.
  EXPECT_FALSE(fs::exists(file("lettre_42.html")));
  // The bad-token run exits with 4 but still writes its output, with the marker in place of the
  // token.
  EXPECT_NE(read(file("jeton_out.html")).find("[# ERREUR #]"), std::string::npos);
  // A filter that reads but names an unknown field is told as well, and selects nothing.
  std::string out, err;
  // The filter parses but names an unknown field: status 4, and no record is written.
  EXPECT_EQ(vntemail("transform '" + model + "' --table VNTEFAC --filter 'VNTEFAC.NUMERO == 1' --result '" +
                         file("inconnu.html") + "'",
                     &out, &err),
            4)
      << out << err;
  EXPECT_NE(err.find("Filtre invalide : "), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(file("inconnu.html"))) << "a record the filter could not judge was written";
  // The sound run.
  ASSERT_EQ(vntemail("transform '" + model + "' --table VNTEFAC --filter 'VNTEFAC.IDENT == \"42\"' --result '" +
                         file("bon.html") + "'",
                     &out, &err),
            0)
      << err;
  EXPECT_EQ(out, "Transformation terminée.\n");
  EXPECT_EQ(read(file("bon.html")), "<p>Facture F2026-0042</p>");
}

TEST_F(CommandLineTest, SecondDemoSetUpKeepsTheUsersSettingsAndDefaultsSkipExistingCodes) {
  ASSERT_EQ(vntemail("init --demo"), 0);
  ASSERT_EQ(vntemail("settings --server smtp.exemple.fr --port 587 --sender moi@exemple.fr"), 0);
  std::string out, err;
  // Run a second time, init --demo keeps the settings saved in between and says so.
  ASSERT_EQ(vntemail("init --demo", &out, &err), 0) << err;
  EXPECT_NE(out.find("Réglages de messagerie de marie conservés"), std::string::npos) << out;
  ASSERT_EQ(vntemail("settings", &out), 0);
  EXPECT_NE(out.find("smtp.exemple.fr"), std::string::npos) << out;
  EXPECT_NE(out.find("587"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(data() + "/demo/Facture F2026-0042.pdf"));
  // The demonstration will not send with the user's own settings.
  EXPECT_EQ(vntemail("demo", &out, &err), 1);
  EXPECT_NE(err.find("ce dossier de données a déjà d'autres réglages de messagerie"), std::string::npos) << err;

  // The default-template procedures on an installation that has them: success, nothing logged.
  std::string log_before = read(data() + "/vntemail.log");
  // Each default-template procedure prints exactly "code : 0" and leaves the log file byte for
  // byte unchanged.
  for (const char* procedure : {"INIT_PAR_1001", "INIT_PARAM_1038", "INIT_PARAM_2806", "INITIALISE_PARAMETRAGE",
                                "INIT_PARAM_DIDACTIS", "INIT_PARAM_DIDACTIS_257"}) {
    SCOPED_TRACE(procedure);
    EXPECT_EQ(vntemail(std::string("call VNTEMAIL INTERFACE ") + procedure, &out, &err), 0) << out << err;
    EXPECT_EQ(out, "code : 0\n");
  }
  EXPECT_EQ(read(data() + "/vntemail.log"), log_before);
  // The lowercase "vntefac" finds VNTEFAC, while an unknown code exits with 1.
  ASSERT_EQ(vntemail("templates show vntefac", &out, &err), 0) << err;
  EXPECT_NE(out.find("Code          : VNTEFAC"), std::string::npos) << out;
  EXPECT_EQ(vntemail("templates show vntefax", &out, &err), 1);
}

}  // namespace
