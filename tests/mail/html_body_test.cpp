// HTML bodies: which local images are read, and HTML of any size turned into a message.
#include "host/components/mail/html_body.h"

#include <set>

#include "host/components/mail/message.h"
#include "host/components/mail/smtp_transport.h"
#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

namespace {

// The decoded content of every non-text part of a written message.
std::vector<std::string> image_parts(GMimeMessage* message) {
  std::vector<std::string> out;
  for (GMimeObject* part : leaf_parts(message)) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!g_mime_content_type_is_type(type, "text", "*")) out.push_back(decoded_content(part));
  }
  return out;
}

// Returns the first text/`subtype` leaf part, decoded. An empty string means either no such part
// or an empty part.
std::string part_of_type(GMimeMessage* message, const char* subtype) {
  for (GMimeObject* part : leaf_parts(message))
    if (g_mime_content_type_is_type(g_mime_object_get_content_type(part), "text", subtype)) return decoded_content(part);
  return {};
}

}  // namespace

TEST(HtmlBody, OnlyImagesOfTheBodyFilesFolderAreRead) {
  TempDir dir;
  // The "SECRET-" prefix gives a marker to search for in the raw message, proving this file's
  // bytes never went out.
  const std::string secret = "SECRET-" + sample_bytes(300, 9);
  write_file(dir.file("secret.txt"), secret);  // outside the model's folder
  std::filesystem::create_directories(dir.file("modele/images"));
  const std::string logo = sample_bytes(2000, 1), tampon = sample_bytes(900, 2);
  write_file(dir.file("modele/logo.png"), logo);
  write_file(dir.file("modele/images/tampon.png"), tampon);
  // The link's name ends in .png and it lies inside modele, but its target is outside the folder.
  std::filesystem::create_symlink(dir.file("secret.txt"), dir.file("modele/lien.png"));
  // haut points back to the temporary folder itself. So haut/secret.txt reads as a path inside
  // modele, yet it resolves outside it.
  std::filesystem::create_directory_symlink(dir.path(), dir.file("modele/haut"));

  struct Case {
    std::string src;
    bool embedded;  // becomes a cid: reference to a related part
  };
  // An embedded case has its src replaced by a cid: reference. Every other case must stay exactly
  // as typed.
  const Case cases[] = {
      {"logo.png", true},
      {"images/tampon.png", true},
      {dir.file("modele/logo.png"), true},           // absolute, but in the folder
      {"file://" + dir.file("modele/logo.png"), true},
      {dir.file("secret.txt"), false},               // absolute path outside
      {"file://" + dir.file("secret.txt"), false},
      {"../secret.txt", false},
      {"images/../../secret.txt", false},
      {"lien.png", false},                           // symlink leading out
      {"haut/secret.txt", false},                    // folder symlink leading out
      {"/etc/passwd", false},
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"cid:deja@exemple.fr", false},
      {"https://exemple.fr/logo.png", false},
  };
  std::string html = "<html><body>";
  for (const Case& c : cases) html += "<img src=\"" + c.src + "\">";
  html += "</body></html>";
  write_file(dir.file("modele/facture.html"), html);

  Message m("Facture");
  ASSERT_TRUE(m.add_address("To", "client@exemple.fr").succeeded());
  // The "f:" prefix makes the body be read from that file, and the file's folder becomes the base
  // for relative src values.
  ASSERT_TRUE(m.set_body("f:" + dir.file("modele/facture.html"), true).succeeded());
  ASSERT_TRUE(m.write_to_file(dir.file("out.eml"), LineEnding::lf).succeeded());
  const std::string raw = read_file(dir.file("out.eml"));
  GMimeMessage* parsed = parse_message(raw);
  ASSERT_NE(parsed, nullptr);
  const std::vector<std::string> images = image_parts(parsed);
  EXPECT_EQ(images.size(), 2u) << "logo once, tampon once";
  EXPECT_EQ(std::set<std::string>(images.begin(), images.end()), (std::set<std::string>{logo, tampon}));
  const std::string shown = part_of_type(parsed, "html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    // The quotes around the value keep the case `src="logo.png"` from matching inside the
    // absolute-path cases, which also end in logo.png.
    EXPECT_EQ(shown.find("src=\"" + c.src + "\"") == std::string::npos, c.embedded);
  }
  EXPECT_EQ(raw.find("SECRET-"), std::string::npos);
  // /etc/passwd ordinarily begins with "root:", so finding no "root:" shows that file was not
  // read.
  EXPECT_EQ(raw.find("root:"), std::string::npos);
  g_object_unref(parsed);

  // An inline body has no folder: even a path to an image that exists is not read.
  Message inline_body("Facture");
  ASSERT_TRUE(inline_body.add_address("To", "client@exemple.fr").succeeded());
  // The body is given inline rather than through "f:". With no folder, even an existing absolute
  // path is left as a plain src.
  ASSERT_TRUE(inline_body
                  .set_body("<html><img src=\"" + dir.file("modele/logo.png") + "\"><img src=\"" +
                                dir.file("secret.txt") + "\"></html>",
                            true)
                  .succeeded());
  ASSERT_TRUE(inline_body.write_to_file(dir.file("inline.eml"), LineEnding::lf).succeeded());
  parsed = parse_message(read_file(dir.file("inline.eml")));
  ASSERT_NE(parsed, nullptr);
  EXPECT_TRUE(image_parts(parsed).empty());
  EXPECT_NE(part_of_type(parsed, "html").find("src=\"" + dir.file("secret.txt") + "\""), std::string::npos);
  g_object_unref(parsed);
}

