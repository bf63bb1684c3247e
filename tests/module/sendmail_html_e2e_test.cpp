// An HTML message model on the whole road: the send dialog fills it for the demo
// invoice, the real mail component sends it to a capture server on 127.0.0.1,
// and what arrives is checked for what a document's data could smuggle in.
#include <filesystem>
#include <string>
#include <vector>

#define VNT_SOURCE_DIR std::string(VNTEMAIL_SOURCE_DIR)
#include "capture_fixture.h"
#include "tests/mail/mail_fixture.h"

#include "host/components/demo_data.h"
#include "host/components/sysmail.h"

namespace {

namespace fs = std::filesystem;

class SendmailHtmlTest : public CaptureServerTest {
 protected:
  void SetUp() override {
    CaptureServerTest::SetUp();
    host::seed_demo_data(*host, host::DemoOptions{"127.0.0.1", server->port(), "facturation@menuiserie-durand.fr"});
    ASSERT_EQ(interface("INITIALISE_PARAMETRAGE"), 0) << logged_errors();
  }
  int send_invoice() {
    mail_test::write_file(pdfs.file("facture.pdf"), "%PDF-1.4 facture");
    Chaine folder(pdfs.path().string()), file("facture.pdf"), component("VNTEFAC"), ident(host::demo::kInvoice);
    Entier ui(0);
    dialogs.actions.push_back({host::ScreenAction::Branch, "VALIDER", ""});
    dialogs.answers = {"1"};
    return interface("ENVOYER_MAIL", {&folder, &file, &component, &ident, &ui});
  }

  mail_test::TempDir pdfs;    // where the sales module prints its PDFs
  mail_test::TempDir models;  // the model's folder, and a secret beside it
};

TEST_F(SendmailHtmlTest, ClientNameCannotAttachALocalFile) {
  const std::string secret = "SECRET-" + mail_test::sample_bytes(200, 5);
  mail_test::write_file(models.file("secret.txt"), secret);
  fs::create_directory(models.file("modele"));
  const std::string logo = mail_test::sample_bytes(1500, 6);
  mail_test::write_file(models.file("modele/logo.png"), logo);
  const std::string model = models.file("modele/facture.html");
  mail_test::write_file(model, "<html><body><img src=\"logo.png\"><p>Facture [#I_VNTEFAC.NUMERO_DOC#] pour "
                               "[#I_VNTCLI.RSOC#]</p></body></html>");
  set("GESCOM", "VNTEMAIL", "VNTEFAC", "MESSAGE_EMAIL", "f:" + model);
  // The client's name, typed by anyone who can edit a client: markup naming a file outside.
  const std::string name = "Bois <img src=\"" + models.file("secret.txt") + "\">";
  set("GESCOM", "VNTCLI", host::demo::kClient, "RSOC", name);

  ASSERT_EQ(send_invoice(), 0) << logged_errors();
  EXPECT_EQ(dialogs.texts_of("message"), std::vector<std::string>{});
  ASSERT_EQ(mail_test::count_messages(store), 1u);
  mail_test::Received got;
  ASSERT_TRUE(mail_test::read_newest(store, got));

  std::string html, plain;
  std::vector<std::string> others;
  for (GMimeObject* part : mail_test::leaf_parts(got.message)) {
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (g_mime_content_type_is_type(type, "text", "html")) html = mail_test::decoded_content(part);
    else if (g_mime_content_type_is_type(type, "text", "plain")) plain = mail_test::decoded_content(part);
    else others.push_back(mail_test::decoded_content(part));
  }
  EXPECT_NE(html.find("Facture F2026-0042 pour Bois &lt;img src=&quot;" + models.file("secret.txt") + "&quot;&gt;"),
            std::string::npos)
      << html;
  EXPECT_NE(plain.find("pour " + name), std::string::npos) << "the text alternative shows the name as typed";
  // The logo of the model's folder and the PDF: nothing else, and never the secret.
  EXPECT_EQ(others.size(), 2u);
  for (const std::string& content : others) EXPECT_EQ(content.find("SECRET-"), std::string::npos);
  EXPECT_NE(std::find(others.begin(), others.end(), logo), others.end());
  EXPECT_EQ(got.raw.find("SECRET-"), std::string::npos);

  // The dialog's filled copy went with it; the model stays.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(models.file("modele"))) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"facture.html", "logo.png"}));
}

}  // namespace
