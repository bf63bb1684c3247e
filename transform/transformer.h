// Program TRANSFORMER: fills a model file for each record of a table. Every
// token "[#expression#]" of the model is replaced by the expression's value
// for the record (HTML-escaped in an ".html"/".htm" model), and one result file
// is written per record, never outside the folder that its name's fixed text names.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILTransformer : public Parcours {
 public:
  explicit VNTEMAILTransformer(Evt* evt);

  void init(Evt* evt) override;
  void debut(Evt* evt) override;
  void lire_liens(Evt* evt);
  void selection(Evt* evt) override;
  void pour_tout(Evt* evt) override;
  void remplacer(Evt* evt);
  void interprete(Evt* evt);
  void sortie(Evt* evt) override;

  /// Outcomes in P_ERREUR besides 0, 1 (no model) and 5 (token not closed); the first
  /// failure of the run is kept.
  static constexpr int ERREUR_ECRITURE = 2;     ///< a result file could not be written
  static constexpr int ERREUR_NOM_REFUSE = 6;   ///< a result name was refused and not written: it holds
                                                ///< a NUL, or leaves the folder its fixed text names

 private:
  Entier P_ERREUR;
  Chaine P_FICHIER;
  Chaine P_FICHIER_RESULTAT;
  Chaine P_BASE;
  Chaine P_TABLE;
  Chaine P_FILTRE;

  Chaine V_TEXTE;
  Chaine BALISE_DEBUT;
  Chaine BALISE_FIN;
  Chaine BALISE_DEBUT_LISTE;
  Chaine BALISE_FIN_LISTE;
  Entier I;
  Date V_DATE;
  Chaine V_LDATE;
  Chaine V_JOUR;
  Chaine V_MOIS;
  Chaine V_ANNEE;
  Chaine V_HEURE;

  Table LES_CHAMPS;  // the field dictionary "$CHP$" of base "@@"
  Champ CODE_CHAMP;
  Champ CODEC;
  Champ LIEN;
  Table I_VNTFOUR;
  Champ QPRCONTA_IDENT;

  bool modeleHtml_ = false;        // ".html"/".htm" model: values are HTML-escaped
  bool ecritureSignalee_ = false;  // the first failed write is shown, the others only logged
};
