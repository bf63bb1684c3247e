// Training documents from the command line: `init --demo` lists them, `vntemail send` takes
// their kinds with --animateur, refuses what does not exist before the dialog opens, the
// terminal dialog offers the trainer picker, and commands run at the same moment on one data
// folder each do all of their work.
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;

// Each case sends a demo PDF and then checks three things: one more message captured, the
// document's flag set to "1" in its training table, and the PDF gone from its place.
class TrainingSendTest : public CaptureCliTest {
 protected:
  // Path to a PDF placed by init --demo under the data folder's demo directory.
  std::string pdf(const std::string& name) const { return data() + "/demo/" + name; }
  /// A field of a training table's record, read with Debian's Python (its sqlite3 module).
  std::string stored(const std::string& table, const std::string& key_field, const std::string& key,
                     const std::string& field) {
    // Prints "(absent)" when no record has that key. Because of `r[0] or ''`, NULL, an empty text
    // and the number 0 all print as an empty string, so only "1" shows a set flag.
    std::string script = "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); r=c.execute('SELECT \"" + field +
                         "\" FROM \"BP." + table + "\" WHERE \"" + key_field +
                         "\"=?', (sys.argv[2],)).fetchone(); print('(absent)' if r is None else (r[0] or ''))";
    // The script sits inside shell double quotes, so escape() backslashes the four characters the
    // shell still interprets there: double quote, backslash, dollar sign and backquote.
    std::string command = "/usr/bin/python3 -c \"" + escape(script) + "\" '" + data() + "/vntemail.sqlite' '" + key +
                          "' >'" + file("py.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read(file("py.txt"));
    std::string out = read(file("py.txt"));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  static std::string escape(const std::string& s) {
    std::string r;
    for (char c : s) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') r += '\\';
      r += c;
    }
    return r;
  }
  /// Runs each `vntemail` command line (a shell fragment) at the same moment; their exit
  /// statuses, and their standard output and error in `outputs`.
  std::vector<int> at_once(const std::vector<std::string>& commands, std::vector<std::string>& outputs) {
    // Each command runs in its own background subshell, with standard input from /dev/null and its
    // own output and status files. The final wait returns only when all of them have ended.
    std::string script;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const std::string n = std::to_string(i);
      script += "(" + std::string(VNTEMAIL_BINARY) + " --data '" + data() + "' --user marie " + commands[i] + " >'" +
                file("out" + n) + "' 2>&1 </dev/null; echo $? >'" + file("status" + n) + "') &\n";
    }
    EXPECT_EQ(std::system((script + "wait\n").c_str()), 0);
    std::vector<int> statuses;
    outputs.clear();
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const std::string status = read(file("status" + std::to_string(i)));
      // An empty status file yields -1. Otherwise std::stoi reads the number and ignores the
      // trailing newline that echo adds.
      statuses.push_back(status.empty() ? -1 : std::stoi(status));
      outputs.push_back(read(file("out" + std::to_string(i))));
    }
    return statuses;
  }
};

TEST_F(TrainingSendTest, DemoListsTheDocumentsAndSendsThemWithYes) {
  for (const char* line : {"CONVENTION SEC2026A01 : ", "ATTESTATION SEC2026A02 : ", "LETTRE SEC2026A : "})
    EXPECT_NE(init_out_.find(line), std::string::npos) << init_out_;
  EXPECT_NE(init_out_.find("send LETTRE SEC2026A '" + pdf("Lettre de mission SEC2026A.pdf") + "' --animateur ANI01"),
            std::string::npos)
      << init_out_;
  struct Case {
    // Kinds are given in any case, as the lower-case "attestation" shows.
    const char* kind;  // as typed: any case
    const char* key;
    const char* extra;
    const char* file;
    const char* sent_to;
    const char* table;
    const char* key_field;
    const char* record;
    const char* flag;
  } cases[] = {
      {"CONVENTION", "SEC2026A01", "", "Convention SEC2026A01.pdf", "rh@ateliers-bocage.fr", "FORCLI", "INDEX1",
       "SEC2026A|ATB", "FLAG_C"},
      {"attestation", "SEC2026A02", "", "Attestation SEC2026A02.pdf", "julie.morel@ateliers-bocage.fr", "LPERS",
       "COFOR", "SEC2026A02", "FLAG_A"},
      {"LETTRE", "SEC2026A", " --animateur ANI01", "Lettre de mission SEC2026A.pdf",
       "sophie.dubois@formateurs-bois.fr", "FORANI", "INDEX1", "SEC2026A|ANI01", "FLAG_L"},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string out, err;
    EXPECT_EQ(vntemail(std::string("send ") + c.kind + " " + c.key + " '" + pdf(c.file) + "'" + c.extra + " --yes",
                       &out, &err),
              0)
        << out << err;
    EXPECT_NE(out.find(std::string("à ") + c.sent_to), std::string::npos) << out;
    EXPECT_EQ(messages().size(), ++sent);
    EXPECT_EQ(stored(c.table, c.key_field, c.record, c.flag), "1");
    // Once sent, the PDF is filed away from the demo folder, so it no longer exists at its old
    // path.
    EXPECT_FALSE(fs::exists(pdf(c.file))) << "filed after sending";
  }
}

