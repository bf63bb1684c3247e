// Program INTERFACE: the module's front door. Other modules call its
// procedures; it starts the right program, turns tagged texts into
// expressions and writes the default templates.
#pragma once

#include "branche.h"
#include "host_runtime.h"

class VNTEMAILInterface : public Bseinter {
 public:
  explicit VNTEMAILInterface(Evt* evt);

  void ges_form(Evt* evt);
  void initialise_parametrage(Evt* evt);
  void init_par_1001(Evt* evt);
  void init_param_2806(Evt* evt);
  void init_param_1038(Evt* evt);
  void envoyer_mail(Evt* evt);
  void envoyer_mail_didactis(Evt* evt);
  void init_param_didactis(Evt* evt);
  void init_param_didactis_257(Evt* evt);
  void init_param_didactis_280(Evt* evt);
  void init_param_didactis_298(Evt* evt);
  void envoi_mail(Evt* evt);
  void retourne_texte_interpretable(Evt* evt);
  /// (template code, component, document identifier; To, Cc, Bcc, subject, message, unresolved tags out):
  /// what the send dialog would fill for that document, nothing sent. Code 1: no such template,
  /// 2: no such document. The unresolved tags come one per line, "[TAG] : why".
  void apercu_modele(Evt* evt);

  /// One default template: its fields and up to three tags.
  struct ModeleDefaut {
    const char* code;
    const char* desig;
    const char* dest;
    const char* objet;
    const char* message;
    struct Tag {
      const char* nom;
      const char* champ;
      const char* libelle;
    } tags[3];
    const char* type;  // "A" for training templates, "" otherwise
  };

 private:
  /// Writes the templates in order; false when any could not be written (each is logged).
  bool ecrireModeles(const ModeleDefaut* modeles, std::size_t nombre, std::string_view branche, Evt* evt);
  bool ecrireModele(const ModeleDefaut& modele);

  Table VNTEMAIL_T;   // the template table, for keyed reads and counts
  ChampT NOMTAG;      // tag names of the record read
  ChampT CODECHAMPTAG;  // their fields
};

/// The twelve sales and purchasing templates and the ten training templates, in writing order.
extern const VNTEMAILInterface::ModeleDefaut kModelesVente[12];
extern const VNTEMAILInterface::ModeleDefaut kModelesFormation[10];
