// E-invoice tests of the module: real records in a real data folder, the real
// preferences, rights and document store, and a stand-in invoice component that
// records what it is handed and answers as told.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "module_fixture.h"

/// What the stand-in "ENVOYER_EFACTURE" received, and what the host showed meanwhile.
struct RemiseEfac {
  std::vector<std::string> params;  // as texts, in order
  int curseur = 0;                  // busy cursor during the call
  std::string attente;              // wait text on the calling screen during the call
};

class EfacTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    host->components().add("VNTEFAC", "ENVOYER_EFACTURE", [this](host::ComponentCall& call) -> int {
      RemiseEfac r;
      for (int i = 0; i < call.count(); ++i) {
        Donnee d;
        d.affecter(call.evt->valeurParam(i));
        r.params.push_back(d.texte());
      }
      r.curseur = call.host.cursor();
      for (const auto& [name, screen] : call.host.screens())
        if (!screen.waiting.empty()) r.attente = screen.waiting;
      remises.push_back(r);
      if (reponse) reponse(call);
      return 0;
    });
    donnees();
    pdf = dir.file("F-42.pdf");
    write_file(pdf, "%PDF-1.4 facture");
  }

  void insert(const std::string& base, const std::string& table,
              std::vector<std::pair<std::string, std::string>> fields) {
    auto t = host->data().table(base, table);
    auto r = t.new_record();
    for (auto& [name, value] : fields) ASSERT_TRUE(r.set(name, value).ok()) << name;
    ASSERT_TRUE(t.insert(r).ok()) << table;
  }
  void retirer(const std::string& base, const std::string& table, const std::string& key) {
    auto t = host->data().table(base, table);
    if (t.read(key).ok()) {
      ASSERT_TRUE(t.remove(key).ok()) << key;
    }
  }
  /// The mail template of `code`: its To flags and fixed address (replacing any earlier one).
  void modele(const std::string& code, const std::string& dest, const std::string& email_dest) {
    retirer("GESCOM", "VNTEMAIL", code);
    insert("GESCOM", "VNTEMAIL", {{"CODE", code}, {"DEST", dest}, {"EMAIL_DEST", email_dest}});
  }
  void societe(int sauve) {
    retirer("GESCOM", "VNTSTE", "STE");
    insert("GESCOM", "VNTSTE", {{"IDENT", "STE"}, {"RSOC", "Menuiserie"}, {"SAUVEPDF", std::to_string(sauve)}});
  }
  void preference(const std::string& nom, const std::string& valeur) {
    retirer("$$", "PREF", "marie|" + nom);
    insert("$$", "PREF", {{"CODE", "marie|" + nom}, {"INF1", valeur}});
  }
  std::string preferenceLue(const std::string& nom) {
    auto r = host->data().table("$$", "PREF").read("marie|" + nom);
    return r.ok() ? r->get("INF1") : "(absente)";
  }
  void donnees() {
    for (auto [id, mail] : std::vector<std::pair<const char*, const char*>>{
             {"A-LIV", "livraison@bois.fr"}, {"A-FAC", "compta@bois.fr"}, {"A-ALICE", "alice@bois.fr"},
             {"A-REPR", "rep@vente.fr"}, {"A-APPOR", "apporteur@vente.fr"}, {"A-VIDE", ""}})
      insert("GESCOM", "VNTADR", {{"IDENT", id}, {"EMAIL", mail}});
    insert("GESCOM", "VNTCLI",
           {{"IDENT", "C1"}, {"CODE", "BOIS"}, {"RSOC", "Bois"}, {"VNTADRL_IDENT", "A-LIV"},
            {"VNTADRF_IDENT", "A-FAC"}, {"VNTCONTA_IDENT", "K1"}, {"VNTREPR_IDENT", "R1"},
            {"VNTAPPOR_IDENT", "P1"}});
    // A client whose own addresses and contact have no e-mail.
    insert("GESCOM", "VNTCLI",
           {{"IDENT", "C3"}, {"CODE", "VIDE"}, {"VNTADRL_IDENT", "A-VIDE"}, {"VNTADRF_IDENT", "A-VIDE"},
            {"VNTCONTA_IDENT", "K3"}, {"VNTREPR_IDENT", "R1"}});
    insert("GESCOM", "VNTCONTA", {{"IDENT", "K1"}, {"PRENOM", "Alice"}, {"NOM", "Martin"}, {"VNTADR_IDENT", "A-ALICE"}});
    insert("GESCOM", "VNTCONTA", {{"IDENT", "K3"}, {"VNTADR_IDENT", "A-VIDE"}});
    insert("GESCOM", "VNTREPR", {{"IDENT", "R1"}, {"VNTADR_IDENT", "A-REPR"}});
    insert("GESCOM", "VNTAPPOR", {{"IDENT", "P1"}, {"VNTADR_IDENT", "A-APPOR"}});
    insert("GESCOM", "VNTEFAC", {{"IDENT", "FAC-1"}, {"NUMERO_DOC", "F-42"}, {"VNTCLI_IDENT", "C1"}});
    insert("GESCOM", "VNTEFAC", {{"IDENT", "FAC-3"}, {"NUMERO_DOC", "F-44"}, {"VNTCLI_IDENT", "C3"}});
  }

  /// The stand-in answers `resultat` (nullopt: writes nothing) and `message`.
  void repondre(std::optional<double> resultat, const std::string& message = "") {
    reponse = [resultat, message](host::ComponentCall& call) {
      if (resultat) call.set_decimal(4, *resultat);
      if (!message.empty()) call.set_text(5, message);
    };
  }

  std::vector<std::string> messages() const { return dialogs.texts_of("message"); }
  std::vector<std::string> attentes() const { return dialogs.texts_of("progress"); }
  bool pdfPresent() const { return std::filesystem::exists(pdf); }
  std::string cheminPdf() const { return dir.path() + "\\F-42.pdf"; }
  /// Files filed in the document store for the invoice component.
  std::vector<std::string> classes() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() + "/ged", ec))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    return out;
  }

  static constexpr const char* kAttente = "Envoi de la facture à la plateforme de facturation électronique en cours…";

  std::vector<RemiseEfac> remises;
  std::function<void(host::ComponentCall&)> reponse;
  std::string pdf;
};
