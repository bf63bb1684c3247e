// The token transformer on real model and result files in a temp folder,
// walking real client records with their linked addresses, contacts and
// representatives.
#include <ctime>
#include <filesystem>
#include <regex>

#include "host/runtime/storage/stored_table.h"
#include "module_fixture.h"

namespace {

namespace fs = std::filesystem;

class TransformerTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    insert("VNTADR", {{"IDENT", "A1"}, {"EMAIL", "compta@durand.fr"}});
    insert("VNTREPR", {{"IDENT", "R01"}, {"NOM", "Martin"}});
    insert("VNTCONTA", {{"IDENT", "K1"}, {"NOM", "Leroy"}});
    insert("VNTCLI", {{"IDENT", "C1"}, {"CODE", "DURAND"}, {"RSOC", "Durand et Fils"}, {"VNTADRF_IDENT", "A1"}});
    insert("VNTCLI", {{"IDENT", "C2"}, {"CODE", "ELAN"}, {"RSOC", "Élan Matériaux"}});
    insert("VNTCLI", {{"IDENT", "C3"}, {"CODE", "DUPONT"}, {"RSOC", "Dupont \"SA\""}});
  }
  /// Gives a field of the client table another link descriptor in the field dictionary.
  void link(const std::string& field, const std::string& descriptor) {
    auto t = host->data().table("@@", "$CHP$");
    auto r = t.read("GESCOM.VNTCLI." + field);
    ASSERT_TRUE(r.ok()) << field;
    ASSERT_TRUE(r->set("LIEN", descriptor).ok());
    ASSERT_TRUE(t.update(*r).ok());
  }

  struct Resultat {
    int code;       // method error code of the run
    long long erreur;  // P_ERREUR as the caller's variable holds it
  };
  /// Runs TRANSFORMER on the client table.
  Resultat transformer(const std::string& modele, const std::string& resultat, const std::string& filtre = "") {
    Entier erreur(-1);
    Chaine fichier(modele), fichier_resultat(resultat), base("GESCOM"), table("VNTCLI"), vfiltre(filtre);
    EvtParamRef e{&erreur, &fichier, &fichier_resultat, &base, &table, &vfiltre};
    int code = host::run_module(*host, nullptr, "VNTEMAIL", "TRANSFORMER", &e);
    return {code, erreur.entier()};
  }
  /// A model file in the temp folder.
  std::string modele(const std::string& contenu, const std::string& nom = "modele.txt") {
    std::string chemin = dir.file(nom);
    write_file(chemin, contenu);
    return chemin;
  }
  /// A result-name expression giving one file per client in the temp folder.
  std::string par_client(const std::string& suffixe = ".txt") {
    return "\"" + dir.file("r_") + "\"+VNTCLI.IDENT+\"" + suffixe + "\"";
  }
  std::string r(const std::string& ident) { return read_file(dir.file("r_" + ident + ".txt")); }
  /// Names in the temp folder, sorted, without the data base and log files.
  std::vector<std::string> fichiers() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir.path())) {
      std::string n = e.path().filename().string();
      if (n.rfind("vntemail.sqlite", 0) == 0 || n == "vntemail.log") continue;
      out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(TransformerTest, TokensAreReplacedOncePerRecord) {
  struct Case {
    const char* modele;
    std::vector<std::string> attendus;  // C1, C2, C3
  } cases[] = {
      // No token: the model itself, once per record.
      {"<p>Bonjour</p>", {"<p>Bonjour</p>", "<p>Bonjour</p>", "<p>Bonjour</p>"}},
      // Adjacent tokens, and a token at the very start.
      {"[#VNTCLI.CODE#][#VNTCLI.RSOC#]!", {"DURANDDurand et Fils!", "ELANÉlan Matériaux!", "DUPONTDupont \"SA\"!"}},
      // A value holding the markers is never expanded again.
      {"<[#\"[#\"+VNTCLI.CODE+\"#\"+\"]\"#]>", {"<[#DURAND#]>", "<[#ELAN#]>", "<[#DUPONT#]>"}},
      // A closing marker with no opening one is text, before and after the tokens.
      {"Remise #] [#VNTCLI.IDENT#] fin #]", {"Remise #] C1 fin #]", "Remise #] C2 fin #]", "Remise #] C3 fin #]"}},
      // The counter I sees 1 for the first record.
      {"n°[#I#]", {"n°1", "n°2", "n°3"}},
  };
  for (const auto& c : cases) {
    auto res = transformer(modele(c.modele), par_client());
    EXPECT_EQ(res.code, 0) << c.modele;
    EXPECT_EQ(res.erreur, 0) << c.modele;
    EXPECT_EQ((std::vector<std::string>{r("C1"), r("C2"), r("C3")}), c.attendus) << c.modele;
  }
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(TransformerTest, UnclosedTokenGivesFiveAndACutOutput) {
  auto res = transformer(modele("A [#VNTCLI.CODE#] B [#VNTCLI.RSOC fin"), par_client());
  EXPECT_EQ(res.erreur, 5);
  EXPECT_EQ(res.code, 5);
  EXPECT_EQ(r("C1"), "A DURAND");
  EXPECT_EQ(r("C3"), "A DUPONT") << "every record starts again from the whole model";
}

TEST_F(TransformerTest, BadExpressionLeavesAVisiblePlaceholder) {
  auto res = transformer(modele("x [#1 +#] y [#VNTCLI.NEXISTE#] z"), par_client(), "VNTCLI.IDENT==\"C1\"");
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C1"), "x [# ERREUR #] y [# ERREUR #] z");
  EXPECT_EQ(dialogs.texts_of("message"),
            (std::vector<std::string>{"Expression invalide :@1 +", "Expression invalide :@VNTCLI.NEXISTE"}));
}

TEST_F(TransformerTest, FilterAndResultNames) {
  struct Case {
    const char* quoi;
    const char* modele;                 // file name of the model
    std::string resultat;               // the result-name expression
    const char* filtre;
    std::vector<std::string> fichiers;  // the folder afterwards
    const char* lu;                     // one result and its text
    const char* texte;
  } cases[] = {
      {"a filter keeps only the records whose value is not 0", "modele.txt", par_client(), "VNTCLI.IDENT!=\"C2\"",
       {"modele.txt", "r_C1.txt", "r_C3.txt"}, "r_C3.txt", "DUPONT"},
      {"a name without quotes is one file for all: each record overwrites it, the last remains", "modele.txt",
       dir.file("unique.txt"), "", {"modele.txt", "unique.txt"}, "unique.txt", "DUPONT"},
      {"empty name, model without a point: numbered names", "lettre", "", "",
       {"lettre", "lettre.TR1", "lettre.TR2", "lettre.TR3"}, "lettre.TR2", "ELAN"},
      {"empty name, model with a point: the table's first field between \"_\" and the extension", "lettre.v2.html", "",
       "", {"lettre.v2.html", "lettre.v2_C1.html", "lettre.v2_C2.html", "lettre.v2_C3.html"}, "lettre.v2_C3.html",
       "DUPONT"},
      // Before quoting, this name was an expression of its own and IDENT was evaluated in it.
      {"the model path is quoted in the default name", "c\"+IDENT+\"d.txt", "", "",
       {"c\"+IDENT+\"d.txt", "c\"+IDENT+\"d_C1.txt", "c\"+IDENT+\"d_C2.txt", "c\"+IDENT+\"d_C3.txt"},
       "c\"+IDENT+\"d_C2.txt", "ELAN"},
      {"a quote in a model without a point", "sans\"point", "", "",
       {"sans\"point", "sans\"point.TR1", "sans\"point.TR2", "sans\"point.TR3"}, "sans\"point.TR3", "DUPONT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoi);
    for (const auto& n : fichiers()) fs::remove(dir.file(n));
    auto res = transformer(modele("[#VNTCLI.CODE#]", c.modele), c.resultat, c.filtre);
    EXPECT_EQ(res.erreur, 0);
    EXPECT_EQ(fichiers(), c.fichiers);
    EXPECT_EQ(read_file(dir.file(c.lu)), c.texte);
  }
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
}

TEST_F(TransformerTest, LinkedRecordsAreReadAndAFailedReadLeavesThemEmpty) {
  // C1 has an address, C2 and C3 none: the address of C1 must not reach C2's letter.
  auto res = transformer(modele("[#VNTCLI.CODE#] <[#I_VNTADR.EMAIL#]>"), par_client());
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C1"), "DURAND <compta@durand.fr>");
  EXPECT_EQ(r("C2"), "ELAN <>");
  EXPECT_EQ(r("C3"), "DUPONT <>");

  // A range takes characters 3 to 5 of the field as the key; a context reads into its own record.
  link("VNTREPR_IDENT", "C VNTREPR(3,5)");
  link("VNTCONTA_IDENT", "C VNTCONTA=CONTA_CLI");
  set("", "VNTCLI", "C1", "VNTREPR_IDENT", "xxR01yy");
  set("", "VNTCLI", "C1", "VNTCONTA_IDENT", "K1");
  set("", "VNTCLI", "C3", "VNTREPR_IDENT", "xxR09yy");
  res = transformer(modele("[#I_VNTREPR.NOM#]|[#I_CONTA_CLI.NOM#]|[#I_VNTCONTA.NOM#]"), par_client());
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C1"), "Martin|Leroy|");
  EXPECT_EQ(r("C2"), "||");
  EXPECT_EQ(r("C3"), "||") << "an unknown representative leaves no earlier one behind";
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
}

TEST_F(TransformerTest, ModelThatCannotBeObtainedOrReadStopsTheRun) {
  // Missing and the file dialog cancelled: 1, nothing written.
  auto res = transformer(dir.file("absent.html"), par_client());
  EXPECT_EQ(res.erreur, 1);
  EXPECT_NE(res.code, 0);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, "save_file");
  EXPECT_EQ(dialogs.shown[0].title, "Fichier modèle");

  // Present but unreadable (a folder): 1 as well, and no empty results.
  fs::create_directory(dir.file("dossier.html"));
  res = transformer(dir.file("dossier.html"), par_client());
  EXPECT_EQ(res.erreur, 1);
  EXPECT_NE(res.code, 0);
  EXPECT_EQ(fichiers(), std::vector<std::string>{"dossier.html"});
  EXPECT_EQ(dialogs.texts_of("message"),
            std::vector<std::string>{"Impossible de lire le fichier modèle :@" + dir.file("dossier.html")});

  // Chosen in the dialog: the run goes on with the chosen file.
  std::string choisi = modele("[#VNTCLI.IDENT#]", "choisi.html");
  dialogs.files.push_back(choisi);
  res = transformer(dir.file("absent.html"), par_client());
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C2"), "C2");
}

TEST_F(TransformerTest, FailedWriteIsReportedAndTheFirstFailureIsKept) {
  // C2's result goes to a folder that does not exist; C1 and C3 are written.
  fs::create_directory(dir.file("DURAND"));
  fs::create_directory(dir.file("DUPONT"));
  std::string nom = "\"" + dir.path() + "/\"+VNTCLI.CODE+\"/lettre.txt\"";
  auto res = transformer(modele("[#VNTCLI.RSOC#]"), nom);
  EXPECT_NE(res.erreur, 0) << "a batch with one failed record is no success";
  EXPECT_NE(res.erreur, 1);
  EXPECT_NE(res.erreur, 5);
  EXPECT_EQ(res.code, res.erreur);
  EXPECT_EQ(read_file(dir.file("DURAND/lettre.txt")), "Durand et Fils");
  EXPECT_EQ(read_file(dir.file("DUPONT/lettre.txt")), "Dupont \"SA\"");
  std::string manquant = dir.path() + "/ELAN/lettre.txt";
  EXPECT_EQ(dialogs.texts_of("message"),
            std::vector<std::string>{"Impossible d'écrire le fichier résultat :@" + manquant});
  EXPECT_NE(logged_errors().find(manquant), std::string::npos) << logged_errors();

  // The first failure of the run is the outcome: here the first record's unclosed token.
  fs::remove_all(dir.file("DUPONT"));
  res = transformer(modele("[#VNTCLI.RSOC"), nom);
  EXPECT_EQ(res.erreur, 5) << "the first record's outcome comes first";
}

TEST_F(TransformerTest, ValuesAreEscapedInHtmlModelsOnly) {
  // A client name that is markup: in an HTML model it must stay text, or the next
  // mail would carry (and its sender embed) whatever the markup names.
  const std::string nom = "<img src=\"/etc/passwd\"> & l'atelier";
  set("", "VNTCLI", "C1", "RSOC", nom);
  const std::string echappe = "&lt;img src=&quot;/etc/passwd&quot;&gt; &amp; l&#39;atelier";
  struct Case {
    const char* modele;
    std::string attendu;
  } cases[] = {
      {"lettre.html", echappe}, {"LETTRE.HTM", echappe}, {"lettre.Html", echappe},
      {"lettre.txt", nom},      {"lettre", nom},         {"lettre.html.txt", nom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modele);
    auto res = transformer(modele("<p>[#VNTCLI.RSOC#]</p>", c.modele), par_client(), "VNTCLI.IDENT==\"C1\"");
    EXPECT_EQ(res.erreur, 0);
    EXPECT_EQ(r("C1"), "<p>" + c.attendu + "</p>");
  }
  // The marker of a bad token is not touched.
  auto res = transformer(modele("[#1 +#]", "mauvais.html"), par_client(), "VNTCLI.IDENT==\"C1\"");
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C1"), "[# ERREUR #]");
}

TEST_F(TransformerTest, ResultNamesNeverLeaveTheirFolder) {
  const std::string out = dir.file("out");
  fs::create_directories(out + "/sous");
  fs::create_directory_symlink(dir.path(), out + "/lien");  // a folder inside that leads out
  const std::string vers_out = "\"" + out + "/\"+VNTCLI.CODE+\".txt\"";
  struct Case {
    const char* quoi;
    std::string expression;
    std::string code;     // C2's CODE
    std::string refuse;   // the refused name, "" when written
    std::string dossier;  // the folder the message names
  } cases[] = {
      {"../ dans une valeur", vers_out, "../evasion", out + "/../evasion.txt", out},
      {"../ plus loin", vers_out, "sous/../../evasion", out + "/sous/../../evasion.txt", out},
      {"lien vers l'extérieur", vers_out, "lien/evasion", out + "/lien/evasion.txt", out},
      {"sous-dossier admis", vers_out, "sous/admis", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoi);
    dialogs.shown.clear();
    set("", "VNTCLI", "C2", "CODE", c.code);
    auto res = transformer(modele("[#VNTCLI.RSOC#]"), c.expression);
    EXPECT_EQ(fs::exists(dir.file("evasion.txt")), false);
    EXPECT_EQ(read_file(out + "/DURAND.txt"), "Durand et Fils") << "the other records are written";
    EXPECT_EQ(read_file(out + "/DUPONT.txt"), "Dupont \"SA\"");
    if (c.refuse.empty()) {
      EXPECT_EQ(res.erreur, 0);
      EXPECT_EQ(read_file(out + "/" + c.code + ".txt"), "Élan Matériaux");
      EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(res.erreur, 6);
      EXPECT_EQ(res.code, 6);
      EXPECT_EQ(dialogs.texts_of("message"),
                std::vector<std::string>{"Nom de fichier résultat refusé, il sort du dossier « " + c.dossier +
                                         " » :@" + c.refuse});
    }
  }
  EXPECT_EQ(fichiers(), (std::vector<std::string>{"modele.txt", "out"}));

  // A name that is all evaluated has no fixed folder: the current one is its folder.
  dialogs.shown.clear();
  set("", "VNTCLI", "C2", "RSOC", dir.file("evasion"));
  auto res = transformer(modele("[#VNTCLI.RSOC#]"), "VNTCLI.RSOC+\".txt\"", "VNTCLI.IDENT==\"C2\"");
  EXPECT_EQ(res.erreur, 6);
  EXPECT_FALSE(fs::exists(dir.file("evasion.txt")));
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{"Nom de fichier résultat refusé, il sort du dossier "
                                                                  "« . » :@" + dir.file("evasion") + ".txt"});

  // A NUL would cut the name where the system reads it.
  dialogs.shown.clear();
  res = transformer(modele("[#VNTCLI.RSOC#]"), out + std::string("/nul\0.txt", 9), "VNTCLI.IDENT==\"C2\"");
  EXPECT_EQ(res.erreur, 6);
  EXPECT_FALSE(fs::exists(out + "/nul"));
  EXPECT_EQ(dialogs.texts_of("message"),
            std::vector<std::string>{"Nom de fichier résultat refusé, il contient un caractère nul :@" + out + "/nul\\0.txt"});
}

TEST_F(TransformerTest, DateAndTimeVariablesAreFilled) {
  auto res = transformer(modele("[#$DATE#]|[#$LDATE#]|[#$JOUR#]|[#$MOIS#]|[#$ANNEE#]|[#$HEURE#]"), par_client(),
                         "VNTCLI.IDENT==\"C1\"");
  EXPECT_EQ(res.erreur, 0);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  static const char* const mois[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                     "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  static const char* const jours[] = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  char jour[3];
  std::snprintf(jour, sizeof jour, "%02d", tm.tm_mday);
  std::string annee = std::to_string(tm.tm_year + 1900);
  std::string attendu = Date::dateCourante().texte() + "|" + jours[tm.tm_wday] + " " + std::to_string(tm.tm_mday) +
                        " " + mois[tm.tm_mon] + " " + annee + "|" + jour + "|" + mois[tm.tm_mon] + "|" + annee + "|";
  std::string sortie = r("C1");
  ASSERT_EQ(sortie.substr(0, attendu.size()), attendu) << sortie;
  EXPECT_TRUE(std::regex_match(sortie.substr(attendu.size()), std::regex("[0-2][0-9]:[0-5][0-9]"))) << sortie;
}

TEST_F(TransformerTest, LegacyModelIsReadAndResultsAreWrittenWhole) {
  // A Windows-1252 model: "é", "€" and "œ" come out as UTF-8.
  std::string cp1252 = "Caf\xE9 [#VNTCLI.CODE#] \x80 \x9C";
  auto res = transformer(modele(cp1252), par_client());
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C1"), "Café DURAND € œ");

  // A longer result already there is replaced whole; no temporary file is left.
  write_file(dir.file("r_C2.txt"), std::string(10000, 'x'));
  res = transformer(modele("court"), par_client());
  EXPECT_EQ(res.erreur, 0);
  EXPECT_EQ(r("C2"), "court");
  EXPECT_EQ(fichiers(), (std::vector<std::string>{"modele.txt", "r_C1.txt", "r_C2.txt", "r_C3.txt"}));
}

}  // namespace
