/*
 * Writes a linked set of demonstration records for one training course into the BP and GESCOM
 * tables, and lists the documents that can be sent from them. The records name each other by key:
 * the course names its kind, place, trainer and article; each trainee line names the course, the
 * client company and a contact, and one of them an OPCA; each client names a billing address and a
 * contact; each contact names its own address. The document list uses the same demo constants as
 * keys, so every entry points at a record written here.
 */
#include "host/components/training_demo.h"

#include "host/components/demo_data.h"

namespace host {

// Each record is written before the records that name it: kind, place, trainer and article before
// the course, then addresses before contacts, contacts before clients, and clients before the
// trainee lines.
void seed_training_demo(Host& host) {
  // A single company-parameter record under IDENT "1", holding the company's name and two
  // management addresses.
  put_demo_record(host, "BP", "PARAMSOC",
                  {{"IDENT", "1"},
                   {"RSOC", "Durand Formation"},
                   {"MAPIMODIF", "0"},
                   {"SAUVEPDF", "1"},
                   {"MAIL_GER", "responsable@durand-formation.fr"},
                   {"MAIL_ASS", "assistante@durand-formation.fr"}});
  put_demo_record(host, "BP", "NATFOR", {{"IDENT", "INTER"}, {"LIBELLE", "Formation inter-entreprises"}});
  put_demo_record(host, "BP", "LIEU",
                  {{"COLIEU", "NANTES"}, {"LIBELLE", "Salle Erdre"}, {"ADRESSE", "5 rue de l'Atelier"},
                   {"VILLE", "Nantes"}});
  put_demo_record(host, "BP", "ANIMA",
                  {{"COANI", demo::kTrainer}, {"NOM", "Dubois"}, {"PRNOM", "Sophie"},
                   {"EMAIL", "sophie.dubois@formateurs-bois.fr"}});
  // Its IDENT "DEMO-ART-SEC" is the value the course's VNTARTIC_IDENT field names.
  put_demo_record(host, "GESCOM", "VNTARTIC",
                  {{"IDENT", "DEMO-ART-SEC"}, {"CODE", "SECMAB"}, {"DESIG", "Sécurité des machines à bois (2 jours)"},
                   {"PRIX", "890"}});
  // The course code kCourse, "SEC2026A", has eight characters, which is what a course document's
  // key is cut down to when it is checked.
  put_demo_record(host, "BP", "FORMA",
                  {{"COFOR", demo::kCourse},
                   {"LIBELLE", "Sécurité des machines à bois"},
                   {"DATDB", "2027-01-18"},
                   {"DATFN", "2027-01-19"},
                   {"NATFOR_IDENT", "INTER"},
                   {"COANI", demo::kTrainer},
                   {"COLIEU", "NANTES"},
                   {"VNTARTIC_IDENT", "DEMO-ART-SEC"}});

  // The trainees' company and its contact, the trainees (contacts of the company), the OPCA.
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-ATB"}, {"NOM", "Ateliers du Bocage - Facturation"}, {"VILLE", "Cholet"},
                   {"EMAIL", "compta@ateliers-bocage.fr"}});
  // This address belongs to the company's contact, while "DEMO-ADR-ATB" is the billing address the
  // client record names.
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-ATB-RH"}, {"NOM", "Hélène Garnier"}, {"VILLE", "Cholet"},
                   {"EMAIL", "rh@ateliers-bocage.fr"}});
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-STAG-1"}, {"NOM", "Marc Leroy"}, {"EMAIL", "marc.leroy@ateliers-bocage.fr"}});
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-STAG-2"}, {"NOM", "Julie Morel"}, {"EMAIL", "julie.morel@ateliers-bocage.fr"}});
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-OPCA"}, {"NOM", "OPCA Bois - Dossiers"}, {"VILLE", "Paris"},
                   {"EMAIL", "dossiers@opca-bois.fr"}});
  put_demo_record(host, "GESCOM", "VNTADR",
                  {{"IDENT", "DEMO-ADR-OPCA-C"}, {"NOM", "Luc Bernard"}, {"EMAIL", "luc.bernard@opca-bois.fr"}});
  // The two trainee contacts "DEMO-STAG-1" and "DEMO-STAG-2" are the ones the trainee lines name
  // in VNTCONTA_IDENT.
  put_demo_record(host, "GESCOM", "VNTCONTA",
                  {{"IDENT", "DEMO-CONTA-ATB"}, {"CODE", "GARNIER"}, {"PRENOM", "Hélène"}, {"NOM", "Garnier"},
                   {"VNTADR_IDENT", "DEMO-ADR-ATB-RH"}});
  put_demo_record(host, "GESCOM", "VNTCONTA",
                  {{"IDENT", "DEMO-STAG-1"}, {"CODE", "LEROY"}, {"PRENOM", "Marc"}, {"NOM", "Leroy"},
                   {"VNTADR_IDENT", "DEMO-ADR-STAG-1"}});
  put_demo_record(host, "GESCOM", "VNTCONTA",
                  {{"IDENT", "DEMO-STAG-2"}, {"CODE", "MOREL"}, {"PRENOM", "Julie"}, {"NOM", "Morel"},
                   {"VNTADR_IDENT", "DEMO-ADR-STAG-2"}});
  put_demo_record(host, "GESCOM", "VNTCONTA",
                  {{"IDENT", "DEMO-CONTA-OPCA"}, {"CODE", "BERNARD"}, {"PRENOM", "Luc"}, {"NOM", "Bernard"},
                   {"VNTADR_IDENT", "DEMO-ADR-OPCA-C"}});
  // The trainee lines name this client by its IDENT "DEMO-CLI-ATB" in CLIEN_COCLI, not by its
  // CODE.
  put_demo_record(host, "GESCOM", "VNTCLI",
                  {{"IDENT", "DEMO-CLI-ATB"}, {"CODE", demo::kTrainingClientCode}, {"RSOC", "Ateliers du Bocage"},
                   {"VNTADRF_IDENT", "DEMO-ADR-ATB"}, {"VNTCONTA_IDENT", "DEMO-CONTA-ATB"}});
  // Its CODE "OPCABOIS" is the value the funded trainee line puts in OPCA_CODE.
  put_demo_record(host, "GESCOM", "VNTCLI",
                  {{"IDENT", "DEMO-CLI-OPCA"}, {"CODE", "OPCABOIS"}, {"RSOC", "OPCA Bois et Ameublement"},
                   {"VNTADRF_IDENT", "DEMO-ADR-OPCA"}, {"VNTCONTA_IDENT", "DEMO-CONTA-OPCA"}});
  put_demo_record(host, "BP", "LPERS",
                  {{"COFOR", demo::kTraineeLine},
                   {"COFORFOR", demo::kCourse},
                   {"CLIEN_COCLI", "DEMO-CLI-ATB"},
                   {"VNTCONTA_IDENT", "DEMO-STAG-1"},
                   {"NOM", "Leroy"},
                   {"PRENOM", "Marc"},
                   {"DATDB", "2027-01-18"},
                   {"DATFN", "2027-01-19"}});
  // This line differs from the first only by its contact, its name and its OPCA_CODE, which makes
  // it the funded trainee.
  put_demo_record(host, "BP", "LPERS",
                  {{"COFOR", demo::kFundedLine},
                   {"COFORFOR", demo::kCourse},
                   {"CLIEN_COCLI", "DEMO-CLI-ATB"},
                   {"VNTCONTA_IDENT", "DEMO-STAG-2"},
                   {"OPCA_CODE", "OPCABOIS"},
                   {"NOM", "Morel"},
                   {"PRENOM", "Julie"},
                   {"DATDB", "2027-01-18"},
                   {"DATFN", "2027-01-19"}});
}

// Built once on the first call as a function-local static, so the returned reference stays valid.
// Only LETTRE carries a trainer. CONVENTION is a course document, so its trainee-line key
// "SEC2026A01" is checked as "SEC2026A". ATTESTATION's key "SEC2026A02" is looked up whole in
// LPERS.
const std::vector<TrainingDemoDocument>& training_demo_documents() {
  static const std::vector<TrainingDemoDocument> documents = {
      {"CONVENTION", demo::kTraineeLine, "", "Convention SEC2026A01.pdf", "Convention de formation SEC2026A01"},
      {"ATTESTATION", demo::kFundedLine, "", "Attestation SEC2026A02.pdf", "Attestation de formation SEC2026A02"},
      {"LETTRE", demo::kCourse, demo::kTrainer, "Lettre de mission SEC2026A.pdf", "Lettre de mission SEC2026A"},
  };
  return documents;
}

}  // namespace host
