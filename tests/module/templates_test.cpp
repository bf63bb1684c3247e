// Mail templates: tagged texts turned into expressions, the default templates
// written into a real data folder, reads by code, and a dump of every default
// template compared with the golden file.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <regex>

#include "host/components/demo_data.h"
#include "host/runtime/storage/database.h"
#include "module_fixture.h"
#include "templates/message_tranches.h"

namespace {

const std::string kGolden =
    (std::filesystem::path(VNTEMAIL_SOURCE_DIR) / "tests" / "module" / "golden" / "modeles_defaut.txt").string();

class TemplatesTest : public ModuleTest {
 protected:
  /// RETOURNE_TEXTE_INTERPRETABLE on `texte`; the expression (starting from `retour`) and the code.
  std::pair<std::string, int> interpretable(const std::string& code, const std::string& texte,
                                            const std::string& retour = "") {
    Chaine vcode(code), vtexte(texte), vretour(retour);
    int rc = interface("RETOURNE_TEXTE_INTERPRETABLE", {&vcode, &vtexte, &vretour});
    return {vretour.str(), rc};
  }
  /// Value of an expression, or "<refusée : message>".
  static std::string evaluer(const std::string& expression) {
    Donnee d;
    std::string erreur;
    if (!Execute::execute(nullptr, expression, d, erreur)) return "<refusée : " + erreur + ">";
    return d.texte();
  }
  /// Codes of the template table in writing order, read from the SQLite file itself.
  std::vector<std::string> codes_en_ordre() {
    std::vector<std::string> codes;
    for (auto& bloc : lignes()) codes.push_back(bloc.front().second);
    return codes;
  }
  /// Every record of the template table, in writing order, as (column, value) pairs.
  std::vector<std::vector<std::pair<std::string, std::string>>> lignes() {
    host->data();  // the file exists once the host has opened its data folder
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    sqlite3* db = nullptr;
    std::string chemin = dir.file(host::storage::Database::file_name);
    if (sqlite3_open_v2(chemin.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "base illisible : " << chemin;
      sqlite3_close(db);
      return out;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT * FROM \"GESCOM.VNTEMAIL\" ORDER BY rowid", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      // No template written yet: the table may not exist.
      sqlite3_close(db);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::pair<std::string, std::string>> ligne;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        ligne.emplace_back(sqlite3_column_name(st, i), v ? reinterpret_cast<const char*>(v) : "");
      }
      out.push_back(std::move(ligne));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  /// A readable dump of one record: plain fields always, tag entries when not free.
  /// The creation date and time are checked here and shown as placeholders.
  std::string bloc(const std::vector<std::pair<std::string, std::string>>& ligne) {
    std::map<std::string, std::string> v(ligne.begin(), ligne.end());
    std::string out = "[" + v["CODE"] + "]\n";
    Table t(nullptr, "GESCOM", "VNTEMAIL");
    EXPECT_EQ(t.lireCle("CODE", Chaine(v["CODE"])), 0) << v["CODE"];
    EXPECT_EQ(Champ("DATE_CREATION", t).texte(), Date::dateCourante().texte()) << v["CODE"];
    EXPECT_TRUE(std::regex_match(v["HEURE_CREATION"], std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << v["CODE"] << " " << v["HEURE_CREATION"];
    for (const auto& [colonne, valeur] : ligne) {
      if (colonne.find('#') != std::string::npos) continue;
      std::string montre = valeur;
      if (colonne == "DATE_CREATION") montre = "<date du jour>";
      if (colonne == "HEURE_CREATION") montre = "<heure de création>";
      out += colonne + " = \"" + montre + "\"\n";
    }
    for (int i = 1; i <= 10; ++i) {
      std::string n = std::to_string(i);
      std::string nom = v["NOMTAG#" + n], champ = v["CODECHAMPTAG#" + n], libelle = v["LIBELTAG#" + n];
      if (nom.empty() && champ.empty() && libelle.empty()) continue;
      out += "TAG " + n + " = \"" + nom + "\", \"" + champ + "\", \"" + libelle + "\"\n";
    }
    return out + "\n";
  }
  std::string dump() {
    std::string out;
    for (auto& l : lignes()) out += bloc(l);
    return out;
  }
  /// A template written through the program's own table, with its tags.
  void modele(const std::string& code, std::vector<std::pair<std::string, std::string>> tags) {
    Table t(nullptr, "GESCOM", "VNTEMAIL");
    t.vider();
    Champ("CODE", t) = code;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      Champ("NOMTAG", t, 1, static_cast<int>(i) + 1) = tags[i].first;
      Champ("CODECHAMPTAG", t, 1, static_cast<int>(i) + 1) = tags[i].second;
    }
    ASSERT_EQ(t.creer(), 0) << code;
  }
  void facture_demo() {
    host::seed_demo_data(*host, host::DemoOptions{});
    Chaine id(host::demo::kInvoice);
    ASSERT_EQ(call("*1", "VNTEFAC", "LECTURE", {&id}), 0);
  }
};

TEST_F(TemplatesTest, TagInterpretationCases) {
  ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  facture_demo();
  // NUM twice (the first entry wins), VIDE without field, DIX in the last entry.
  modele("ESSAI", {{"NUM", "I_VNTEFAC.NUMERO_DOC"},
                   {"VIDE", ""},
                   {"NUM", "I_VNTEFAC.IDENT"},
                   {"", ""},
                   {"", ""},
                   {"", ""},
                   {"", ""},
                   {"", ""},
                   {"", ""},
                   {"DIX", "I_VNTEFAC.IDENT"}});
  struct Case {
    const char* code;
    const char* texte;
    const char* expression;
    const char* valeur;
  } cases[] = {
      // The default invoice template's subject and message, as the send dialog reads them.
      {"VNTEFAC", "Votre facture n° [NUMERODOC] du [DATEDOC]",
       "\"Votre facture n° \"+I_VNTEFAC.NUMERO_DOC+\" du \"+I_VNTEFAC.DATE_CREATION",
       "Votre facture n° F2026-0042 du 06/12/2026"},
      {"VNTEFAC", "Veuillez trouver ci-joint la facture n° [NUMERODOC]",
       "\"Veuillez trouver ci-joint la facture n° \"+I_VNTEFAC.NUMERO_DOC",
       "Veuillez trouver ci-joint la facture n° F2026-0042"},
      // Known tags: at the start, in the middle, at the end, side by side, in the tenth entry.
      {"ESSAI", "[NUM] payée", "I_VNTEFAC.NUMERO_DOC+\" payée\"", "F2026-0042 payée"},
      {"ESSAI", "n° [NUM]", "\"n° \"+I_VNTEFAC.NUMERO_DOC", "n° F2026-0042"},
      {"ESSAI", "[NUM][NUM]", "I_VNTEFAC.NUMERO_DOC+I_VNTEFAC.NUMERO_DOC", "F2026-0042F2026-0042"},
      {"ESSAI", "ident [DIX].", "\"ident \"+I_VNTEFAC.IDENT+\".\"", "ident 42."},
      // Unknown tags keep their name as text, one space added behind text.
      {"ESSAI", "Réf [INCONNU] fin", "\"Réf  INCONNU\"+\" fin\"", "Réf  INCONNU fin"},
      {"ESSAI", "[INCONNU]", "\"INCONNU\"", "INCONNU"},
      {"ESSAI", "[]", "\"\"", ""},
      {"ESSAI", "a [num]", "\"a  num\"", "a  num"},
      // A tag with an empty field is unknown.
      {"ESSAI", "x [VIDE]", "\"x  VIDE\"", "x  VIDE"},
      // "[" without "]" further on: the rest is one literal, bracket included.
      {"ESSAI", "[NUM] et [reste", "I_VNTEFAC.NUMERO_DOC+\" et [reste\"", "F2026-0042 et [reste"},
      // "]" before "[" is text, never the end of a tag, and nothing is repeated.
      {"ESSAI", "a]b[NUM]c", "\"a]b\"+I_VNTEFAC.NUMERO_DOC+\"c\"", "a]bF2026-0042c"},
      {"ESSAI", "] [INCONNU]", "\"]  INCONNU\"", "]  INCONNU"},
      // Texts without a pair of brackets: the template is not read (an unknown code is no error).
      {"ABSENT", "", "", nullptr},
      {"ABSENT", "Sans crochet", "\"Sans crochet\"", "Sans crochet"},
      {"ABSENT", "Seulement [ ouvert", "\"Seulement [ ouvert\"", "Seulement [ ouvert"},
      {"ABSENT", "Seulement ] fermé", "\"Seulement ] fermé\"", "Seulement ] fermé"},
      // The formula prefix, in any case, with "=" or ":": the rest is the expression.
      {"ABSENT", "FORMULE=I_VNTEFAC.NUMERO_DOC", "I_VNTEFAC.NUMERO_DOC", "F2026-0042"},
      {"ABSENT", "formule=\"n° \"+I_VNTEFAC.IDENT", "\"n° \"+I_VNTEFAC.IDENT", "n° 42"},
      {"ABSENT", "Formule:[NUM]", "[NUM]", nullptr},
      {"ABSENT", "formule", "\"formule\"", "formule"},
      // Quotes inside the text are doubled: the text reads back as itself, never as code.
      {"ESSAI", "Commande \"urgente\" n° [NUM]", "\"Commande \"\"urgente\"\" n° \"+I_VNTEFAC.NUMERO_DOC",
       "Commande \"urgente\" n° F2026-0042"},
      {"ESSAI", "x\"+I_VNTEFAC.IDENT+\"y [NUM]", "\"x\"\"+I_VNTEFAC.IDENT+\"\"y \"+I_VNTEFAC.NUMERO_DOC",
       "x\"+I_VNTEFAC.IDENT+\"y F2026-0042"},
      {"ESSAI", "[a\"b] \"", "\"a\"\"b\"+\" \"\"\"", "a\"b \""},
  };
  for (const auto& c : cases) {
    auto [expression, rc] = interpretable(c.code, c.texte);
    EXPECT_EQ(rc, 0) << c.texte;
    EXPECT_EQ(expression, c.expression) << c.texte;
    if (c.valeur) {
      EXPECT_EQ(evaluer(expression), c.valeur) << c.texte << " -> " << expression;
    }
  }

  // A missing template: code 1 and the result left as the caller gave it.
  auto [inchange, rc] = interpretable("ABSENT", "n° [NUM]", "déjà là");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(inchange, "déjà là");
}

TEST_F(TemplatesTest, TextsWithoutTagsEvaluateBackToThemselves) {
  const char* textes[] = {
      "Bonjour",
      "\"",
      "\"\"",
      "Il a dit \"oui\" puis \"non\"",
      "\"+I_VNTEFAC.IDENT+\"",
      "a\\b\\\"c",
      "Ligne 1@Ligne 2",
      "Total : 12,50 € + TVA",
      "Tag sans fin [NUMERODOC",
      "😀 \"é\" ",
  };
  for (const char* t : textes) {
    auto [expression, rc] = interpretable("GENERAL", t);
    EXPECT_EQ(rc, 0) << t;
    EXPECT_TRUE(Donnee::analyse(expression)) << t << " -> " << expression;
    EXPECT_EQ(evaluer(expression), t) << expression;
  }
}

TEST_F(TemplatesTest, DefaultTemplatesAreWrittenOnceAndInOrder) {
  const std::vector<std::string> vente = {"GENERAL", "VNTEFAC",  "VNTCLI_FACTEL", "VNTEABO",
                                          "VNTECOM", "QPREDEV",  "VNTEDEV",       "VNTEBL",
                                          "QPRECOM", "VNTECH",   "M_ATTFIS",      "VNTREGL"};
  EXPECT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  EXPECT_EQ(codes_en_ordre(), vente);
  EXPECT_EQ(logged_errors(), "");

  // A second call writes nothing, and leaves an edited template as it is.
  Table t(nullptr, "GESCOM", "VNTEMAIL");
  ASSERT_EQ(t.lireCle("CODE", Chaine("GENERAL")), 0);
  Champ("OBJET_EMAIL", t) = "Objet modifié";
  ASSERT_EQ(t.modifier(), 0);
  EXPECT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  EXPECT_EQ(codes_en_ordre(), vente);
  ASSERT_EQ(t.lireCle("CODE", Chaine("GENERAL")), 0);
  EXPECT_EQ(Champ("OBJET_EMAIL", t).texte(), "Objet modifié");

  // Any template at all, even a stranger, keeps the defaults out.
  for (const auto& code : vente) {
    ASSERT_EQ(t.lireCle("CODE", Chaine(code)), 0);
    ASSERT_EQ(t.supprimer(), 0);
  }
  modele("PERSO", {});
  EXPECT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  EXPECT_EQ(codes_en_ordre(), std::vector<std::string>{"PERSO"});

  // The single-template procedures write theirs whatever the table holds.
  EXPECT_EQ(interface("INIT_PAR_1001"), 0);
  EXPECT_EQ(interface("INIT_PARAM_1038"), 0);
  EXPECT_EQ(interface("INIT_PARAM_2806"), 0);
  EXPECT_EQ(codes_en_ordre(), (std::vector<std::string>{"PERSO", "VNTECH", "VNTREGL", "M_ATTFIS"}));
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(TemplatesTest, TrainingTemplatesAndTheirSingleProcedures) {
  // Rows 8, 9 and 10 written alone are the same as in the full set.
  EXPECT_EQ(interface("INIT_PARAM_DIDACTIS_257"), 0);
  EXPECT_EQ(interface("INIT_PARAM_DIDACTIS_280"), 0);
  EXPECT_EQ(interface("INIT_PARAM_DIDACTIS_298"), 0);
  EXPECT_EQ(codes_en_ordre(), (std::vector<std::string>{"LETTRE", "QUESTIONNAIRE2", "QUESTANI"}));
  std::string seuls = dump();
  Table t(nullptr, "GESCOM", "VNTEMAIL");
  for (const char* code : {"LETTRE", "QUESTIONNAIRE2", "QUESTANI"}) {
    ASSERT_EQ(t.lireCle("CODE", Chaine(code)), 0);
    ASSERT_EQ(t.supprimer(), 0);
  }
  EXPECT_EQ(interface("INIT_PARAM_DIDACTIS"), 0);
  EXPECT_EQ(codes_en_ordre(),
            (std::vector<std::string>{"GENERAL_DIDACTIS", "ATTESTATION", "INVITATION", "QUESTIONNAIRE", "CONVENTION",
                                      "PRESENCE", "SIGNALETIQUE", "LETTRE", "QUESTIONNAIRE2", "QUESTANI"}));
  std::string tous = dump();
  EXPECT_NE(tous.find(seuls), std::string::npos) << seuls;

  // Run again on an installation that has them: the existing codes are skipped, no failure.
  for (const char* procedure : {"INIT_PARAM_DIDACTIS_257", "INIT_PARAM_DIDACTIS", "INIT_PAR_1001", "INIT_PAR_1001"}) {
    SCOPED_TRACE(procedure);
    EXPECT_EQ(interface(procedure), 0);
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(TemplatesTest, ATemplateThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  // Codes already there are the administrator's: skipped silently, left as they are.
  modele("ATTESTATION", {});
  modele("QUESTANI", {});
  // The second table write (INVITATION; GENERAL_DIDACTIS is the first, ATTESTATION is skipped) fails
  // as on a full disk.
  host->faults().fail_call(2);
  EXPECT_NE(interface("INIT_PARAM_DIDACTIS"), 0);
  host->faults().fail_call(0);
  auto codes = codes_en_ordre();
  EXPECT_EQ(codes, (std::vector<std::string>{"ATTESTATION", "QUESTANI", "GENERAL_DIDACTIS", "QUESTIONNAIRE",
                                             "CONVENTION", "PRESENCE", "SIGNALETIQUE", "LETTRE", "QUESTIONNAIRE2"}));
  std::string erreurs = logged_errors();
  EXPECT_NE(erreurs.find("Échec dans la branche INIT_PARAM_DIDACTIS de VNTEMAIL-INTERFACE : Modèle non écrit : "
                         "INVITATION"),
            std::string::npos)
      << erreurs;
  EXPECT_EQ(erreurs.find("Modèle non écrit : ATTESTATION"), std::string::npos) << erreurs;
  EXPECT_EQ(erreurs.find("Modèle non écrit : QUESTANI"), std::string::npos) << erreurs;
  Table t(nullptr, "GESCOM", "VNTEMAIL");
  ASSERT_EQ(t.lireCle("CODE", Chaine("ATTESTATION")), 0);
  EXPECT_EQ(Champ("OBJET_EMAIL", t).texte(), "");
}

TEST_F(TemplatesTest, ReadByCodeFillsTheInterfaceRecordOrEmptiesIt) {
  ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  Table i(nullptr, "", "I_VNTEMAIL");
  Champ code("CODE", i), objet("OBJET_EMAIL", i), dest("DEST", i);
  ChampT nom("NOMTAG", i, nullptr);
  Chaine vntefac("VNTEFAC");
  EXPECT_EQ(interface("LECTURE_CODE", {&vntefac}), 0);
  EXPECT_EQ(code.texte(), "VNTEFAC");
  EXPECT_EQ(objet.texte(), "Votre facture n° [NUMERODOC] du [DATEDOC]");
  EXPECT_EQ(dest.texte(), "01000");
  EXPECT_EQ(nom[1].texte(), "DATEDOC");
  Chaine absent("INCONNU");
  EXPECT_NE(interface("LECTURE_CODE", {&absent}), 0);
  EXPECT_EQ(code.texte(), "");
  EXPECT_EQ(objet.texte(), "");
  EXPECT_EQ(nom[1].texte(), "");
}

TEST_F(TemplatesTest, DefaultTemplatesMatchTheGoldenFile) {
  ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0);
  ASSERT_EQ(interface("INIT_PARAM_DIDACTIS"), 0);
  std::string actuel = dump();
  if (std::getenv("VNT_REGENERER_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(kGolden).parent_path());
    write_file(kGolden, actuel);
  }
  std::string attendu = read_file(kGolden);
  ASSERT_FALSE(attendu.empty()) << "fichier de référence absent : " << kGolden;
  EXPECT_EQ(actuel, attendu);
}

// A message of n characters, with "é", "€" and "😀" around characters 255-256 and 510-511.
std::string message_de(long n) {
  static const char* const autour[] = {"é", "€", "😀", "é"};
  std::string out;
  for (long i = 1; i <= n; ++i) {
    if (i >= 254 && i <= 257) out += autour[i - 254];
    else if (i >= 509 && i <= 512) out += autour[i - 509];
    else if (i % 50 == 0) out += "😀";
    else out += static_cast<char>('a' + i % 26);
  }
  return out;
}

TEST_F(TemplatesTest, MessageSlicesRoundTripThroughTheTableByCharacters) {
  struct Case {
    long longueur;
    long tranches[3];  // characters in MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3
  } cases[] = {
      {0, {0, 0, 0}},       {1, {1, 0, 0}},       {255, {255, 0, 0}},   {256, {255, 1, 0}},
      {510, {255, 255, 0}}, {511, {255, 255, 1}}, {765, {255, 255, 255}},
  };
  Table t(nullptr, "GESCOM", "VNTEMAIL");
  for (const auto& c : cases) {
    std::string code = "L" + std::to_string(c.longueur);
    Chaine message(message_de(c.longueur));
    ASSERT_EQ(message.longueur(), c.longueur);
    t.vider();
    Champ("CODE", t) = code;
    std::string erreur;
    ASSERT_TRUE(ecrireMessage(t, message, erreur)) << erreur;
    ASSERT_EQ(t.creer(), 0) << code << "\n" << logged_errors();

    ASSERT_EQ(t.lireCle("CODE", Chaine(code)), 0);
    EXPECT_EQ(lireMessage(t).str(), message.str()) << code;
    const char* champs[] = {"MESSAGE_EMAIL", "MESSAGE_EMAIL2", "MESSAGE_EMAIL3"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Chaine(Champ(champs[i], t)).longueur(), c.tranches[i]) << code << " " << i;
    // Read by code the way the send dialog does, through the interface record.
    Chaine vcode(code);
    ASSERT_EQ(interface("LECTURE_CODE", {&vcode}), 0);
    Table i(nullptr, "", "I_VNTEMAIL");
    EXPECT_EQ(joindreMessage(Champ("MESSAGE_EMAIL", i), Champ("MESSAGE_EMAIL2", i), Champ("MESSAGE_EMAIL3", i)).str(),
              message.str());
  }
  // The last record read is the 765-character one: cut after characters 255 and 510, not bytes.
  EXPECT_EQ(Chaine(Champ("MESSAGE_EMAIL", t)).droite(2).str(), "é€");
  EXPECT_EQ(Chaine(Champ("MESSAGE_EMAIL2", t)).sousChaine(1, 2).str(), "😀é");
  EXPECT_EQ(Chaine(Champ("MESSAGE_EMAIL2", t)).droite(1).str(), "€");
  EXPECT_EQ(Chaine(Champ("MESSAGE_EMAIL3", t)).sousChaine(1, 2).str(), "😀é");

  // Over 765 characters: refused, the record untouched, nothing cut.
  ASSERT_EQ(t.lireCle("CODE", Chaine("L256")), 0);
  std::string erreur;
  std::array<std::string, 3> tranches{"a", "b", "c"};
  EXPECT_FALSE(couperMessage(Chaine(message_de(766)), tranches, erreur));
  EXPECT_EQ(erreur, "Le message compte 766 caractères : un modèle en accepte 765 au plus.");
  EXPECT_EQ(tranches, (std::array<std::string, 3>{"a", "b", "c"}));
  erreur.clear();
  EXPECT_FALSE(ecrireMessage(t, Chaine(message_de(1000)), erreur));
  EXPECT_EQ(erreur, "Le message compte 1000 caractères : un modèle en accepte 765 au plus.");
  EXPECT_EQ(lireMessage(t).str(), message_de(256));
}

}  // namespace
