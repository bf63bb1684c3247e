// What the two template editors share: the sales editor GESTION and the
// training editor GES_FORM edit the same record with the same screen logic.
// They differ in their parties (five or eight flags per recipient list), in
// how a typed code is checked, and in the table the add-variable dialog picks
// from; each editor gives those, this class does the rest.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "branche.h"
#include "host_runtime.h"

class EditeurModele : public Bsegestion {
 public:
  /// One recipient list: the suffix of its flag variables, its stored flag
  /// field, its free-address field (a screen control) and its kind checkbox.
  struct Genre {
    const char* suffixe;       // "DEST", "COPIE", "CACHEE"
    const char* champFlags;    // "DEST", "DEST_COPIE", "DEST_COPIE_CACHEE"
    const char* champAdresses; // "EMAIL_DEST", "EMAIL_DEST_COPIE", "EMAIL_DEST_CACHEE"
    const char* caseGenre;     // "VPREDEFINIE_DEST", ...
  };
  static const Genre kGenres[3];

  /// `parties` gives the roles in the order of the stored flag characters
  /// ("SOCIETE", "FACT"...); `avecDesig` registers the branch "DESIG" after "CODE".
  EditeurModele(Evt* evt, std::vector<std::string> parties, bool avecDesig);

  // Hooks of the base editor, also reachable as branches.
  void init(Evt* evt) override;
  void avant_debut(Evt* evt) override;
  void debut_fiche(Evt* evt) override;
  void debut_creation(Evt* evt) override;
  void debut_modification(Evt* evt) override;
  void debut_visualisation(Evt* evt) override;
  void validation(Evt* evt) override;

  // Recipients and message.
  virtual void code(Evt* evt) = 0;
  /// Registered only by the editors that have it (after "CODE").
  virtual void desig(Evt* evt);
  virtual void adresses_predefinies(Evt* evt);
  virtual void vpredefinie(int genre, Evt* evt);
  void recupere_destinataires(Evt* evt);
  void sauve_destinataires(Evt* evt);
  void sauve_mess(Evt* evt);
  void autorise_champ_table(Evt* evt);
  void btn_varpred(Evt* evt);

  // Predefined variables.
  void remplis_chx_varpred(Evt* evt);
  void var_pred__1__10(Evt* evt);
  void supvar_pred__1__10(Evt* evt);
  void ajout_var_pred(Evt* evt);
  void modvar_pred__1__10(Evt* evt);
  void remplace_un_tag(Evt* evt);

  /// The text `texte` with every `ancien` replaced by `nouveau`, left to right;
  /// replaced text is not searched again. An empty `ancien` changes nothing.
  static Chaine remplacer(const Chaine& texte, const Chaine& ancien, const Chaine& nouveau);
  /// True when `texte` is a formula: its first eight characters, in upper case,
  /// are "FORMULE=" or "FORMULE:".
  static bool estFormule(const Chaine& texte);
  /// Name of the field-code cell of variable `i` (1..10), as the screen names it.
  static std::string celluleChampTag(int i);

 protected:
  /// Code of the editor's general template ("GENERAL", "GENERAL_DIDACTIS").
  virtual std::string_view codeGeneral() const = 0;
  /// Component whose fields the add-variable dialog offers; `modification`
  /// tells MODVAR_PRED from AJOUT_VAR_PRED.
  virtual Chaine composantDuDialogue(bool modification);
  /// Set-up of a new record after the base's creation start, before the recipients.
  virtual void apresDebutCreation() {}

  /// Runs one of this program's own branches with a by-value event without parameters.
  int brancheLocale(std::string_view nom);
  /// The base editor's start-of-modification control, before a change made by program;
  /// false when it refuses the change (the editor is in viewing): nothing is to change then.
  bool ctrlDebutModif();
  /// The component code of a template code: the text before the first "_",
  /// except for "M_ATTFIS" and codes without "_", which are taken whole.
  static Chaine composantDuCode(const Chaine& code);

  /// Flag variable of party `p` (0-based) in list `genre` (0 To, 1 Cc, 2 Bcc).
  Entier& drapeau(int genre, std::size_t p) { return *drapeaux_[static_cast<std::size_t>(genre)][p]; }
  Entier& caseGenre(int genre) { return *casesGenre_[static_cast<std::size_t>(genre)]; }
  /// Screen control of a flag: its variable's name.
  const std::string& controleDrapeau(int genre, std::size_t p) const {
    return drapeaux_[static_cast<std::size_t>(genre)][p]->nom();
  }
  std::size_t nombreParties() const { return parties_.size(); }
  const std::string& partie(std::size_t p) const { return parties_[p]; }
  /// Allows or forbids the variable button and menu together.
  void accesVariables(bool permis);

  // Program variables.
  Chaine VCODE_COMPO;    // component code derived from the template code
  Chaine V_MESSMAIL;     // the message as edited, three stored fields joined
  Chaine PREQUETE_RECUE; // request received from the template list

  // The template record.
  Table VNTEMAIL;
  Champ CODE;
  Champ DESIG;
  Champ OBJET_EMAIL;
  Champ MESSAGE_EMAIL;
  Champ MESSAGE_EMAIL2;
  Champ MESSAGE_EMAIL3;
  Champ DEST;
  Champ DEST_COPIE;
  Champ DEST_COPIE_CACHEE;
  ChampT NOMTAG;        // variable codes
  ChampT LIBELTAG;      // their designations
  ChampT CODECHAMPTAG;  // their fields

 private:
  /// Entry `e` (0..9) of the three variable fields.
  struct Variable {
    Chaine code, libelle, champ;
  };
  Variable variable(int e);
  void ecrireVariable(int e, const Chaine& code, const Chaine& libelle, const Chaine& champ);
  /// Runs REMPLACE_UN_TAG on `texte` (a field or a variable), then redisplays `controle`.
  void remplacerDans(Donnee& texte, std::string_view controle, const Chaine& ancien, const Chaine& nouveau);
  /// Runs the add-variable dialog; false when it returned an empty code.
  bool dialogueVariable(bool modification, Chaine& code, Chaine& libelle, Chaine& champ);

  std::vector<std::string> parties_;                    // roles in flag order
  std::vector<std::unique_ptr<Entier>> drapeaux_[3];    // VADR_<role>_<suffix>, per list
  std::unique_ptr<Entier> casesGenre_[3];               // VPREDEFINIE_DEST, _COPIE, _CACHEE
};
