// Files, the desktop opener, the terminal dialogs and the command line.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "host/runtime/log_line.h"
#include "host/runtime/terminal_dialogs.h"

namespace {

// Maccess, Munlink and ShellExecuteA accept a path written with a backslash and reach the same
// file as the slash form. The opener command comes from VNTEMAIL_OPENER, and a result above 32
// means success.
TEST(Files, BackslashPathsAndDesktopOpener) {
  TempDir d;
  std::string windows_style = d.path() + "\\facture.pdf";
  // Checked absent first, so the zero below comes from the file just written.
  EXPECT_NE(Maccess(windows_style, 0), 0);
  std::ofstream(d.file("facture.pdf")) << "%PDF";
  EXPECT_EQ(Maccess(windows_style, 0), 0);

  setenv("VNTEMAIL_OPENER", "true", 1);
  // `true` exits 0 and `false` exits non-zero, so the result follows the opener's exit status. An
  // opener that cannot be run counts as a failure too.
  EXPECT_GT(ShellExecuteA(nullptr, "open", windows_style, "", "", 5), 32);
  setenv("VNTEMAIL_OPENER", "false", 1);
  EXPECT_LE(ShellExecuteA(nullptr, "open", windows_style, "", "", 5), 32);
  setenv("VNTEMAIL_OPENER", "/nonexistent/opener", 1);
  EXPECT_LE(ShellExecuteA(nullptr, "open", windows_style, "", "", 5), 32);
  setenv("VNTEMAIL_OPENER", "true", 1);
  // A missing file gives 2 even though the opener is set to succeed.
  EXPECT_EQ(ShellExecuteA(nullptr, "open", d.file("absent.pdf"), "", "", 5), 2);
  // A file name with shell characters reaches the opener as one argument, never a shell.
  std::string odd = d.file("a;touch pwned'$(x).pdf");
  std::ofstream(odd) << "x";
  EXPECT_GT(ShellExecuteA(nullptr, "open", odd, "", "", 5), 32);
  // Had a shell interpreted the name, the embedded command would have created this file.
  EXPECT_NE(Maccess(d.file("pwned"), 0), 0);
  // Signals the caller blocks (as `vntemail ui` does) are not blocked in the opener.
  const std::string opener = d.file("opener.sh");
  // The script succeeds only when the blocked-signal mask in its own /proc/self/status is all
  // zeros.
  std::ofstream(opener) << "#!/bin/sh\ngrep -Eq '^SigBlk:[[:space:]]*0+$' /proc/self/status\n";
  ::chmod(opener.c_str(), 0700);
  setenv("VNTEMAIL_OPENER", opener.c_str(), 1);
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM is blocked in this thread around the call. The previous mask is restored afterwards so
  // that later tests run unaffected.
  pthread_sigmask(SIG_BLOCK, &term, &before);
  EXPECT_GT(ShellExecuteA(nullptr, "open", windows_style, "", "", 5), 32);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  unsetenv("VNTEMAIL_OPENER");

  // Deleting through the backslash path works once; the second attempt fails because the file is
  // gone.
  EXPECT_EQ(Munlink(windows_style), 0);
  EXPECT_NE(Maccess(windows_style, 0), 0);
  EXPECT_NE(Munlink(windows_style), 0);
}

// Rewinds first so the same stream can be read after earlier writes. Anything beyond 8192 bytes is
// dropped.
std::string read_all(std::FILE* f) {
  std::rewind(f);
  std::string printed(8192, '\0');
  printed.resize(std::fread(printed.data(), 1, printed.size(), f));
  return printed;
}

// With interactive set but the input already at its end, question returns the choice marked with
// "$" ("0" here). choose gives nothing, the screen loop closes, and a notice names the default
// taken.
TEST(TerminalDialogs, ClosedInputTakesTheDefaultAndSaysSo) {
  std::FILE* out = std::tmpfile();
  std::FILE* notices = std::tmpfile();
  std::FILE* in = std::tmpfile();  // empty: end of input at once
  host::TerminalDialogs t({true, false, false}, out, in, notices);
  auto choices = host::parse_choices({"1~Oui", "$0~Non", ""});
  EXPECT_EQ(t.question("Attention", "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?", 2,
                       choices),
            "0");
  EXPECT_FALSE(t.choose("Contacts", {"a", "b"}).has_value());
  EXPECT_EQ(t.next_action(host::ScreenModel{}).kind, host::ScreenAction::Close);
  // The "@" in the message is printed as a line break.
  EXPECT_NE(read_all(out).find("du mail.\nConfirmez-vous l'opération ?"), std::string::npos);
  EXPECT_NE(read_all(notices).find("(pas de réponse possible : choix par défaut « Non »)"), std::string::npos);

  // Same empty input, but the second flag makes question answer "1" instead of the default.
  host::TerminalDialogs yes({false, true, false}, out, in, notices);
  EXPECT_EQ(yes.question("Attention", "Envoyer ?", 2, choices), "1");
  std::fclose(out);
  std::fclose(notices);
  std::fclose(in);
}

TEST(TerminalDialogs, WithoutATerminalNothingIsAskedAndTheNoticeGoesApart) {
  std::FILE* out = std::tmpfile();
  std::FILE* notices = std::tmpfile();
  std::FILE* in = std::tmpfile();
  // Answers are queued so that any read would move the position checked below.
  std::fputs("1\n/tmp/choisi.html\n2\ntexte\n", in);  // answers that must never be read
  std::rewind(in);
  host::TerminalDialogs batch({/*interactive=*/false, false, false}, out, in, notices);
  auto choices = host::parse_choices({"$0~Relancer", "1~Abandonner", ""});
  EXPECT_EQ(batch.question("Attention", "Relancer ?", 2, choices), "0");
  EXPECT_FALSE(batch.save_file("Fichier modèle", "/tmp/absent.html", {}).has_value());
  EXPECT_FALSE(batch.open_file("Pièce jointe", "", {}).has_value());
  EXPECT_FALSE(batch.choose("Contacts", {"a", "b"}).has_value());
  EXPECT_FALSE(batch.ask_text("Serveur", "smtp", false).has_value());
  EXPECT_EQ(batch.next_action(host::ScreenModel{}).kind, host::ScreenAction::Close);
  // A position still at 0 shows that none of the calls touched the input.
  EXPECT_EQ(std::ftell(in), 0L) << "input was read";
  std::string printed = read_all(out);
  EXPECT_EQ(printed.find("Chemin du fichier"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Votre choix"), std::string::npos) << printed;
  std::string said = read_all(notices);
  EXPECT_NE(said.find("(pas de réponse possible : choix par défaut « Relancer »)"), std::string::npos) << said;
  EXPECT_NE(said.find("(pas de réponse possible : « Fichier modèle » annulé, aucun fichier choisi)"),
            std::string::npos)
      << said;
  std::fclose(out);
  std::fclose(notices);
  std::fclose(in);
}

TEST(DialogTexts, AddressesStayWholeAndPathsReadWithSlashes) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Confirmez-vous l'opération ?@Oui", "Confirmez-vous l'opération ?\nOui"},
      {"Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?",
       "Vous avez choisi de lancer l'envoi du mail.\nConfirmez-vous l'opération ?"},
      {"Destinataire refusé : bad@exemple.fr@@Souhaitez vous relancer",
       "Destinataire refusé : bad@exemple.fr\n\nSouhaitez vous relancer"},
      {"<jean.dupont+fac@mail-1.exemple.fr>", "<jean.dupont+fac@mail-1.exemple.fr>"},
      {"ci-dessous:@/tmp/x/demo\\Facture F2026-0042.pdf", "ci-dessous:\n/tmp/x/demo/Facture F2026-0042.pdf"},
      {"Expression invalide :@I_VNTCLI.RSOC +", "Expression invalide :\nI_VNTCLI.RSOC +"},
      {"@début et fin@", "\ndébut et fin\n"},
      {"un \\ seul", "un \\ seul"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::message_text(c.text), c.shown) << c.text;
}

TEST(LogLine, CarriesDateAndTimeAndStaysOneLine) {
  // TZ is forced to UTC so the expected text does not depend on the machine's zone; it is unset at
  // the end.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t when = 1796652192;  // 2026-12-07 14:03:12 UTC
  struct Case {
    const char* level;
    const char* text;
    const char* detail;
    const char* line;
  } cases[] = {
      {"erreur", "Modèle non écrit : VNTECH", "", "2026-12-07 14:03:12 [vntemail] erreur : Modèle non écrit : VNTECH"},
      {"info", "Écran fermé", "no more user action", "2026-12-07 14:03:12 [vntemail] info : Écran fermé (no more user action)"},
      {"erreur", "550 refusé\r\nsuite", "a\nb", "2026-12-07 14:03:12 [vntemail] erreur : 550 refusé / suite (a / b)"},
  };
  // log_line prefixes the date, time and "[vntemail]", adds the detail in parentheses only when it
  // is non-empty, and replaces each CR LF or LF with " / " so the entry stays on one line.
  for (const Case& c : cases) EXPECT_EQ(host::log_line(when, c.level, c.text, c.detail), c.line);
  unsetenv("TZ");
  tzset();
}

// Collects the command's standard output and returns its exit status, or -1 if it could not start
// or did not exit normally.
int run(const std::string& command, std::string* output) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  output->clear();
  while (std::fgets(buf, sizeof buf, p)) *output += buf;
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, CallPrintsCodeAndParametersWithScriptableExitCodes) {
  TempDir d;
  // Each run gets its own data folder through --data.
  std::string bin = std::string(VNTEMAIL_BINARY) + " --data " + d.path();
  std::string out;
  // Parameters by reference come back, as text or JSON.
  EXPECT_EQ(run(bin + " call VNTEMAIL INTERFACE INIT_PAR_1001 --json 2>/dev/null", &out), 0);
  // With --json, the code and parameters come out as a single JSON object.
  EXPECT_EQ(out, "{\"code\": 0, \"params\": []}\n");
  EXPECT_EQ(run(bin + " call VNTEMAIL INTERFACE RETOURNE_TEXTE_INTERPRETABLE VNTEFAC 'n° \"1\"' '' 2>/dev/null", &out), 0);
  // The third parameter comes back as the second one wrapped in quotes, with its inner quotes
  // doubled.
  EXPECT_EQ(out, "code : 0\n[0] VNTEFAC\n[1] n° \"1\"\n[2] \"n° \"\"1\"\"\"\n");
  // A failing procedure: its code is the exit status.
  EXPECT_EQ(run(bin + " call VNTEMAIL INTERFACE RETOURNE_TEXTE_INTERPRETABLE INCONNU '[X]' '' 2>/dev/null", &out), 1);
  EXPECT_EQ(out, "code : 1\n[0] INCONNU\n[1] [X]\n[2] \n");
  // Unknown procedure: a French message, exit 1; usage error: exit 2.
  EXPECT_EQ(run(bin + " call VNTEMAIL INTERFACE NEXISTE 2>&1", &out), 1);
  EXPECT_EQ(out, "Erreur : Procédure inconnue : NEXISTE du programme VNTEMAIL-INTERFACE\n");
  // A bare "call" is a usage error, exiting with 2, which is distinct from a procedure's own
  // failure code.
  EXPECT_EQ(run(bin + " call 2>/dev/null", &out), 2);
}

}  // namespace
