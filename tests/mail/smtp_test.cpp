// Sending to a real SMTP server (scripts/capture_smtp.py on 127.0.0.1) and reading
// back, with GMime, exactly what the server received.
#include "host/components/mail/smtp_transport.h"

#include <memory>

#include "mail_fixture.h"

using namespace vnt::mail;
using namespace mail_test;

namespace {

// Holds a degree sign, an em dash and accented letters, so a round trip of this subject shows
// whether non-ASCII header text is encoded and then decoded back unchanged.
const std::string subject = "Votre facture n° F2026-0042 — Société Générale";

// One capture server and one store directory serve every test of this suite, so a test can only
// compare message counts before and after its own send, never absolute counts.
class PlainServer : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; the port given to the script is 0, and the port
  // actually in use is read back later through server_->port().
  static void SetUpTestSuite() {
    store_ = new TempDir;
    server_ = new ServerProcess({source_dir + "/scripts/capture_smtp.py", "--quiet", "--host", "127.0.0.1", "--port", "0",
                                 "--store", store_->path().string()});
  }
  // Deletes in the reverse order of creation, so the server is gone while its store directory
  // still exists.
  static void TearDownTestSuite() {
    delete server_;
    delete store_;
  }
  // A port of 0 means the capture server never started; each test then stops at once with that
  // message instead of failing later on a send.
  void SetUp() override { ASSERT_NE(server_->port(), 0) << "capture server did not start"; }

  // Built anew on each call, so a test can copy the result and alter a field without touching
  // other tests.
  SmtpSettings settings() const { return loopback_smtp_settings(server_->port()); }
  // Sends and reads back the message the server stored.
  void send_and_receive(Message& m, Received& out) {
    // The store is shared, so the count is taken just before sending; exactly one more stored
    // message must follow, which fails both when nothing arrived and when two did.
    const std::size_t before = count_messages(*store_);
    const Result r = send_smtp(settings(), m);
    ASSERT_EQ(r.code, ok) << r.text;
    ASSERT_EQ(count_messages(*store_), before + 1);
    ASSERT_TRUE(read_newest(*store_, out));
  }

  // Static raw pointers, created in SetUpTestSuite and deleted in TearDownTestSuite; null outside
  // that span.
  static TempDir* store_;
  static ServerProcess* server_;
};
TempDir* PlainServer::store_ = nullptr;
ServerProcess* PlainServer::server_ = nullptr;

}  // namespace

