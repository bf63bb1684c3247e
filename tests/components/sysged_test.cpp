/*
 * Tests filing a document into the store through SYSGED AJOUTER, which takes a component, a
 * document identifier and a file path. The checks cover the copy under ged/<component> in the data
 * folder, its row in the $$ SYSGED index, and that refused or failed filings leave the original,
 * the folders and the index untouched. The helpers read and write files byte for byte, hash with
 * GLib's SHA-256 and list folders so that leftover temporary files show up.
 */
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "component_fixture.h"
#include "host/runtime/data.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the comparison sees the exact bytes with no line-ending translation.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// GLib returns a newly allocated hex string, which is copied and then freed. Empty data gives the
// hash of empty input, used at the end of the first test.
std::string sha256(const std::string& data) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()),
                                           data.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

// Every file left in a folder, hidden ones included.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload gives an empty list instead of throwing when the folder is missing.
  // The sort makes the order comparable, since directory iteration order is unspecified.
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class DocumentStoreTest : public ComponentTest {
 protected:
  // The path is passed exactly as given, so a test can use the backslash separator the send dialog
  // writes.
  int file(const std::string& component, const std::string& document, const std::string& path) {
    Chaine c(component), d(document), p(path);
    EvtParamRef evt{&c, &d, &p};
    return call("SYSGED", "AJOUTER", &evt);
  }
  std::vector<host::storage::Record> index_rows() {
    std::vector<host::storage::Record> rows;
    auto cursor = host->data().table("$$", "SYSGED").select();
    EXPECT_TRUE(cursor.ok());
    for (auto more = cursor->first(); more.ok() && *more; more = cursor->next()) rows.push_back(cursor->record());
    return rows;
  }
  std::string pdf_bytes() {
    std::string bytes = "%PDF-1.4\n";
    // Together with the header and trailer this makes 9 + 256 + 7 = 272 bytes. It includes NUL and
    // high bytes, so any text or C-string handling would alter the filed copy.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);  // every byte value, NUL included
    return bytes + "\n%%EOF\n";
  }
};

TEST_F(DocumentStoreTest, FiledCopyIsIdenticalHashedAndIndexedAndTheSameNameKeepsBoth) {
  const std::string content = pdf_bytes();
  spill(dir.file("F-42.pdf"), content);
  // The send dialog writes folder "\" file.
  ASSERT_EQ(file("VNTEFAC", "42", dir.path() + "\\F-42.pdf"), 0);

  const std::string store = dir.path() + "/ged/VNTEFAC";
  EXPECT_EQ(slurp(store + "/F-42.pdf"), content);
  EXPECT_EQ(slurp(dir.file("F-42.pdf")), content) << "the original stays where it was";
  auto rows = index_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get("COMPOSANT"), "VNTEFAC");
  EXPECT_EQ(rows[0].get("IDENT_DOC"), "42");
  EXPECT_EQ(rows[0].get("NOM"), "F-42.pdf");
  EXPECT_EQ(rows[0].get("CHEMIN"), store + "/F-42.pdf");
  EXPECT_EQ(rows[0].get("TAILLE"), std::to_string(content.size()));
  EXPECT_EQ(rows[0].get("EMPREINTE"), sha256(content));
  // Only the lengths are checked, because the values depend on the clock.
  EXPECT_EQ(rows[0].get("DATE").size(), 10u);
  EXPECT_EQ(rows[0].get("HEURE").size(), 8u);

  // A second document printed under the same name: both copies kept, each indexed with its own hash.
  const std::string second = content + "page 2";
  spill(dir.file("F-42.pdf"), second);
  // Later copies under an existing name take -2, then -3, before the extension. The first copy
  // keeps its content.
  ASSERT_EQ(file("VNTEFAC", "43", dir.file("F-42.pdf")), 0);
  ASSERT_EQ(file("VNTEFAC", "44", dir.file("F-42.pdf")), 0);
  EXPECT_EQ(slurp(store + "/F-42.pdf"), content) << "a filed copy is never overwritten";
  EXPECT_EQ(slurp(store + "/F-42-2.pdf"), second);
  EXPECT_EQ(slurp(store + "/F-42-3.pdf"), second);
  EXPECT_EQ(files_in(store), (std::vector<std::string>{"F-42-2.pdf", "F-42-3.pdf", "F-42.pdf"}))
      << "no temporary file left behind";
  rows = index_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].key(), rows[1].key());
  EXPECT_EQ(rows[1].get("IDENT_DOC"), "43");
  EXPECT_EQ(rows[1].get("CHEMIN"), store + "/F-42-2.pdf");
  EXPECT_EQ(rows[1].get("EMPREINTE"), sha256(second));
  EXPECT_EQ(rows[2].get("CHEMIN"), store + "/F-42-3.pdf");

  // An empty file is a document too.
  spill(dir.file("vide.pdf"), "");
  ASSERT_EQ(file("VNTECOM", "DEMO-CDE-1", dir.file("vide.pdf")), 0);
  EXPECT_EQ(index_rows().back().get("EMPREINTE"), sha256(""));
}

