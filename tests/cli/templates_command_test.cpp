// The templates as JSON: what an administrator exports comes back identical, and a
// bad file changes nothing.
#include <nlohmann/json.hpp>

#include <map>

#include "cli_fixture.h"

namespace {

// Builds a string of exact character length: repeat("é", 511) is 511 characters but 1022 bytes,
// because é takes two bytes in UTF-8. A zero or negative n gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A JSON text for one template holding `message` (ASCII-safe: no quote or backslash in it).
std::string one_template(const std::string& code, const std::string& message) {
  // Code and message are pasted in without JSON escaping. Every template gets DEST "10000", DESIG
  // "Essai " plus its code (for example "Essai T255"), and one tag, NUMERODOC, bound to
  // I_VNTEFAC.NUMERO_DOC.
  return "{\"CODE\": \"" + code + "\", \"DESIG\": \"Essai " + code + "\", \"DEST\": \"10000\", \"OBJET_EMAIL\": \"Objet\", "
         "\"MESSAGE_EMAIL\": \"" + message + "\", \"NOMTAG\": [\"NUMERODOC\"], \"CODECHAMPTAG\": [\"I_VNTEFAC.NUMERO_DOC\"]}";
}

// Wraps comma-separated template objects in the envelope the import checks for: format
// "vntemail-modeles", version 1, and the list under "modeles". The "another kind of file" case
// shows that a file without this envelope is refused.
std::string document(const std::string& templates) {
  return "{\"format\": \"vntemail-modeles\", \"version\": 1, \"modeles\": [" + templates + "]}";
}

// init is idempotent: the first run writes the 22 defaults, and the second run finds all 22
// already there and rewrites none.
TEST_F(CliTest, InitWritesTheDefaultsOnceAndKeepsWhatIsThere) {
  std::string out, err;
  ASSERT_EQ(vntemail("init", &out, &err), 0) << err;
  EXPECT_NE(out.find("22 modèles par défaut écrits"), std::string::npos) << out;
  ASSERT_EQ(vntemail("init", &out), 0);
  EXPECT_NE(out.find("22 déjà présents, aucun modifié"), std::string::npos) << out;
  // In the list, codes sit in a column as wide as the longest code, GENERAL_DIDACTIS (16
  // characters), plus one separating space. VNTEFAC's 7 letters are therefore followed by 10
  // spaces.
  ASSERT_EQ(vntemail("templates list", &out), 0);
  EXPECT_NE(out.find("VNTEFAC          Les factures clients"), std::string::npos) << out;
  // Whole codes: the longest one stands in full, its column as wide as it.
  EXPECT_NE(out.find("\nGENERAL_DIDACTIS "), std::string::npos) << out;
  EXPECT_NE(out.find("22 modèle(s)."), std::string::npos);
  // show prints the subject with its tags unfilled, then one line per tag giving its field and
  // that field's label.
  ASSERT_EQ(vntemail("templates show VNTEFAC", &out), 0);
  EXPECT_NE(out.find("Objet         : Votre facture n° [NUMERODOC] du [DATEDOC]"), std::string::npos) << out;
  EXPECT_NE(out.find("[NUMERODOC] = I_VNTEFAC.NUMERO_DOC  (Numéro de la facture)"), std::string::npos);
  // An unknown code exits with status 1 and a French error on standard error.
  EXPECT_EQ(vntemail("templates show NEXISTE", &out, &err), 1);
  EXPECT_NE(err.find("Erreur : "), std::string::npos);
}

// The expected limit is 765 characters, stored in three slices of 255 characters. Each case puts a
// 2-, 3- or 4-byte character where a byte-based cut would split it. T255 fills one slice exactly,
// with é last. T256 starts the second slice with €. T510 ends both of the first two slices on a
// multi-byte character. T511 starts the third slice. T765 fills every slice, each with characters
// of a single width.
TEST_F(CliTest, ExportImportRoundTripsMessagesCutByCharacters) {
  ASSERT_EQ(vntemail("init"), 0);
  // Multi-byte characters right at the cut points of the three 255-character slices.
  struct Case {
    const char* code;
    std::string message;
  } cases[] = {
      {"T255", repeat("a", 254) + "é"},
      {"T256", repeat("a", 254) + "é€"},
      {"T510", repeat("b", 254) + "€" + repeat("c", 254) + "😀"},
      {"T511", repeat("é", 511)},
      {"T765", repeat("à", 255) + repeat("€", 255) + repeat("😀", 255)},
  };
  std::string list;
  // Adds a comma only before the second and later objects, so the array stays valid JSON.
  for (const Case& c : cases) list += std::string(list.empty() ? "" : ",") + one_template(c.code, c.message);
  write(file("in.json"), document(list));
  std::string out, err;
  ASSERT_EQ(vntemail("templates import '" + file("in.json") + "'", &out, &err), 0) << err;
  // None of the T codes is among the 22 defaults, so all 5 count as added.
  EXPECT_NE(out.find("5 modèle(s) ajouté(s)"), std::string::npos) << out;

  // Exported, then imported into another installation: identical, message whole.
  ASSERT_EQ(vntemail("templates export '" + file("all.json") + "'", &out, &err), 0) << err;
  std::string exported = read(file("all.json"));
  for (const Case& c : cases)
    EXPECT_NE(exported.find("\"MESSAGE_EMAIL\": \"" + c.message + "\""), std::string::npos) << c.code;
  std::string first_data = data();
  // Moving the data folder away leaves the next command a fresh installation with not even the
  // defaults. That is why the import below reports all 27 templates as added rather than as
  // already present.
  std::filesystem::rename(first_data, file("first"));
  ASSERT_EQ(vntemail("templates import '" + file("all.json") + "'", &out, &err), 0) << err;
  EXPECT_NE(out.find("27 modèle(s) ajouté(s)"), std::string::npos) << out;
  ASSERT_EQ(vntemail("templates export '" + file("again.json") + "'"), 0);
  // A second export must match the first byte for byte, order and layout included.
  EXPECT_EQ(read(file("again.json")), exported);
  ASSERT_EQ(vntemail("templates show T765", &out), 0);
  // show must print the full 765-character message, rejoined from its three slices.
  EXPECT_NE(out.find(cases[4].message), std::string::npos);
}

// Import is all-or-nothing. The first case puts a valid NEUF template before the faulty LONG one,
// and the before/after export comparison proves NEUF was not written either. Content errors exit
// with 2, while a file that cannot be opened exits with 1.
TEST_F(CliTest, BadImportFilesAreRefusedAndWriteNothing) {
  ASSERT_EQ(vntemail("init"), 0);
  // A snapshot of the whole template set, compared after all the refused imports.
  ASSERT_EQ(vntemail("templates export '" + file("before.json") + "'"), 0);
  struct Case {
    const char* what;
    std::string json;
    int status;
    const char* message;
  } cases[] = {
      {"message over 765 characters", document(one_template("NEUF", "x") + "," + one_template("LONG", repeat("é", 766))), 2,
       "Modèle LONG : Le message du modèle LONG compte 766 caractères ; un modèle en accepte au plus 765."},
      {"not JSON", "{\"format\": ", 2, "n'est pas un fichier JSON valide."},
      {"another kind of file", "{\"modeles\": 3}", 2, "Ce fichier n'est pas un export de modèles VNTEMAIL."},
      {"unknown field", document("{\"CODE\": \"X1\", \"COULEUR\": \"bleu\"}"), 2, "Modèle X1 : champ inconnu : COULEUR."},
      {"no code", document("{\"DESIG\": \"sans code\"}"), 2, "Modèle sans code : le champ CODE manque ou est vide."},
      {"designation too long", document("{\"CODE\": \"X2\", \"DESIG\": \"" + repeat("é", 101) + "\"}"), 2,
       "Modèle X2 : le champ DESIG accepte au plus 100 caractères ; la valeur en compte 101."},
      {"same code twice", document(one_template("D1", "a") + "," + one_template("D1", "b")), 2,
       "Modèle D1 : il figure deux fois dans le fichier."},
  };
  // Each case overwrites the same file. Only part of the expected message is matched, so the file
  // path in the "not JSON" error need not be spelled out.
  for (const Case& c : cases) {
    write(file("bad.json"), c.json);
    std::string out, err;
    EXPECT_EQ(vntemail("templates import '" + file("bad.json") + "'", &out, &err), c.status) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  // A missing file is a different failure (status 1) from a readable file with bad content (status
  // 2).
  EXPECT_EQ(vntemail("templates import '" + file("absent.json") + "'"), 1);
  ASSERT_EQ(vntemail("templates export '" + file("after.json") + "'"), 0);
  // Identical exports prove that no refused file added or changed any template.
  EXPECT_EQ(read(file("after.json")), read(file("before.json")));

  // Present templates are kept unless --replace; with it, replaced.
  write(file("change.json"), document(one_template("VNTEFAC", "Nouveau message")));
  std::string out;
  // VNTEFAC already exists, so without --replace it is only counted as present. The default
  // message, checked next, stays in place.
  ASSERT_EQ(vntemail("templates import '" + file("change.json") + "'", &out), 0);
  EXPECT_NE(out.find("1 déjà présent(s)"), std::string::npos) << out;
  ASSERT_EQ(vntemail("templates show VNTEFAC", &out), 0);
  EXPECT_NE(out.find("Veuillez trouver ci-joint la facture"), std::string::npos);
  // With --replace, the same file overwrites the existing VNTEFAC.
  ASSERT_EQ(vntemail("templates import --replace '" + file("change.json") + "'", &out), 0);
  ASSERT_EQ(vntemail("templates show VNTEFAC", &out), 0);
  EXPECT_NE(out.find("Nouveau message"), std::string::npos);
}

// transform uses the [#TABLE.FIELD#] tag form, not the [TAG] form of e-mail templates. init --demo
// supplies invoice 42 and its customer. --result takes a quoted string, hence the double quotes
// inside the single quotes.
TEST_F(CliTest, TransformFillsOneFilePerRecordAndReportsTheOutcome) {
  ASSERT_EQ(vntemail("init --demo"), 0);
  write(file("lettre.html"), "<p>Facture [#VNTEFAC.NUMERO_DOC#] pour [#I_VNTCLI.RSOC#]</p>");
  std::string out, err;
  ASSERT_EQ(vntemail("transform '" + file("lettre.html") + "' --table VNTEFAC --filter 'IDENT==\"42\"' --result '\"" + file("res.html") + "\"'",
                     &out, &err),
            0)
      << err;
  // Both tags resolved: the invoice number from VNTEFAC and the company name from I_VNTCLI.
  EXPECT_EQ(read(file("res.html")), "<p>Facture F2026-0042 pour Société Générale des Bois</p>");
  EXPECT_NE(out.find("Transformation terminée."), std::string::npos);
  EXPECT_NE(err.find("2 fiches en"), std::string::npos) << err;  // the summary counts the records walked: the invoice and its credit note
  // A tag opened with [# but never closed with #] stops the run with exit status 5.
  write(file("coupe.html"), "Début [#VNTEFAC.NUMERO_DOC");
  EXPECT_EQ(vntemail("transform '" + file("coupe.html") + "' --table VNTEFAC", &out, &err), 5);
  EXPECT_NE(err.find("Erreur : une balise du modèle n'est pas fermée"), std::string::npos) << err;
}

// Under the test harness the wizard has no terminal, so screen ADDVARPR closes without action.
// Exit status is still 0. The four parameters, empty ones included, are printed back exactly as
// received.
TEST_F(CliTest, AddVariableWizardWithoutTerminalIsCancelledAndGivesBackWhatItReceived) {
  struct Cas {
    const char* args;      // component, code, designation, field
    const char* expected;  // the parameters after the run
  };
  const Cas cas[] = {
      {"VNTEFAC '' '' ''", "[0] VNTEFAC\n[1] \n[2] \n[3] \n"},
      {"VNTEFAC NUMERODOC 'Numéro de la facture' I_VNTEFAC.NUMERO_DOC",
       "[0] VNTEFAC\n[1] NUMERODOC\n[2] Numéro de la facture\n[3] I_VNTEFAC.NUMERO_DOC\n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail(std::string("run VNTEMAIL AJOUT_VAR_PRED ") + c.args, &out, &err), 0) << err;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_NE(err.find("(pas de réponse possible : écran ADDVARPR fermé sans action)"), std::string::npos) << err;
  }
}

TEST_F(CliTest, PreviewShowsWhatTheSendDialogWouldFillAndNamesTagsWithoutValue) {
  std::string out, err;
  ASSERT_EQ(vntemail("init --demo", &out, &err), 0) << err;
  // The arguments are template code, component, then document key. Only the text before the date
  // is checked.
  ASSERT_EQ(vntemail("templates preview VNTEFAC VNTEFAC 42", &out, &err), 0) << err;
  EXPECT_NE(out.find("À            : compta@sgbois.fr\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Objet        : Votre facture n° F2026-0042 du "), std::string::npos) << out;
  EXPECT_NE(out.find("Toutes les balises ont une valeur pour ce document."), std::string::npos) << out;
  EXPECT_NE(out.find("(aperçu : rien n'a été envoyé)"), std::string::npos) << out;

  // A template of another code on the same invoice: a tag it does not define, and one whose
  // field this document does not have.
  write(file("essai.json"),
        document("{\"CODE\": \"ESSAI_FACT\", \"DESIG\": \"Essai\", \"DEST\": \"00000\", \"EMAIL_DEST\": "
                 "\"compta@exemple.fr\", \"OBJET_EMAIL\": \"Facture [NUMERODOC] [INCONNUE]\", \"MESSAGE_EMAIL\": "
                 "\"Montant : [FAUX]\", \"NOMTAG\": [\"NUMERODOC\", \"FAUX\"], \"CODECHAMPTAG\": "
                 "[\"I_VNTEFAC.NUMERO_DOC\", \"I_VNTEFAC.PAS_DE_CHAMP\"]}"));
  ASSERT_EQ(vntemail("templates import '" + file("essai.json") + "'", &out, &err), 0) << err;
  // The template code is given in lower case and still found, so the code lookup ignores case.
  ASSERT_EQ(vntemail("templates preview essai_fact VNTEFAC 42", &out, &err), 0) << err;
  EXPECT_NE(out.find("À            : compta@exemple.fr\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Objet        : Facture F2026-0042  INCONNUE\n"), std::string::npos) << out;
  // Tags without a value are listed in order of appearance, each with its reason. Only the start
  // of the FAUX reason is checked.
  EXPECT_NE(out.find("Balises sans valeur pour ce document :\n"
                     "  [INCONNUE] : balise absente du modèle, laissée telle quelle\n"
                     "  [FAUX] : le champ I_VNTEFAC.PAS_DE_CHAMP ne se résout pas : "),
            std::string::npos)
      << out;

  // Nothing to preview: a French error, exit 1.
  struct Refus {
    const char* args;
    const char* message;
  };
  const Refus refus[] = {
      {"NEXISTE VNTEFAC 42", "Erreur : aucun modèle n'a le code « NEXISTE ».\n"},
      {"VNTEFAC VNTEFAC 999", "Erreur : le document « 999 » du composant VNTEFAC n'existe pas.\n"},
      {"CONVENTION CONVENTION 1",
       "Erreur : l'aperçu vaut pour les documents de vente et d'achat, pas pour « CONVENTION ».\n"},
  };
  // Each refusal exits with 1, and standard error must equal the message exactly, with nothing
  // else printed.
  for (const Refus& r : refus) {
    EXPECT_EQ(vntemail(std::string("templates preview ") + r.args, &out, &err), 1) << r.args;
    EXPECT_EQ(err, r.message);
  }
  // Nothing was handed to any server.
  ASSERT_EQ(vntemail("journal --json", &out, &err), 0) << err;
  // No journal entry mentions VNTEFAC, so none of the previews sent anything.
  EXPECT_EQ(out.find("VNTEFAC"), std::string::npos) << out;
}

TEST_F(CliTest, ExportWritesTheNamedTemplatesOrAllToStandardOutputOrAFile) {
  ASSERT_EQ(vntemail("init"), 0);
  // Parsing is called with exceptions disabled, so bad JSON yields a discarded value. The lambda
  // then returns a marker that never equals an expected code list, and the case fails with a
  // readable message. Codes are joined in file order, each followed by a space.
  auto codes_in = [](const std::string& json) {
    nlohmann::json d = nlohmann::json::parse(json, nullptr, false);
    std::string codes;
    if (d.is_discarded()) return std::string("<pas du JSON>");
    for (const auto& m : d["modeles"]) codes += m["CODE"].get<std::string>() + " ";
    return codes;
  };
  struct Cas {
    std::string args;
    std::string file;  // where the JSON goes ("" = standard output)
    std::string codes;
  };
  // Codes are upper-cased ("vntefac" is exported as VNTEFAC). -o and --output may come before or
  // after the codes. A single path with no codes is the older form and writes all 22 templates.
  const Cas cas[] = {
      {"VNTEFAC", "", "VNTEFAC "},
      {"vntefac GENERAL", "", "VNTEFAC GENERAL "},
      {"VNTEFAC --output '" + file("une.json") + "'", file("une.json"), "VNTEFAC "},
      {"-o '" + file("deux.json") + "' VNTECOM VNTEDEV", file("deux.json"), "VNTECOM VNTEDEV "},
      {"'" + file("ancien.json") + "'", file("ancien.json"), ""},  // the older `export FILE`
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    ASSERT_EQ(vntemail("templates export " + c.args, &out, &err), 0) << err;
    std::string json = c.file.empty() ? out : read(c.file);
    if (c.codes.empty()) {
      EXPECT_EQ(nlohmann::json::parse(json)["modeles"].size(), 22u);
    } else {
      EXPECT_EQ(codes_in(json), c.codes);
    }
  }
  std::string out, err;
  // With neither codes nor a file, all 22 templates go to standard output.
  ASSERT_EQ(vntemail("templates export", &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["modeles"].size(), 22u);
  // An unknown code writes nothing; one that reads like a file says how to name a file.
  EXPECT_EQ(vntemail("templates export VNTEFAC NEXISTE --output '" + file("rien.json") + "'", &out, &err), 2);
  EXPECT_EQ(err, "Erreur : aucun modèle n'a le code « NEXISTE ». Rien n'a été exporté.\n");
  EXPECT_FALSE(std::filesystem::exists(file("rien.json")));
  // An argument that looks like a file name is still taken as a code. The error adds a hint to use
  // --output.
  EXPECT_EQ(vntemail("templates export VNTEFAC sauvegarde.json", &out, &err), 2);
  EXPECT_EQ(err,
            "Erreur : aucun modèle n'a le code « sauvegarde.json » (pour écrire dans un fichier : --output "
            "FICHIER). Rien n'a été exporté.\n");
}

// Hostile bytes in a template: an import that carries them is refused whole, and a template
// that already holds them (written straight into the database) is shown escaped by every
// command, its message keeping its line breaks.
class HostileTemplateTest : public CliTest {
 protected:
  // Sets the fields of template VNTEFAC to raw bytes (hexadecimal), past every check.
  void store_raw(const std::map<std::string, std::string>& hex_by_field) {
    // Each field is a separate SQL UPDATE run by Python's sqlite3 module, going around the
    // program's own checks. CAST(? AS TEXT) stores the decoded bytes as text, so invalid UTF-8
    // survives. The field name is pasted into both the SQL and the shell command, so it must be a
    // plain identifier. Python's output goes to py.txt and is shown if the command fails.
    for (const auto& [field, hex] : hex_by_field) {
      std::string command = "/usr/bin/python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            "c.execute(\"UPDATE \\\"GESCOM.VNTEMAIL\\\" SET \\\"" + field +
                            "\\\"=CAST(? AS TEXT) WHERE CODE=?\", (bytes.fromhex(sys.argv[2]), \"VNTEFAC\")); "
                            "c.commit()' '" + data() + "/vntemail.sqlite' " + hex + " >'" + file("py.txt") + "' 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << read(file("py.txt"));
    }
  }
  // The first raw control byte or invalid UTF-8 byte of `text` (0 when none); line breaks allowed.
  static int raw_byte(const std::string& text) {
    // Carriage return and tab also count as raw bytes here; only \n is allowed. For example,
    // "a\x07b" gives 7. 0xFE and 0xFF never occur in valid UTF-8. A C1 control encoded as C2
    // followed by a byte below 0xA0 is reported as 0x80, whatever the second byte is.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if ((b < 0x20 && b != '\n') || b == 0x7F || b == 0xFF || b == 0xFE) return b;
      if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0x80;
    }
    return 0;
  }
};

TEST_F(HostileTemplateTest, ControlCharactersAreRefusedAtImportAndNeverPrintedRaw) {
  ASSERT_EQ(vntemail("init --demo"), 0);
  ASSERT_EQ(vntemail("templates export '" + file("before.json") + "'"), 0);
  // Window title, screen clear, bell, the one-byte CSI: in JSON escapes.
  const char* const values[] = {"\\u001b]0;pris\\u0007", "\\u001b[2J", "a\\u0007b", "\\u009b31m"};
  // Each of the four values is tried in each of the five fields: 20 imports, each expected to be
  // refused on its own.
  for (const char* field : {"CODE", "DESIG", "OBJET_EMAIL", "MESSAGE_EMAIL", "EMAIL_DEST"}) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(field) + " " + value);
      // When the field under test is CODE, the hostile value is the code itself. Otherwise the
      // code is HOSTILE and the value goes into the named field.
      std::string object = std::string("{\"CODE\": \"") + (std::string(field) == "CODE" ? value : "HOSTILE") +
                           "\"" + (std::string(field) == "CODE" ? "" : ", \"" + std::string(field) + "\": \"" + value + "\"") +
                           "}";
      write(file("bad.json"), document(object));
      std::string out, err;
      EXPECT_EQ(vntemail("templates import '" + file("bad.json") + "'", &out, &err), 2);
      EXPECT_NE(err.find(std::string("le champ ") + field + " contient un caractère de contrôle"), std::string::npos)
          << err;
      // The error names the field but must not echo the raw bytes back to the terminal.
      EXPECT_EQ(raw_byte(err), 0) << err;
    }
  }
  // A message keeps its line breaks and tabs.
  write(file("lines.json"), document("{\"CODE\": \"LIGNES\", \"MESSAGE_EMAIL\": \"Bonjour,\\r\\n\\tligne deux\"}"));
  ASSERT_EQ(vntemail("templates import '" + file("lines.json") + "'"), 0);
  ASSERT_EQ(vntemail("templates export LIGNES --output '" + file("lines-out.json") + "'"), 0);
  // The export writes them back as the JSON escapes \r, \n and \t, not as raw bytes.
  EXPECT_NE(read(file("lines-out.json")).find("Bonjour,\\r\\n\\tligne deux"), std::string::npos);
  // Puts the snapshot templates back before bytes are written straight into VNTEFAC.
  ASSERT_EQ(vntemail("templates import --replace '" + file("before.json") + "'"), 0);

  // Already stored: ESC, BEL, CSI, invalid UTF-8, in every text the commands print.
  const char* const raw[] = {"1b5d303b707269730007", "1b5b324a", "c29b33316d", "fffe41"};
  for (const char* hex : raw) {
    SCOPED_TRACE(hex);
    // Every field gets a printable prefix ahead of the hostile bytes. The message prefix holds a
    // line break, which the check below expects to survive escaping.
    store_raw({{"DESIG", std::string("44") + hex},
               {"OBJET_EMAIL", std::string("4f") + hex},
               {"MESSAGE_EMAIL", std::string("6c69676e6520310a6c69676e652032") + hex},
               {"EMAIL_DEST", std::string("6140622e6672") + hex}});
    for (const char* command : {"templates list", "templates show VNTEFAC", "templates preview VNTEFAC VNTEFAC 42"}) {
      SCOPED_TRACE(command);
      std::string out, err;
      // The exit status is ignored; only the two streams are checked for raw bytes.
      vntemail(command, &out, &err);
      EXPECT_EQ(raw_byte(out), 0) << out;
      EXPECT_EQ(raw_byte(err), 0) << err;
      // list does not print the message, so the line-break check applies only to show and preview.
      if (std::string(command) != "templates list") {
        EXPECT_NE(out.find("ligne 1\nligne 2"), std::string::npos) << out;
      }
    }
  }
}

}  // namespace