// Checks one message with three attachments (one empty, one with an accented name), an encoded
// subject and From name, and recipients repeated across To, Cc and Bcc in different letter case.
TEST_F(PlainServer, DeliversSubjectAttachmentsAndEveryRecipient) {
  TempDir files;
  const std::string pdf = sample_bytes(100 * 1024, 1);
  const std::string accented = sample_bytes(3000, 2);
  write_file(files.file("F2026-0042.pdf"), pdf);
  // A zero-byte attachment must still arrive as its own part, with empty decoded content.
  write_file(files.file("vide.txt"), "");
  write_file(files.file("Facture été.pdf"), accented);

  Message m(subject);
  ASSERT_TRUE(m.add_address("From", "factures@societe-generale.example", "Société Générale").succeeded());
  ASSERT_TRUE(m.add_addresses("To", "Client Él <client@exemple.fr>").succeeded());
  ASSERT_TRUE(m.add_addresses("Cc", "compta@exemple.fr; CLIENT@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_addresses("Bcc", "archive@societe-generale.example;Compta@Exemple.fr").succeeded());
  // The second argument is false here, unlike the HTML test below, which passes true with a file
  // body.
  ASSERT_TRUE(m.set_body("Bonjour,\nveuillez trouver votre facture.", false).succeeded());
  for (const char* name : {"F2026-0042.pdf", "vide.txt", "Facture été.pdf"})
    ASSERT_TRUE(m.attach(files.file(name)).succeeded()) << name;

  Received got;
  send_and_receive(m, got);
  // GMime decodes the received subject; it must equal the UTF-8 input exactly.
  EXPECT_EQ(g_mime_message_get_subject(got.message), subject);
  // The UTF-8 word appears nowhere in the raw message, neither in the subject nor in the From
  // name, so both went out as encoded text; the body does not contain it, so searching the whole
  // raw text is enough.
  EXPECT_EQ(got.raw.find("Société"), std::string::npos) << "headers must be encoded, not raw 8-bit";

  // Attachments byte for byte, names decoded, types from the extension.
  struct Expected {
    const char* name;
    const std::string* bytes;
    const char* type;
  };
  // Lives outside the loop because Expected keeps a pointer to it.
  const std::string empty;
  for (const Expected& e : {Expected{"F2026-0042.pdf", &pdf, "application/pdf"}, Expected{"vide.txt", &empty, "text/plain"},
                            Expected{"Facture été.pdf", &accented, "application/pdf"}}) {
    // part_named searches by file name, so finding the accented name means the received name was
    // decoded.
    GMimeObject* part = part_named(got.message, e.name);
    ASSERT_NE(part, nullptr) << e.name;
    EXPECT_TRUE(decoded_content(part) == *e.bytes) << e.name;
    // The string returned here is newly allocated and is released with g_free after the
    // comparison.
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
    EXPECT_STREQ(type, e.type);
    g_free(type);
  }

  // From with the company name; no Bcc header anywhere, but Bcc got it by the envelope.
  InternetAddressList* from = g_mime_message_get_from(got.message);
  ASSERT_EQ(internet_address_list_length(from), 1);
  EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(from, 0)), "Société Générale");
  // header gives "" for an absent header, so no Bcc line reached the recipients.
  EXPECT_EQ(header(got.message, "Bcc"), "");
  EXPECT_EQ(got.raw.find("archive@"), std::string::npos);
  // The JSON is what the capture script recorded from MAIL FROM and RCPT TO: the bare From
  // address, then the recipients with the case-insensitive duplicates removed, the first spelling
  // kept.
  EXPECT_EQ(got.envelope,
            "{\"mail_from\": \"factures@societe-generale.example\", \"rcpt_tos\": [\"client@exemple.fr\", "
            "\"compta@exemple.fr\", \"archive@societe-generale.example\"]}");
  EXPECT_EQ(internet_address_list_length(g_mime_message_get_to(got.message)), 1);
  EXPECT_EQ(internet_address_list_length(g_mime_message_get_cc(got.message)), 1);

  EXPECT_EQ(header(got.message, "MIME-Version"), "1.0");
  // Only the presence of Date is checked, not its value.
  EXPECT_NE(header(got.message, "Date"), "");
  const std::string id = g_mime_message_get_message_id(got.message);
  // "@societe-generale.example" is 25 characters, so a length above 30 requires at least six
  // characters before it; the domain comes from the From address.
  EXPECT_TRUE(id.size() > 30 && id.ends_with("@societe-generale.example")) << id;
}

// Covers the lines SMTP treats specially: a lone ".", lines starting with "." or "..", a final "."
// with no newline after it, a 2000-character line, non-ASCII text and an empty line.
TEST_F(PlainServer, BodyLinesArriveIntact) {
  const std::string long_line(2000, 'x');
  const std::string body = ".\n.ligne qui commence par un point\n..deux points\n" + long_line +
                           "\nAccentué : é à ç € œ\n\nFin.\n.";
  Message m("Lignes");
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  ASSERT_TRUE(m.set_body(body, false).succeeded());
  Received got;
  send_and_receive(m, got);
  // With no attachment, the message's single MIME part is the text body.
  std::string text = decoded_content(g_mime_message_get_mime_part(got.message));
  // CRs are removed so the comparison ignores the CRLF line ends used on the wire.
  std::erase(text, '\r');
  // The body ends without a newline; the received text has one added, as the trailing comment
  // says.
  EXPECT_EQ(text, body + "\n");  // MIME ends the last line
  // Counts the characters before each LF, CR included; the 2000-character body line can only pass
  // if it was encoded or broken before sending.
  for (std::size_t start = 0, end; (end = got.raw.find('\n', start)) != std::string::npos; start = end + 1)
    ASSERT_LE(end - start, 1000u) << "a raw line longer than SMTP allows";
}