TEST_F(DocumentStoreTest, FailedFilingLeavesTheOriginalAndNoTrace) {
  const std::string content = pdf_bytes();
  spill(dir.file("F-42.pdf"), content);

  // A file where the component's folder should be: the store cannot be made.
  fs::create_directories(dir.path() + "/ged");
  // A plain file named like the component's folder makes the folder impossible to create.
  spill(dir.path() + "/ged/VNTEFAC", "not a folder");
  EXPECT_NE(file("VNTEFAC", "42", dir.file("F-42.pdf")), 0);
  EXPECT_EQ(slurp(dir.file("F-42.pdf")), content);
  EXPECT_EQ(slurp(dir.path() + "/ged/VNTEFAC"), "not a folder");
  // Nothing else may appear in ged: no temporary file and no other folder.
  EXPECT_EQ(files_in(dir.path() + "/ged"), (std::vector<std::string>{"VNTEFAC"}));
  EXPECT_TRUE(index_rows().empty());
  EXPECT_TRUE(logged("Classement impossible : le dossier \"" + dir.path() + "/ged/VNTEFAC\" ne peut pas être créé."));

  // Bad input: each refused with its message, nothing filed.
  struct Case {
    std::string component, document, path, message;
  };
  // Each case is refused with its own message: an empty component or one reaching upward, an empty
  // document identifier or one with line breaks, an empty path, a missing file, and a folder given
  // as the file.
  const Case cases[] = {
      {"", "42", dir.file("F-42.pdf"), "Classement impossible : composant invalide \"\"."},
      {"../VNTEFAC", "42", dir.file("F-42.pdf"), "Classement impossible : composant invalide \"../VNTEFAC\"."},
      {"VNTECOM", "", dir.file("F-42.pdf"), "Classement impossible : identifiant de document manquant ou invalide."},
      {"VNTECOM", "4\r\n2", dir.file("F-42.pdf"),
       "Classement impossible : identifiant de document manquant ou invalide."},
      {"VNTECOM", "42", "", "Classement impossible : chemin du fichier manquant ou invalide."},
      {"VNTECOM", "42", dir.file("absent.pdf"),
       "Classement impossible : le fichier \"" + dir.file("absent.pdf") + "\" n'existe pas ou ne peut pas être lu."},
      {"VNTECOM", "42", dir.path(),
       "Classement impossible : le fichier \"" + dir.path() + "\" n'existe pas ou ne peut pas être lu."},
  };
  for (const Case& k : cases) {
    EXPECT_NE(file(k.component, k.document, k.path), 0) << k.message;
    EXPECT_TRUE(logged(k.message)) << k.message;
  }
  EXPECT_TRUE(index_rows().empty());
  EXPECT_FALSE(fs::exists(dir.path() + "/ged/VNTECOM/F-42.pdf"));
  // Joining ged with "../VNTEFAC" would have produced this path, so its absence shows the
  // component was refused before any folder was made.
  EXPECT_FALSE(fs::exists(dir.path() + "/VNTEFAC"));
  EXPECT_EQ(slurp(dir.file("F-42.pdf")), content);

  // Once the obstacle is gone the same file is filed normally.
  fs::remove(dir.path() + "/ged/VNTEFAC");
  EXPECT_EQ(file("VNTEFAC", "42", dir.file("F-42.pdf")), 0);
  EXPECT_EQ(index_rows().size(), 1u);
}
