// Opening files of older and later releases, and files that are not ours.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "storage_fixture.h"

namespace storage_test {
namespace {

// Runs SQL on the file with SQLite directly, as an older release would have written it.
void raw_sql(const std::filesystem::path& file, const std::string& sql) {
  // Opens a connection of its own straight on the file, outside any Database, so the file can be
  // shaped before the code under test first opens it. ASSERT_EQ in a void helper leaves only this
  // helper on failure, not the calling test.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << "\n" << sql;
  // The error text is freed after it has been printed, whether or not SQLite set one.
  sqlite3_free(message);
  sqlite3_close(db);
}

long long raw_integer(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.string().c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  long long value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// The old layout has only NOMTAG#1 to #5, no TYPE and no $$.PREF. Opening it must bring it to
// version 3 and keep every stored value.
TEST(Migration, OlderFileGainsItsMissingColumnsAndTablesWithoutDataLoss) {
  TempFolder folder;
  // An older release: five tags, no TYPE, no settings table, no version recorded.
  raw_sql(folder.file(),
          "CREATE TABLE \"GESCOM.VNTEMAIL\" (\"CODE\" TEXT NOT NULL PRIMARY KEY, \"DESIG\" TEXT, "
          "\"OBJET_EMAIL\" TEXT, \"MESSAGE_EMAIL\" TEXT, \"DATE_CREATION\" TEXT, "
          "\"NOMTAG#1\" TEXT, \"NOMTAG#2\" TEXT, \"NOMTAG#3\" TEXT, \"NOMTAG#4\" TEXT, \"NOMTAG#5\" TEXT);"
          "INSERT INTO \"GESCOM.VNTEMAIL\" VALUES ('VNTEFAC', 'Les factures clients', "
          "'Votre facture n° [NUMERODOC]', 'Ci-joint ; « la » facture', '2019-05-02', 'NUMERODOC', 'DATEDOC', '', '', "
          "'CINQUIEME');"
          "INSERT INTO \"GESCOM.VNTEMAIL\" (\"CODE\", \"DESIG\") VALUES ('GENERAL', 'GENERAL');");
  // Confirms the starting point: user_version 0 is what SQLite reports when nothing has set it.
  ASSERT_EQ(raw_integer(folder.file(), "PRAGMA user_version"), 0);

  {
    Database db = open_or_fail(folder.path());
    EXPECT_EQ(db.schema_version(), 3);
    EXPECT_TRUE(db.check_integrity().ok());
    StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
    auto old = templates.read("VNTEFAC");
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old->get("DESIG"), "Les factures clients");
    EXPECT_EQ(old->get("MESSAGE_EMAIL"), "Ci-joint ; « la » facture");
    EXPECT_EQ(old->get("DATE_CREATION"), "2019-05-02");
    // get("NOMTAG", 5) reads the column NOMTAG#5 written by the raw INSERT above. Entry 6 is a
    // column the upgrade added, so it reads empty.
    EXPECT_EQ(old->get("NOMTAG", 5), "CINQUIEME");
    EXPECT_EQ(old->get("NOMTAG", 6), "");
    EXPECT_EQ(old->get("TYPE"), "");
    EXPECT_EQ(old->get("MESSAGE_EMAIL2"), "");
    // A value the older release left NULL reads as empty.
    EXPECT_EQ(templates.read("GENERAL")->get("OBJET_EMAIL"), "");
    // Writing into NOMTAG#10 and TYPE succeeds only if the upgrade really added those columns to
    // the stored table.
    Record changed = *old;
    ASSERT_TRUE(changed.set("NOMTAG", 10, "DIXIEME").ok());
    ASSERT_TRUE(changed.set("TYPE", "A").ok());
    ASSERT_TRUE(templates.update(changed).ok());
    // $$.PREF did not exist in the old file, so this insert shows that the upgrade created the
    // missing table.
    ASSERT_TRUE(table_or_fail(db, "$$", "PREF").insert(make_record(table_or_fail(db, "$$", "PREF"),
                                                                   {{"CODE", "DUPONT|EMAIL"}, {"INF1", "2"}}))
                    .ok());
  }
  // The first Database was destroyed at the end of the block. Reopening shows that the changes
  // were stored, that a second open adds no rows (still 2) and that it keeps the new entry.
  Database db = open_or_fail(folder.path());
  EXPECT_EQ(*table_or_fail(db, "GESCOM", "VNTEMAIL").count(), 2);
  EXPECT_EQ(table_or_fail(db, "GESCOM", "VNTEMAIL").read("VNTEFAC")->get("NOMTAG", 10), "DIXIEME");
  EXPECT_EQ(table_or_fail(db, "$$", "PREF").read("DUPONT|EMAIL")->get("INF1"), "2");
  EXPECT_EQ(raw_integer(folder.file(), "PRAGMA user_version"), 3);
}

TEST(Migration, StepsRunOnceInVersionOrderAndAFailedStepChangesNothing) {
  TempFolder folder;
  {
    // A file of version 1, whatever the current release's version is.
    Database db = open_or_fail(folder.path(), test_catalog(), OpenOptions{{Migration{1, "first", {}}}});
    StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
    ASSERT_TRUE(templates.insert(make_record(templates, {{"CODE", "GENERAL"}, {"DESIG", "GENERAL"}})).ok());
  }
  std::vector<int> ran;
  // The steps are listed as 3, 1, 2 on purpose: the expected order of `ran` shows that open sorts
  // them by version. `third_fails` makes step 3 return an error.
  auto steps = [&ran](bool third_fails) {
    return std::vector<Migration>{
        {3, "third", [&ran, third_fails](const MigrationContext& context) -> Status {
           ran.push_back(3);
           if (third_fails) return Error{ErrorKind::Failure, "échec voulu", "test"};
           return context.execute("UPDATE \"GESCOM.VNTEMAIL\" SET \"DESIG\" = \"DESIG\" || ' v3'");
         }},
        {1, "first", [&ran](const MigrationContext&) -> Status {
           ran.push_back(1);
           return {};
         }},
        {2, "second", [&ran](const MigrationContext& context) -> Status {
           ran.push_back(2);
           // Step 2 checks the stored layout through the context and fails when DESIG is absent or
           // has_column itself failed.
           auto has = context.has_column(mail_template_table(), "DESIG");
           if (!has || !*has) return Error{ErrorKind::Failure, "DESIG missing", ""};
           return context.execute("UPDATE \"GESCOM.VNTEMAIL\" SET \"DESIG\" = \"DESIG\" || ' v2'");
         }},
    };
  };

  auto failed = Database::open(folder.path(), test_catalog(), OpenOptions{steps(true)});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message,
            "La mise à jour de la base de données " + folder.file().string() + " vers la version 3 a échoué.");
  // Step 1 is skipped because the file is already at version 1. Steps 2 and 3 ran in that order.
  EXPECT_EQ(ran, (std::vector<int>{2, 3}));
  // The version is still 1 and DESIG is still plain 'GENERAL', so the ' v2' written by step 2 was
  // undone along with the failed step 3.
  EXPECT_EQ(raw_integer(folder.file(), "PRAGMA user_version"), 1);
  EXPECT_EQ(raw_integer(folder.file(), "SELECT count(*) FROM \"GESCOM.VNTEMAIL\" WHERE \"DESIG\" = 'GENERAL'"), 1);