TEST(HtmlBody, TextRenderingOfTagsBlocksAndEntities) {
  // </p>, <br> and </li> end lines, while the content of a closed style or script is dropped. An
  // unclosed <style> keeps its text. Anything from "<" to the next ">" is taken as a tag, but a
  // "<" with no ">" after it stays as text. Entities are decoded once, so "&amp;lt;" gives "&lt;".
  // Runs of blank lines shrink to one.
  const std::pair<std::string, std::string> cases[] = {
      {"<p>Bonjour</p><p>Facture</p>", "Bonjour\nFacture\n"},
      {"<HTML><HEAD><TITLE>x</TITLE></HEAD><BODY>Texte<BR>suite</BODY></HTML>", "Texte\nsuite"},
      {"<style type=\"text/css\">p { color: red }</style >Visible", "Visible"},
      {"<script>if (a < b) x();</script>Visible", "Visible"},
      {"<style>jamais fermé<p>Texte", "jamais ferméTexte"},
      {"a < b et c > d", "a  d"},
      {"reste <sans fin", "reste <sans fin"},
      {"&lt;img src=&quot;x&quot;&gt; &amp;lt; l&#39;été &euro;", "<img src=\"x\"> &lt; l'été €"},
      {"<h2>Titre</h2><ul><li>un</li><li>deux</li></ul>", "Titre\nun\ndeux\n"},
      {"<p>a</p>\n\n\n\n<p>b</p>", "a\n\nb\n"},
      {"", ""},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(detail::html_to_text(html), text) << html;
}

TEST(HtmlBody, LargeInlineImagesStylesAndBodiesSend) {
  TempDir store;
  // Port 0 lets the capture script choose its own port. server.port() reports that port, or 0 if
  // the server did not start.
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--host", "127.0.0.1", "--port", "0",
                        "--store", store.path().string()});
  ASSERT_NE(server.port(), 0) << "capture server did not start";
  // A 60 s reply timeout leaves room for the 10 MB body to be sent and stored.
  const SmtpSettings settings = loopback_smtp_settings(server.port(), std::chrono::seconds(60));

  const std::string image(50 * 1024, 'A');
  const std::string style(65 * 1024, 'x');
  std::string big = "<html><body>";
  while (big.size() < 10 * 1024 * 1024) big += "<p style=\"margin:0\">Ligne de facture <b>n&deg;</b> 42</p>\n";
  big += "<p>FIN-DU-CORPS</p></body></html>";
  struct Case {
    const char* name;
    std::string html;
    std::string expected_text;  // found in the text alternative
  };
  const Case cases[] = {
      {"image data: de 50 Ko", "<html><body><img src=\"data:image/png;base64," + image + "\">Bonjour</body></html>",
       "Bonjour"},
      {"style de 65 Ko", "<html><head><style>" + style + "</style></head><body>Bonjour</body></html>", "Bonjour"},
      {"style de 65 Ko sans fin", "<html><style>" + style + "<p>Bonjour", "Bonjour"},
      {"corps de 10 Mo", big, "FIN-DU-CORPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = detail::html_to_text(c.html);
    EXPECT_NE(text.find(c.expected_text), std::string::npos);
    Message m("Grand message");
    ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
    ASSERT_TRUE(m.set_body(c.html, true).succeeded());
    // Counting before the send lets the check below prove that exactly one new message was stored.
    const std::size_t before = count_messages(store);
    const Result r = send_smtp(settings, m);
    ASSERT_EQ(r.code, ok) << r.text;
    ASSERT_EQ(count_messages(store), before + 1);
    Received got;
    ASSERT_TRUE(read_newest(store, got));
    std::string html = part_of_type(got.message, "html");
    // The received HTML part has CRLF line ends. Removing the CRs makes it comparable with the
    // LF-only input, which must then match byte for byte.
    std::erase(html, '\r');
    EXPECT_EQ(html, c.html);
    EXPECT_NE(part_of_type(got.message, "plain").find(c.expected_text), std::string::npos);
  }
}
