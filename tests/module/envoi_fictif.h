// A stand-in for the dispatch program ENVOI_MAIL that records what a send dialog hands it
// and gives back a chosen error code.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "module_fixture.h"

// What the stand-in dispatch received, and the error code it gives back.
struct Envoi {
  std::vector<std::string> params;  // the twelve, as texts (ERR first)
  std::string corps;                // content of an "f:" message file at dispatch time
  bool prive = false;               // that file was readable by its owner only
};
inline std::vector<Envoi> g_envois;
inline std::deque<long long> g_codes;  // ERR per dispatch; empty: 0 (sent)
inline std::function<void()> g_pendantEnvoi;  // run once inside the next dispatch (a second dialog)

class EnvoiFictif : public Traitmnt {
 public:
  explicit EnvoiFictif(Evt* evt) : Traitmnt(evt) {
    Envoi e;
    for (int i = 0; evt && i < evt->nbParams(); ++i) {
      Donnee d;
      d.affecter(evt->valeurParam(i));
      e.params.push_back(d.texte());
    }
    if (auto hook = std::move(g_pendantEnvoi)) {
      g_pendantEnvoi = nullptr;
      hook();
    }
    // The body file is read now, after any dialog run meanwhile, as dispatch would read it.
    if (e.params.size() > 5 && e.params[5].rfind("f:", 0) == 0) {
      std::ifstream in(e.params[5].substr(2), std::ios::binary);
      std::stringstream contenu;
      contenu << in.rdbuf();
      e.corps = contenu.str();
      auto droits = std::filesystem::status(e.params[5].substr(2)).permissions();
      e.prive = (droits & (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) ==
                std::filesystem::perms::none;
    }
    g_envois.push_back(e);
    long long code = 0;
    if (!g_codes.empty()) {
      code = g_codes.front();
      g_codes.pop_front();
    }
    Valeur v;
    v.type = TypeDonnee::Entier;
    v.entier = code;
    if (evt) evt->ecrireParam(0, v);
  }
};
inline Automate* fabriqueEnvoi(Evt* evt) { return hoteCreer<EnvoiFictif>(evt); }

/// Puts the stand-in in the place of ENVOI_MAIL, with nothing received and nothing queued.
inline void remplacer_envoi() {
  g_envois.clear();
  g_codes.clear();
  g_pendantEnvoi = nullptr;
  const_cast<Module*>(host::Registry::instance().find("VNTEMAIL-ENVOI_MAIL"))->fabrique = &fabriqueEnvoi;
}