// Line breaks must never let text in a subject or address start a header or the body.
TEST_F(PlainServer, LineBreaksInHeadersNeverCreateAHeader) {
  Message m("Bonjour\r\nBcc: espion@pirate.example\nX-Injecte: oui\r\n\r\nCorps pirate");
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr", "Moi").succeeded());
  EXPECT_EQ(m.add_address("To", "toi@exemple.fr", "Toi\r\nBcc: espion@pirate.example").code, invalid_address);
  EXPECT_EQ(m.add_address("To", "toi@exemple.fr>\r\nRCPT TO:<espion@pirate.example").code, invalid_address);
  EXPECT_EQ(m.add_addresses("Cc", "Nom\n <espion@pirate.example>").code, invalid_address);
  EXPECT_EQ(m.add_address("From", "moi@exemple.fr", "Moi\nX-Injecte: oui").code, invalid_address);
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  Received got;
  send_and_receive(m, got);
  // Cuts the raw text after the CRLF that ends the last header, so the loop below also sees that
  // last header line.
  const std::string head = got.raw.substr(0, got.raw.find("\r\n\r\n") + 2);
  // Folded continuation lines start with whitespace, so only a line that would open a new header
  // can match these prefixes.
  for (std::size_t start = 0, end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = head.substr(start, end - start);
    EXPECT_FALSE(line.starts_with("Bcc") || line.starts_with("X-Injecte") || line.starts_with("Corps")) << line;
  }
  EXPECT_EQ(header(got.message, "Bcc"), "");
  EXPECT_EQ(header(got.message, "X-Injecte"), "");
  EXPECT_EQ(std::string(g_mime_message_get_subject(got.message)),
            "Bonjour Bcc: espion@pirate.example X-Injecte: oui  Corps pirate");
  EXPECT_EQ(got.envelope, "{\"mail_from\": \"moi@exemple.fr\", \"rcpt_tos\": [\"toi@exemple.fr\"]}");
  // The text after the forged blank line stayed in the subject: the body is empty.
  EXPECT_EQ(decoded_content(g_mime_message_get_mime_part(got.message)), "");
}

// The HTML file refers to a relative image twice, one image by absolute path in single quotes, a
// remote image and a missing file.
TEST_F(PlainServer, HtmlFileWithLocalImagesArrivesWithRelatedParts) {
  TempDir files;
  const std::string logo = sample_bytes(5000, 3);
  const std::string signature = sample_bytes(700, 4);
  std::filesystem::create_directory(files.file("images"));
  write_file(files.file("images/logo.png"), logo);
  write_file(files.file("signature.jpg"), signature);
  // Windows-1252 file: "é" is byte E9.
  const std::string html = "<html><body><p>Cher client, voici votre facture \xE9lectronique.</p>"
                           "<img src=\"images/logo.png\"><img src='" + files.file("signature.jpg") +
                           "'><img src=\"images/logo.png\"><img src=\"https://exemple.fr/distant.png\">"
                           "<img src=\"absente.png\"></body></html>";
  write_file(files.file("modele.html"), html);

  Message m("HTML");
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  // The "f:" prefix with true makes set_body read the HTML from that file.
  ASSERT_TRUE(m.set_body("f:" + files.file("modele.html"), true).succeeded());
  Received got;
  send_and_receive(m, got);

  GMimeObject* top = g_mime_message_get_mime_part(got.message);
  ASSERT_TRUE(GMIME_IS_MULTIPART(top));
  char* top_type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(top));
  EXPECT_STREQ(top_type, "multipart/alternative");
  g_free(top_type);
  std::string html_text, plain_text;
  std::map<std::string, std::string> images;  // content id -> bytes
  bool html_in_related = false;
  // Each leaf part is sorted by content type; any other part with a content id is taken as an
  // image, keyed by that id.
  for (GMimeObject* part : leaf_parts(got.message)) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (g_mime_content_type_is_type(type, "text", "html")) html_text = decoded_content(part);
    else if (g_mime_content_type_is_type(type, "text", "plain")) plain_text = decoded_content(part);
    else if (const char* cid = g_mime_object_get_content_id(part)) images[cid] = decoded_content(part);
  }
  // MIME orders alternatives from plainest to richest, so the HTML side is index 1; it must be a
  // multipart/related holding the HTML and its images.
  GMimeObject* related = g_mime_multipart_get_part(GMIME_MULTIPART(top), 1);
  if (GMIME_IS_MULTIPART(related)) {
    GMimeContentType* t = g_mime_object_get_content_type(related);
    html_in_related = g_mime_content_type_is_type(t, "multipart", "related");
  }
  EXPECT_TRUE(html_in_related);
  // Logo twice plus signature gives two parts; the remote and the missing sources are not
  // embedded.
  ASSERT_EQ(images.size(), 2u) << "one part per local image, the repeated one only once";
  int found = 0;
  for (const auto& [cid, bytes] : images) {
    // Every image's reference is rewritten to src="cid:…" in double quotes, including the one that
    // was single-quoted in the file.
    EXPECT_NE(html_text.find("src=\"cid:" + cid + "\""), std::string::npos) << cid;
    // Adds 1 for a logo part and 2 for a signature part; only one of each gives 3, while two logos
    // give 2 and two signatures give 4.
    found += (bytes == logo) + 2 * (bytes == signature);
  }
  EXPECT_EQ(found, 3);
  // The HTML was converted, so the decoded text holds the UTF-8 letter.
  EXPECT_NE(html_text.find("facture électronique"), std::string::npos);
  // The remote and the missing image keep their src as written.
  EXPECT_NE(html_text.find("https://exemple.fr/distant.png"), std::string::npos);
  EXPECT_NE(html_text.find("src=\"absente.png\""), std::string::npos);
  // No trace of the temporary directory is left, so the absolute image path was replaced too.
  EXPECT_EQ(html_text.find(files.path().string()), std::string::npos);
  std::erase(plain_text, '\r');
  // The plain alternative is the HTML's text without tags, on one line ending in a newline.
  EXPECT_EQ(plain_text, "Cher client, voici votre facture électronique.\n");
}