TEST_F(TrainingSendTest, DocumentsSentAtTheSameMomentAreEachMarkedAndFiled) {
  const std::string original = pdf("Attestation SEC2026A02.pdf");
  // Sending files the PDF away, so a copy is kept to refill both attestations in every round.
  fs::copy_file(original, file("attestation.pdf"));
  ASSERT_EQ(vntemail("templates export --output '" + file("modeles.json") + "'"), 0);
  constexpr int rounds = 3;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    for (const char* line : {"SEC2026A01", "SEC2026A02"})
      fs::copy_file(file("attestation.pdf"), file(std::string(line) + ".pdf"), fs::copy_options::overwrite_existing);
    // Every FLAG_A is reset to 0, so each round must mark both records again instead of finding
    // them already set.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                             "c.execute('UPDATE \\\"BP.LPERS\\\" SET FLAG_A=0'); c.commit()\" '" +
                             data() + "/vntemail.sqlite'")
                                .c_str()),
                0);
    std::vector<std::string> outputs;
    // Two sends, two replacing imports and two journal reads all work on the same data folder at
    // the same moment.
    const std::vector<int> statuses =
        at_once({"send ATTESTATION SEC2026A01 '" + file("SEC2026A01.pdf") + "' --yes",
                 "send ATTESTATION SEC2026A02 '" + file("SEC2026A02.pdf") + "' --yes",
                 "templates import '" + file("modeles.json") + "' --replace", "templates import '" + file("modeles.json") + "' --replace",
                 "journal -n 1", "journal -n 1"},
                outputs);
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i], 0) << outputs[i];
      // Neither a busy database nor a failed marking may be reported by any of the six commands.
      EXPECT_EQ(outputs[i].find("occupée"), std::string::npos) << outputs[i];
      EXPECT_EQ(outputs[i].find("pas pu être marqué"), std::string::npos) << outputs[i];
    }
    // Two messages are captured per round, and the count accumulates across rounds.
    EXPECT_EQ(messages().size(), 2u * (round + 1));
    for (const char* line : {"SEC2026A01", "SEC2026A02"}) {
      EXPECT_EQ(stored("LPERS", "COFOR", line, "FLAG_A"), "1") << line;
      EXPECT_FALSE(fs::exists(file(std::string(line) + ".pdf"))) << line << " filed after sending";
    }
  }
}

TEST_F(TrainingSendTest, UnknownDocumentOrTrainerSendsNothingAndKeepsThePdf) {
  const std::string letter = pdf("Lettre de mission SEC2026A.pdf");
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {"LETTRE SEC2026A '" + letter + "' --animateur ANI99 --yes", "Erreur : Animateur inconnu : ANI99.\n"},
      {"LETTRE SEC2099Z '" + letter + "' --animateur ANI01 --yes",
       "Erreur : Document introuvable : LETTRE SEC2099Z n'existe pas.\n"},
      {"ATTESTATION SEC2026A09 '" + letter + "' --yes",
       "Erreur : Document introuvable : ATTESTATION SEC2026A09 n'existe pas.\n"},
      {"VNTEFAC 42 '" + letter + "' --animateur ANI01 --yes",
       "Erreur : --animateur ne vaut que pour les documents de formation (CONVENTION, LETTRE...).\n"},
  };
  // Each refusal must leave the letter's bytes untouched, and the checks at the end confirm that
  // nothing was sent or marked.
  const std::string before = read(letter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail("send " + c.args, &out, &err), 1);
    // Only the start of standard error is compared, so text printed after the error line is
    // tolerated.
    EXPECT_EQ(err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(read(letter), before);
  }
  EXPECT_EQ(messages().size(), 0u);
  // The FORANI record for ANI01 does not exist yet, so it proves no refused send created it.
  EXPECT_EQ(stored("FORANI", "INDEX1", "SEC2026A|ANI01", "FLAG_L"), "(absent)");
}

TEST_F(TrainingSendTest, TerminalDialogOffersTheTrainerPicker) {
  const std::string letter = pdf("Lettre de mission SEC2026A.pdf");
  Terminal t({VNTEMAIL_BINARY, "--data", data(), "--user", "marie", "send", "LETTRE", "SEC2026A", letter,
              "--animateur", "ANI01"});
  // converse returns "" only if every prompt appears, in order. "?" lists the commands, including
  // the one that adds a trainer. "ANIM2" opens the trainer picker, where "1" chooses ANI01. The
  // empty answer takes the default choice for adding the address. "e" leads to the confirmation,
  // and "1" confirms the send.
  ASSERT_EQ(t.converse({{"Lettre de mission de la session n° SEC2026A"},
                        {"> ", "?"},
                        {"an    Ajouter un animateur (À ; ANIM2, ANIM3)"},
                        {"> ", "ANIM2"},
                        {"1. Dubois Sophie (ANI01) - sophie.dubois@formateurs-bois.fr"},
                        {"Numéro (vide pour annuler) : ", "1"},
                        {"Ajouter l'adresse à la liste ou remplacer la liste ?"},
                        {"Votre choix : ", ""},
                        {"> ", "e"},
                        {"Confirmez-vous l'opération ?"},
                        {"Votre choix : ", "1"},
                        {"Message envoyé (SMTP"}}),
            "");
  // status() gathers the rest of the output and waits up to 20 s for the child to exit.
  EXPECT_EQ(t.status(), 0) << t.seen();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(stored("FORANI", "INDEX1", "SEC2026A|ANI01", "FLAG_L"), "1");
}

}  // namespace
