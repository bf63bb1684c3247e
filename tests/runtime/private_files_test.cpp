// The two file operations that keep results where they belong: a private file of
// one's own (McreerUnique) and the check that a path stays in its folder (MdansDossier).
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "frame/host_runtime.h"

namespace fs = std::filesystem;

TEST(PrivateFiles, EachCallGetsItsOwnEmptyPrivateFile) {
  TempDir dir;
  std::set<std::string> noms;
  for (int i = 0; i < 20; ++i) {
    const std::string nom = McreerUnique(dir.file("facture_TR"), ".html");
    ASSERT_FALSE(nom.empty());
    EXPECT_TRUE(noms.insert(nom).second) << "twice the same file: " << nom;
    EXPECT_EQ(nom.rfind(dir.file("facture_TR-"), 0), 0u) << nom;
    EXPECT_EQ(nom.substr(nom.size() - 5), ".html");
    struct stat st {};
    ASSERT_EQ(::stat(nom.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << nom;
    EXPECT_EQ(st.st_size, 0);
  }
  // Written with "\" as the module does: the same writing comes back.
  const std::string windows = McreerUnique(dir.path() + "\\lettre", ".txt");
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.rfind(dir.path() + "\\lettre-", 0), 0u) << windows;
  // Nowhere to create it: empty, nothing made.
  EXPECT_EQ(McreerUnique(dir.file("absent/facture_TR"), ".html"), "");
  EXPECT_EQ(McreerUnique(std::string("a\0b", 3), ".html"), "");
  EXPECT_EQ(McreerUnique("", ".html"), "");
}

TEST(PrivateFiles, PathsStayInTheirFolder) {
  TempDir dir;
  fs::create_directories(dir.file("out/sous"));
  fs::create_directory_symlink(dir.path(), dir.file("out/haut"));
  fs::create_directory_symlink(dir.file("out/sous"), dir.file("out/aussi"));
  const std::string out = dir.file("out");
  struct Case {
    std::string chemin, dossier;
    bool dedans;
  } cases[] = {
      {out + "/a.txt", out, true},
      {out + "/sous/a.txt", out, true},
      {out + "/sous/../a.txt", out, true},
      {out + "/aussi/a.txt", out, true},         // a link that stays inside
      {out + "/nouveau/a.txt", out, true},       // a folder not made yet
      {out + "/a.txt", out + "/", true},
      {out + "\\sous\\a.txt", out, true},
      {out + "/../a.txt", out, false},
      {out + "/sous/../../a.txt", out, false},
      {out + "/haut/a.txt", out, false},         // a link that leads out
      {out + "/haut/out/a.txt", out, true},      // out and back in: it lands inside
      {out, out, false},                         // the folder itself
      {out + "/.", out, false},
      {dir.file("outre/a.txt"), out, false},     // a name that only starts like it
      {"/etc/passwd", out, false},
      {"a.txt", "", true},                       // relative: the current folder
      {"../a.txt", "", false},
      {"/tmp/a.txt", "", false},
      {std::string("a\0b", 3), "", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MdansDossier(c.chemin, c.dossier) == 0, c.dedans) << c.chemin << " in " << c.dossier;
}