// The checks run in a fixed order: no_sender before no_recipient, and both before the settings are
// checked.
TEST_F(PlainServer, NothingLeavesWithoutSenderRecipientOrValidSettings) {
  Message m("Objet");
  EXPECT_EQ(send_smtp(settings(), m).code, no_sender);
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  EXPECT_EQ(send_smtp(settings(), m).code, no_recipient);
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  SmtpSettings s = settings();
  s.port = 0;
  Result r = send_smtp(s, m);
  EXPECT_EQ(r.code, invalid_settings);
  // The message quotes the refused value.
  EXPECT_EQ(r.text, "Port SMTP invalide : 0.");
  s = settings();
  s.server = "127.0.0.1/chemin";
  r = send_smtp(s, m);
  EXPECT_EQ(r.code, invalid_settings);
  EXPECT_EQ(r.text, "Nom de serveur SMTP invalide : « 127.0.0.1/chemin ».");
  // An empty string selects automatic; an unknown word such as "ssl" gives nullopt rather than a
  // default.
  EXPECT_EQ(parse_security("STARTTLS"), Security::starttls);
  EXPECT_EQ(parse_security(""), Security::automatic);
  EXPECT_EQ(parse_security("ssl"), std::nullopt);
}

TEST(SmtpRoute, PasswordNeverLeavesInClearTextToARemoteServer) {
  Message m("Objet");
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  SmtpSettings s;
  s.server = "smtp.nulle-part.invalid";  // would fail to resolve: the refusal must come first
  s.port = 25;
  s.account = "moi";
  s.password = "secret";
  // Account, password and Security::none towards a host that is not loopback must be refused
  // before any connection.
  s.security = Security::none;
  const Result r = send_smtp(s, m);
  EXPECT_EQ(r.code, password_unencrypted);
  EXPECT_EQ(r.text,
            "Envoi refusé : le mot de passe circulerait en clair vers le serveur SMTP « smtp.nulle-part.invalid ». "
            "Choisissez une connexion chiffrée (TLS ou STARTTLS).");
  for (const char* server : {"localhost", "127.0.0.1", "127.8.9.10", "::1", "[::1]", "LOCALHOST"})
    EXPECT_TRUE(is_loopback_server(server)) << server;
  for (const char* server : {"10.0.0.1", "128.0.0.1", "localhost.exemple.fr", "::2", "smtp.exemple.fr"})
    EXPECT_FALSE(is_loopback_server(server)) << server;
}

