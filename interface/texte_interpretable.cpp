// RETOURNE_TEXTE_INTERPRETABLE: a subject or message with tags becomes an
// expression of the host's language: literal pieces quoted, known tags
// replaced by their field, pieces joined with "+".
#include <string>
#include <string_view>

#include "interface.h"

namespace {

constexpr char Q = '"';

// A literal piece; a quote inside it is doubled so the text reads back as itself.
void ajouterLitteral(std::string& r, std::string_view texte) {
  r.push_back(Q);
  for (char c : texte) {
    if (c == Q) r.push_back(Q);
    r.push_back(c);
  }
  r.push_back(Q);
}

bool commenceParFormule(const Chaine& t) {
  Chaine debut = t.sousChaine(1, 8).majuscules();
  return debut == "FORMULE=" || debut == "FORMULE:";
}

}  // namespace

void VNTEMAILInterface::retourne_texte_interpretable(Evt* evt) {
  executerBranche(*this, "RETOURNE_TEXTE_INTERPRETABLE", evt, [&] {
    Chaine VCODE("VCODE", this);
    Chaine VTEXTEORIGINAL("VTEXTEORIGINAL", this);
    Chaine VTEXTERETOUR("VTEXTERETOUR", this);
    Entier I("I", this);
    Chaine VTAG("VTAG", this);
    Chaine VCHAMP("VCHAMP", this);
    Chaine VPLUS("VPLUS", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, VCODE);
      evt->param(1, VTEXTEORIGINAL);
      evt->param(2, VTEXTERETOUR, PARAM_ENTREE_SORTIE);
    }

    if (commenceParFormule(VTEXTEORIGINAL)) {
      VTEXTERETOUR = VTEXTEORIGINAL.sousChaine(9);
      return;
    }

    // T is scanned by position, never copied piece by piece: the work is linear in its length.
    const std::string& texte = VTEXTEORIGINAL.str();
    std::string_view t(texte);
    std::string r = VTEXTERETOUR.str();
    r.reserve(r.size() + texte.size() + texte.size() / 4 + 8);

    if (t.find('[') != std::string_view::npos && t.find(']') != std::string_view::npos) {
      if (VNTEMAIL_T.lireCle("CODE", VCODE) != 0) {
        erreurMethode(1, evt);
        return;  // VTEXTERETOUR unchanged
      }
      for (;;) {
        std::size_t ouvre = t.find('[');
        if (ouvre == std::string_view::npos) break;
        // The closing bracket is looked for after the opening one: a "]" standing
        // before it is ordinary text, not the end of a tag.
        std::size_t ferme = t.find(']', ouvre + 1);
        if (ferme == std::string_view::npos) break;
        VTAG = t.substr(ouvre + 1, ferme - ouvre - 1);

        VCHAMP = "";
        for (I = 1; I <= ChampT::entrees; I = I + 1) {
          int i = static_cast<int>(I.entier()) - 1;
          if (NOMTAG[i] == VTAG) {
            VCHAMP = CODECHAMPTAG[i].texte();
            break;
          }
        }
        VPLUS = r.empty() ? "" : "+";
        bool connu = !VCHAMP.estVide();
        std::string_view avant = t.substr(0, ouvre);
        r += VPLUS.str();
        if (!avant.empty() && connu) {
          ajouterLitteral(r, avant);
          r += "+";
          r += VCHAMP.str();
        } else if (!avant.empty()) {
          ajouterLitteral(r, std::string(avant) + " " + VTAG.str());
        } else if (connu) {
          r += VCHAMP.str();
        } else {
          ajouterLitteral(r, VTAG.str());
        }
        t = t.substr(ferme + 1);
      }
    }

    if (!t.empty()) {
      if (!r.empty()) r += "+";
      ajouterLitteral(r, t);
    }
    VTEXTERETOUR = r;
  });
}