  ran.clear();
  {
    Database db = open_or_fail(folder.path(), test_catalog(), OpenOptions{steps(false)});
    EXPECT_EQ(db.schema_version(), 3);
    // Each step appended its suffix once and in version order: 'GENERAL' plus ' v2' plus ' v3'.
    EXPECT_EQ(table_or_fail(db, "GESCOM", "VNTEMAIL").read("GENERAL")->get("DESIG"), "GENERAL v2 v3");
  }
  EXPECT_EQ(ran, (std::vector<int>{2, 3}));
  ran.clear();
  // The file now records version 3, so no step is due and `ran` stays empty.
  Database again = open_or_fail(folder.path(), test_catalog(), OpenOptions{steps(false)});
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(table_or_fail(again, "GESCOM", "VNTEMAIL").read("GENERAL")->get("DESIG"), "GENERAL v2 v3");

  // A new file is made at the latest layout without running the steps.
  TempFolder fresh;
  // The steps are built with the third one failing. The open still succeeds because a new file
  // gets the latest layout directly.
  Database made = open_or_fail(fresh.path(), test_catalog(), OpenOptions{steps(true)});
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(made.schema_version(), 3);
}

TEST(Migration, FilesThatCannotBeOpenedAreLeftAsTheyWere) {
  TempFolder later;
  {
    Database db = open_or_fail(later.path());
    StoredTable templates = table_or_fail(db, "GESCOM", "VNTEMAIL");
    ASSERT_TRUE(templates.insert(make_record(templates, {{"CODE", "GENERAL"}})).ok());
  }
  // 7 is above the version 3 that this build writes, which makes the file look as if a later
  // release wrote it.
  raw_sql(later.file(), "PRAGMA user_version = 7");
  auto newer = Database::open(later.path(), test_catalog());
  ASSERT_FALSE(newer.ok());
  EXPECT_EQ(newer.error().kind, ErrorKind::NewerFile);
  EXPECT_EQ(newer.error().message, "La base de données " + later.file().string() +
                                       " a été écrite par une version plus récente du logiciel.");
  // The refused open changed neither the recorded version nor the row.
  EXPECT_EQ(raw_integer(later.file(), "PRAGMA user_version"), 7);
  EXPECT_EQ(raw_integer(later.file(), "SELECT count(*) FROM \"GESCOM.VNTEMAIL\""), 1);

  TempFolder garbage;
  const std::string junk = "Ceci n'est pas une base de données, mais un fichier texte assez long pour SQLite.\n";
  { std::ofstream(garbage.file(), std::ios::binary) << junk << junk << junk; }
  auto broken = Database::open(garbage.path(), test_catalog());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "La base de données " + garbage.file().string() + " est endommagée.");
  std::ifstream in(garbage.file(), std::ios::binary);
  // The file is read back byte for byte to show that the failed open wrote nothing into it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk + junk + junk);

  auto nowhere = Database::open(garbage.path() / "absent", test_catalog());
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().message,
            "Le dossier de données " + (garbage.path() / "absent").string() + " n'existe pas.");

  // session_table() defines BP.FORMA, which test_catalog() already holds. The duplicate is refused
  // before any file work is done.
  Catalog twice = test_catalog();
  twice.add(session_table());
  auto doubled = Database::open(later.path(), std::move(twice));
  ASSERT_FALSE(doubled.ok());
  EXPECT_EQ(doubled.error().message, "La table BP.FORMA est définie deux fois.");
  Catalog keyless;
  // The last argument names CODE, a field this table definition does not have. Open rejects the
  // whole definition.
  keyless.add(TableDef{"BP", "SANS_CLE", {text_field("NOM", 10)}, "CODE"});
  EXPECT_EQ(Database::open(later.path(), std::move(keyless)).error().message,
            "La définition de la table BP.SANS_CLE est incorrecte.");
}

}  // namespace
}  // namespace storage_test