// A server requiring STARTTLS and AUTH, with a self-signed certificate.
TEST(SmtpRoute, StartTlsWithCaFileAndAuthentication) {
  TempDir dir;
  TempDir store;
  // Creates a self-signed certificate and its key in dir; made reports whether that worked.
  Certificate cert(dir);
  ASSERT_TRUE(cert.made);
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store", store.path().string(),
                        "--starttls", cert.cert, cert.key, "--auth", "compta:m0t-de-passe"});
  ASSERT_NE(server.port(), 0);

  Message m(subject);
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  SmtpSettings s;
  s.server = "127.0.0.1";
  s.port = server.port();
  s.account = "compta";
  s.password = "m0t-de-passe";
  s.ca_file = cert.cert;
  // Bound each attempt so a stalled TLS or AUTH exchange fails the case instead of hanging.
  s.connect_timeout = std::chrono::seconds(5);
  s.response_timeout = std::chrono::seconds(10);
  struct Case {
    Security security;
    std::string password;
    std::string ca_file;
    int code;
    std::string text_start;
  };
  // The cases run in order against one server: both good passwords deliver, and the bad-password
  // and missing-CA cases must store nothing.
  const Case cases[] = {
      {Security::starttls, "m0t-de-passe", cert.cert, ok, ""},
      {Security::automatic, "m0t-de-passe", cert.cert, ok, ""},
      {Security::starttls, "mauvais", cert.cert, authentication_refused,
       "Compte ou mot de passe refusé par le serveur SMTP 127.0.0.1:" + std::to_string(server.port()) +
           ". Réponse du serveur : « 535 5.7.8 Authentication credentials invalid »."},
      {Security::starttls, "m0t-de-passe", "", certificate_untrusted,
       "Le certificat du serveur SMTP 127.0.0.1:" + std::to_string(server.port()) + " n'est pas reconnu ("},
  };
  // Counts the deliveries expected so far; the bool from r.code == ok adds 1 or 0.
  std::size_t delivered = 0;
  for (const Case& c : cases) {
    s.security = c.security;
    s.password = c.password;
    s.ca_file = c.ca_file;
    const Result r = send_smtp(s, m);
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_TRUE(r.text.starts_with(c.text_start)) << r.text;
    delivered += r.code == ok;
    EXPECT_EQ(count_messages(store), delivered);
  }
  Received got;
  // The newest stored message comes from the second case.
  ASSERT_TRUE(read_newest(store, got));
  EXPECT_EQ(g_mime_message_get_subject(got.message), subject);
}

// This server offers AUTH without TLS; with "localhost", a clear password is allowed under both
// none and automatic.
TEST(SmtpRoute, AuthenticationInClearIsAllowedToLoopback) {
  TempDir store;
  ServerProcess server({source_dir + "/scripts/capture_smtp.py", "--quiet", "--port", "0", "--store", store.path().string(),
                        "--auth", "compta:secret"});
  ASSERT_NE(server.port(), 0);
  Message m("Objet");
  ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
  ASSERT_TRUE(m.add_address("To", "toi@exemple.fr").succeeded());
  SmtpSettings s;
  s.server = "localhost";
  s.port = server.port();
  s.account = "compta";
  s.password = "secret";
  for (Security security : {Security::none, Security::automatic}) {
    s.security = security;
    const Result r = send_smtp(s, m);
    EXPECT_EQ(r.code, ok) << r.text;
  }
  // A fresh store, so exactly the two sends are counted.
  EXPECT_EQ(count_messages(store), 2u);
}

// Text that looks like an encoded word must itself be encoded for sending, or the receiver would
// decode it.
TEST_F(PlainServer, SubjectAndNamesArriveExactlyAsTyped) {
  // Text that looks like an encoded word must come back as typed, not decoded.
  const std::string long_one = "=?x?= " + std::string(60, 'a') + " été " + std::string(40, 'z') + " €";
  const std::string subjects[] = {"=?utf-8?q?Bonjour?=", "Facture =?iso-8859-1?B?6Q==?= du 06/12", long_one,
                                  "Votre facture n° F2026-0042"};
  for (const std::string& subject : subjects) {
    SCOPED_TRACE(subject);
    Message m(subject);
    ASSERT_TRUE(m.add_address("From", "moi@exemple.fr", "=?utf-8?q?Soci=C3=A9t=C3=A9?=").succeeded());
    // The semicolon inside the quotes does not split the list, the comma outside does, and the
    // parenthesised comment becomes the second address's name.
    ASSERT_TRUE(m.add_addresses("To", "\"Durand; Paul =?utf-8?b?SmVhbg==?=\" <p@exemple.fr>, j@exemple.fr (Jean, compta)")
                    .succeeded());
    Received got;
    send_and_receive(m, got);
    EXPECT_EQ(g_mime_message_get_subject(got.message), subject);
    InternetAddressList* from = g_mime_message_get_from(got.message);
    ASSERT_EQ(internet_address_list_length(from), 1);
    EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(from, 0)), "=?utf-8?q?Soci=C3=A9t=C3=A9?=");
    InternetAddressList* to = g_mime_message_get_to(got.message);
    ASSERT_EQ(internet_address_list_length(to), 2);
    EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(to, 0)), "Durand; Paul =?utf-8?b?SmVhbg==?=");
    EXPECT_STREQ(internet_address_get_name(internet_address_list_get_address(to, 1)), "Jean, compta");
    // The envelope keeps only the bare addresses, in list order.
    EXPECT_EQ(got.envelope, "{\"mail_from\": \"moi@exemple.fr\", \"rcpt_tos\": [\"p@exemple.fr\", \"j@exemple.fr\"]}");
  }
}

