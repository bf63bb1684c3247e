// Building messages: addresses, lists, attachments, bodies and error texts, before any transport.
#include "host/components/mail/message.h"

#include <sys/stat.h>

#include "host/components/mail/address_list.h"
#include "host/components/mail/errors.h"
#include "host/components/mail/mime_types.h"
#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

// Each refused address must give its own code and text, and must leave the one address already
// added untouched.
TEST(Message, RefusesBadAddressesAndKeepsWhatWasThere) {
  Message m("Objet");
  ASSERT_TRUE(m.add_address("To", "premier@exemple.fr").succeeded());
  struct Case {
    const char* kind;
    std::string address;
    std::string name;
    int code;
    std::string text;
  };
  // A CR LF inside an address would begin a new header line, here a Bcc. The error text shows \r,
  // \n and \0 escaped, so it stays one line. The 8-character constructor keeps the NUL: 6
  // characters, then NUL, then "x". "Reply-To" is refused as an unknown kind, not as a bad
  // address.
  const Case cases[] = {
      {"To", "a@b.fr\r\nBcc: espion@pirate.fr", "", invalid_address,
       "Adresse électronique invalide : « a@b.fr\\r\\nBcc: espion@pirate.fr »."},
      {"Cc", std::string("a@b.fr\0x", 8), "", invalid_address, "Adresse électronique invalide : « a@b.fr\\0x »."},
      {"To", "ok@b.fr", "Jean\nX-Injecte: 1", invalid_address, "Nom d'affichage invalide : « Jean\\nX-Injecte: 1 »."},
      {"To", "pas une adresse", "", invalid_address, "Adresse électronique invalide : « pas une adresse »."},
      {"To", "a@b.fr, c@d.fr", "", invalid_address, "Adresse électronique invalide : « a@b.fr, c@d.fr »."},
      {"To", "@b.fr", "", invalid_address, "Adresse électronique invalide : « @b.fr »."},
      {"To", "a@", "", invalid_address, "Adresse électronique invalide : « a@ »."},
      {"To", "", "", invalid_address, "Adresse électronique invalide : «  »."},
      {"Bcc", "groupe: a@b.fr;", "", invalid_address, "Adresse électronique invalide : « groupe: a@b.fr; »."},
      {"Reply-To", "a@b.fr", "", unknown_kind, "Type d'adresse inconnu : « Reply-To » (From, To, Cc ou Bcc attendu)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Result r = m.add_address(c.kind, c.address, c.name);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, c.text);
  }
  EXPECT_EQ(m.recipients(), std::vector<std::string>{"premier@exemple.fr"});
  // No From was given, so the sender is still empty.
  EXPECT_EQ(m.sender(), "");
}

TEST(Message, AddressListsIgnoreBlanksAndDuplicatesAndFailWhole) {
  Message m("Objet");
  // Kinds are matched without regard to case ("to", "CC"). Entries are split on ";", and blank
  // entries are skipped.
  ASSERT_TRUE(m.add_addresses("to", " a@b.fr; Jean Dupont <J.Dupont@exemple.fr> ;; ; \"Durand, Paul\" <p@d.fr>").succeeded());
  ASSERT_TRUE(m.add_addresses("CC", "A@B.FR;c@d.fr").succeeded());  // a@b.fr already there, as To
  ASSERT_TRUE(m.add_addresses("Bcc", "j.dupont@EXEMPLE.fr").succeeded());
  ASSERT_TRUE(m.add_addresses("Bcc", "").succeeded());
  ASSERT_TRUE(m.add_addresses("Bcc", " ; ;").succeeded());
  // Recipients keep the order in which they were first added, across To, Cc and Bcc.
  EXPECT_EQ(m.recipients(), (std::vector<std::string>{"a@b.fr", "J.Dupont@exemple.fr", "p@d.fr", "c@d.fr"}));

  // One bad entry: nothing of that list is added.
  const Result r = m.add_addresses("Cc", "nouveau@x.fr; mauvaise adresse; autre@x.fr");
  EXPECT_EQ(r.code, invalid_address);
  EXPECT_EQ(r.text, "Adresse électronique invalide : « mauvaise adresse ».");
  EXPECT_EQ(m.recipients().size(), 4u);
  EXPECT_EQ(m.add_addresses("Copie", "x@y.fr").code, unknown_kind);

  // The sender is not a recipient: writing to oneself keeps the copy.
  ASSERT_TRUE(m.add_address("From", "a@b.fr", "Société").succeeded());
  EXPECT_EQ(m.sender(), "a@b.fr");
  ASSERT_TRUE(m.add_address("from", "autre@b.fr", "Société").succeeded());
  EXPECT_EQ(m.sender(), "autre@b.fr");
  EXPECT_EQ(m.recipients().size(), 4u);
}

TEST(Message, AttachOrHtmlBodyRefusesMissingOrUnreadableFilesAndKeepsWhatWasThere) {
  TempDir dir;
  write_file(dir.file("ok.pdf"), "%PDF-1.4");
  Message m("Objet");
  ASSERT_TRUE(m.attach(dir.file("ok.pdf")).succeeded());

  Result r = m.attach(dir.file("absent.pdf"));
  EXPECT_EQ(r.code, attachment_unreadable);
  EXPECT_EQ(r.text, "Fichier introuvable : « " + dir.file("absent.pdf") + " ».");
  // A folder path exists but is refused as not being a file.
  r = m.attach(dir.path().string());
  EXPECT_EQ(r.code, attachment_unreadable);
  EXPECT_EQ(r.text, "« " + dir.path().string() + " » n'est pas un fichier.");
  // Root can read a file whatever its mode, so the unreadable case runs only for other users. Mode
  // 0 gives EACCES, which reads "Permission denied".
  if (::geteuid() != 0) {
    write_file(dir.file("secret.pdf"), "x");
    ::chmod(dir.file("secret.pdf").c_str(), 0);
    r = m.attach(dir.file("secret.pdf"));
    EXPECT_EQ(r.code, attachment_unreadable);
    EXPECT_EQ(r.text, "Fichier illisible : « " + dir.file("secret.pdf") + " » (Permission denied).");
  }

  // A missing HTML body file keeps the body there was.
  ASSERT_TRUE(m.set_body("Texte d'origine", false).succeeded());
  // An "f:" body whose file is missing is refused. The plain body set just before is kept, as
  // checked below.
  r = m.set_body("f:" + dir.file("modele.html"), true);
  EXPECT_EQ(r.code, body_file_unreadable);
  EXPECT_EQ(r.text, "Fichier du message introuvable ou illisible : « " + dir.file("modele.html") + " ».");

  // The good attachment and the first body are there when the message is written.
  ASSERT_TRUE(m.add_address("To", "a@b.fr").succeeded());
  ASSERT_TRUE(m.write_to_file(dir.file("out.eml"), LineEnding::lf).succeeded());
  GMimeMessage* parsed = parse_message(read_file(dir.file("out.eml")));
  ASSERT_NE(parsed, nullptr);
  GMimeObject* part = part_named(parsed, "ok.pdf");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(decoded_content(part), "%PDF-1.4");
  std::string body;
  // Keeps the last text/plain part found; only one is expected here.
  for (GMimeObject* p : leaf_parts(parsed))
    if (g_mime_content_type_is_type(g_mime_object_get_content_type(p), "text", "plain")) body = decoded_content(p);
  EXPECT_EQ(body, "Texte d'origine");
  g_object_unref(parsed);
}

TEST(Message, ContentTypesByExtension) {
  // The extension is compared without case and taken from the last path component only. So
  // "/dossier.pdf/fichier" has none, and a name that is only a leading dot (".cache") counts as
  // having none.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/Facture.pdf", "application/pdf"},
      {"FACTURE.PDF", "application/pdf"},
      {"logo.png", "image/png"},
      {"photo.JPG", "image/jpeg"},
      {"notes.txt", "text/plain"},
      {"page.html", "text/html"},
      {"export.csv", "text/csv"},
      {"flux.xml", "application/xml"},
      {"archive.zip", "application/zip"},
      {"lettre.doc", "application/msword"},
      {"tableau.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"texte.odt", "application/vnd.oasis.opendocument.text"},
      {"sans_extension", "application/octet-stream"},
      {"inconnu.xyz", "application/octet-stream"},
      {"/dossier.pdf/fichier", "application/octet-stream"},
      {".cache", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

TEST(Message, AddressListsSplitOnlyBetweenAddresses) {
  struct Case {
    std::string list;
    std::vector<std::pair<std::string, std::string>> boxes;  // address, display name
  };
  // Separators inside quotes or parentheses do not split entries. A comment after a bare address
  // becomes its display name, and a trailing separator adds nothing. An encoded word is kept as
  // typed. Both spellings of the accented domain end up in the same form.
  const Case cases[] = {
      {"\"Durand; Paul\" <p@d.fr>; a@b.fr", {{"p@d.fr", "Durand; Paul"}, {"a@b.fr", ""}}},
      {"\"Durand, Paul\" <p@d.fr>, Jean (compta; Paris) <j@x.fr>",
       {{"p@d.fr", "Durand, Paul"}, {"j@x.fr", "Jean (compta; Paris)"}}},
      {"j@x.fr (Jean Dupont, compta)", {{"j@x.fr", "Jean Dupont, compta"}}},
      {"a@b.fr, c@d.fr;e@f.fr ,", {{"a@b.fr", ""}, {"c@d.fr", ""}, {"e@f.fr", ""}}},
      {"\"Dupont \\\"le grand\\\"; Jean\" <j@x.fr>", {{"j@x.fr", "Dupont \"le grand\"; Jean"}}},
      {"=?utf-8?q?Jean?= <j@x.fr>", {{"j@x.fr", "=?utf-8?q?Jean?="}}},
      // One form for a domain with accents, whatever way it was typed.
      {"Jean <j@Exémple.fr>; k@xn--exmple-cva.fr", {{"j@xn--exmple-cva.fr", "Jean"}, {"k@xn--exmple-cva.fr", ""}}},
      {"jé@exemple.fr", {{"jé@exemple.fr", ""}}},
      {"Élodie Müller-Çelik <elodie@exemple.fr>; \"Ñuñez, José\" <jose@exemple.es>",
       {{"elodie@exemple.fr", "Élodie Müller-Çelik"}, {"jose@exemple.es", "Ñuñez, José"}}},
      {"\"jean@exemple.fr\" <paul@exemple.fr>", {{"paul@exemple.fr", "jean@exemple.fr"}}},
      {"J. Dupont <j@x.fr>", {{"j@x.fr", "J. Dupont"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<Mailbox> boxes;
    const Result r = parse_address_list(c.list, boxes);
    ASSERT_EQ(r.code, ok) << r.text;
    std::vector<std::pair<std::string, std::string>> got;
    for (const Mailbox& b : boxes) got.emplace_back(b.address, b.name);
    EXPECT_EQ(got, c.boxes);
  }

  // A separator inside an unclosed quote or comment never splits: the entry is refused whole.
  const std::pair<std::string, std::string> bad[] = {
      {"\"Durand; Paul <p@d.fr>; a@b.fr", "\"Durand; Paul <p@d.fr>; a@b.fr"},
      {"Jean (compta; Paris <j@x.fr>", "Jean (compta; Paris <j@x.fr>"},
      {"a@b.fr; Jean <j@x.fr> k@x.fr", "Jean <j@x.fr> k@x.fr"},
      {"a@b.fr>", "a@b.fr>"},
      {"\"Jean\" j@x.fr", "\"Jean\" j@x.fr"},
      {"Jean <j@x.fr", "Jean <j@x.fr"},
      {"a@☃.net", "a@☃.net"},
      // Unbalanced, doubled or misplaced: never read as some other address.
      {"jean@(exemple.fr", "jean@(exemple.fr"},
      {"jean@exemple.fr)", "jean@exemple.fr)"},
      {"Jean) <jean@exemple.fr>", "Jean) <jean@exemple.fr>"},
      {"<jean@exemple.fr", "<jean@exemple.fr"},
      {"Jean jean@exemple.fr>; a@b.fr", "Jean jean@exemple.fr>"},
      {"\"Jean <jean@exemple.fr>", "\"Jean <jean@exemple.fr>"},
      {"jean@exemple.fr paul@exemple.fr", "jean@exemple.fr paul@exemple.fr"},
      {"Jean <jean@exemple.fr> <paul@exemple.fr>", "Jean <jean@exemple.fr> <paul@exemple.fr>"},
      {"Jean Dupont", "Jean Dupont"},
      {"Jean Dupont <>", "Jean Dupont <>"},
      {"paul@exemple.fr <jean@exemple.fr>", "paul@exemple.fr <jean@exemple.fr>"},
      {"jean(x)@exemple.fr", "jean(x)@exemple.fr"},
      {"(Jean) jean@exemple.fr", "(Jean) jean@exemple.fr"},
      {"Jean: <jean@exemple.fr>", "Jean: <jean@exemple.fr>"},
      {"Jean <jean@exemple.fr, paul@exemple.fr>", "Jean <jean@exemple.fr, paul@exemple.fr>"},
  };
  for (const auto& [list, entry] : bad) {
    SCOPED_TRACE(list);
    // The output list starts with one entry and must come back empty. A failed parse clears what
    // was there and adds nothing.
    std::vector<Mailbox> boxes{{"reste@x.fr", ""}};
    const Result r = parse_address_list(list, boxes);
    EXPECT_EQ(r.code, invalid_address);
    EXPECT_EQ(r.text, "Adresse électronique invalide : « " + entry + " ».");
    EXPECT_TRUE(boxes.empty());
  }
}

TEST(Message, AttachesAFileNamedInWindows1252) {
  TempDir dir;
  // Names written by an older program: "é" is the single byte E9.
  std::filesystem::create_directory(dir.file("Dossier \xE9t\xE9"));
  write_file(dir.file("Facture \xE9t\xE9.pdf"), "%PDF-un");
  write_file(dir.file("Dossier \xE9t\xE9/re\xE7u.pdf"), "%PDF-deux");
  Message m("Objet");
  ASSERT_TRUE(m.add_address("To", "a@b.fr").succeeded());
  // As texts reach the host: in UTF-8, and as the raw bytes.
  ASSERT_EQ(m.attach(dir.file("Facture été.pdf")).code, ok);
  ASSERT_EQ(m.attach(dir.file("Dossier été/reçu.pdf")).code, ok);
  // The same file, named by its raw bytes, is also accepted.
  ASSERT_EQ(m.attach(dir.file("Dossier \xE9t\xE9/re\xE7u.pdf")).code, ok);
  // "ete" without accents is not matched loosely to the accented name.
  const Result r = m.attach(dir.file("Facture ete.pdf"));
  EXPECT_EQ(r.code, attachment_unreadable);
  EXPECT_EQ(r.text, "Fichier introuvable : « " + dir.file("Facture ete.pdf") + " ».");

  ASSERT_TRUE(m.write_to_file(dir.file("out.eml"), LineEnding::lf).succeeded());
  GMimeMessage* parsed = parse_message(read_file(dir.file("out.eml")));
  ASSERT_NE(parsed, nullptr);
  // The attachment name in the message is UTF-8, whatever the bytes on disk were.
  GMimeObject* first = part_named(parsed, "Facture été.pdf");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(decoded_content(first), "%PDF-un");
  int received = 0;
  for (GMimeObject* p : leaf_parts(parsed)) {
    const char* name = g_mime_part_get_filename(GMIME_PART(p));
    if (name && std::string(name) == "reçu.pdf") {
      EXPECT_EQ(decoded_content(p), "%PDF-deux");
      ++received;
    }
  }
  // reçu.pdf was attached twice, under two spellings of its path, and it gives two parts.
  EXPECT_EQ(received, 2);
  g_object_unref(parsed);
}