// Addresses with accents: a domain travels in one ASCII form, header and envelope alike; a
// local part only to a server that offers SMTPUTF8, and to another one nothing is sent.
TEST(SmtpAddresses, AccentsInDomainsAndLocalParts) {
  // rcpt is the expected envelope form of the To address.
  struct Case {
    bool smtputf8;
    std::string to;
    int code;
    std::string rcpt;  // envelope recipient the server got ("" when nothing was sent)
  };
  // The domain is converted to its ASCII form in every case; an accented local part needs
  // SMTPUTF8.
  const Case cases[] = {
      {false, "Jean <j@exémple.fr>", ok, "j@xn--exmple-cva.fr"},
      {true, "Jean <j@exémple.fr>", ok, "j@xn--exmple-cva.fr"},
      {false, "Jérôme <jérôme@exémple.fr>", smtputf8_unsupported, ""},
      {true, "Jérôme <jérôme@exémple.fr>", ok, "jérôme@xn--exmple-cva.fr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + (c.smtputf8 ? " (SMTPUTF8)" : ""));
    TempDir store;
    // Each case starts its own server and store; --no-smtputf8 makes the server not offer the
    // extension.
    std::vector<std::string> args{source_dir + "/tests/mail/utf8_smtp.py", "--store", store.path().string()};
    if (!c.smtputf8) args.push_back("--no-smtputf8");
    ServerProcess server(args);
    ASSERT_NE(server.port(), 0);
    Message m("Objet");
    ASSERT_TRUE(m.add_address("From", "moi@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("Cc", "copie@exemple.fr").succeeded());
    ASSERT_TRUE(m.add_addresses("To", c.to).succeeded());
    const SmtpSettings s = loopback_smtp_settings(server.port());
    const Result r = send_smtp(s, m);
    EXPECT_EQ(r.code, c.code) << r.text;
    if (c.code != ok) {
      // The refused address already shows the converted domain, so only the local part caused the
      // refusal.
      EXPECT_EQ(r.text, "Le serveur SMTP 127.0.0.1:" + std::to_string(server.port()) +
                            " n'accepte pas les adresses accentuées (SMTPUTF8) : « jérôme@xn--exmple-cva.fr ». "
                            "Message non envoyé.");
      EXPECT_FALSE(fs::exists(store.file("commands.log"))) << "no MAIL FROM nor RCPT TO may have left";
      EXPECT_EQ(count_messages(store), 0u);
      continue;
    }
    Received got;
    ASSERT_TRUE(read_newest(store, got));
    // copie@ comes first because it was added before the To address.
    EXPECT_NE(got.envelope.find("\"rcpt_tos\": [\"copie@exemple.fr\", \"" + c.rcpt + "\"]"), std::string::npos)
        << got.envelope;
    // The header names the same address as the envelope.
    EXPECT_NE(got.raw.find("<" + c.rcpt + ">"), std::string::npos) << got.raw;
    // The server records the SMTPUTF8 parameter when it is declared; it must be declared only when
    // the local part has an accent, not merely because the server offers it.
    const bool utf8_declared = got.envelope.find("SMTPUTF8") != std::string::npos;
    EXPECT_EQ(utf8_declared, c.rcpt.find("é") != std::string::npos) << got.envelope;
  }
}
