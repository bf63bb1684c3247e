/*
 * Registers with a catalog the table definitions that the training send dialog reads and marks.
 * There are nine tables: eight in base "BP" and the article table in "GESCOM". Each definition
 * lists its fields with their kinds and lengths and names its key field. A link field carries a
 * trailing descriptor naming its target table, such as "C FORMA" on a course code. The two link
 * tables also list the two fields their key is built from.
 */
#include "host/components/training_tables.h"

namespace host {

using namespace storage;

// Each definition gives the base, the table name, the fields and the key field; FORANI and FORCLI
// add the fields their key is made of. A field with a descriptor such as "C ANIMA" is a link
// field.
void add_training_tables(Catalog& catalog) {
  // Courses: the code is the key that the trainee lines and the document keys start with.
  catalog.add(TableDef{"BP",
                       "FORMA",
                       {text_field("COFOR", 30), text_field("LIBELLE", 100), date_field("DATDB"), date_field("DATFN"),
                        text_field("NATFOR_IDENT", 40, 1, "C NATFOR"), text_field("COANI", 30, 1, "C ANIMA"),
                        text_field("COLIEU", 30, 1, "C LIEU"), text_field("VNTARTIC_IDENT", 40, 1, "C VNTARTIC"),
                        integer_field("FLAG_F"), integer_field("FLAG_S")},
                       "COFOR"});
  // Trainee lines: the trainee is a contact of the client company; the OPCA is a client found by
  // its code, so that field is no key link.
  catalog.add(TableDef{"BP",
                       "LPERS",
                       {text_field("COFOR", 40), text_field("COFORFOR", 30, 1, "C FORMA"),
                        text_field("CLIEN_COCLI", 40, 1, "C VNTCLI"), text_field("VNTCONTA_IDENT", 40, 1, "C VNTCONTA"),
                        text_field("OPCA_CODE", 30), text_field("NOM", 60), text_field("PRENOM", 60),
                        date_field("DATDB"), date_field("DATFN"), integer_field("FLAG_A"), integer_field("FLAG_I"),
                        integer_field("FLAG_Q"), integer_field("FLAG_Q2"), date_field("DATE_ENV_QF1")},
                       "COFOR"});
  // Trainers, keyed by code; the COANI fields of FORMA and FORANI link here.
  catalog.add(TableDef{"BP",
                       "ANIMA",
                       {text_field("COANI", 30), text_field("NOM", 60), text_field("PRNOM", 60),
                        text_field("EMAIL", 255)},
                       "COANI"});
  // Course kinds, keyed by IDENT, which FORMA's NATFOR_IDENT links to.
  catalog.add(TableDef{"BP", "NATFOR", {text_field("IDENT", 40), text_field("LIBELLE", 100)}, "IDENT"});
  // Places, keyed by COLIEU, linked from FORMA's COLIEU.
  catalog.add(TableDef{"BP",
                       "LIEU",
                       {text_field("COLIEU", 30), text_field("LIBELLE", 100), text_field("ADRESSE", 200),
                        text_field("VILLE", 60)},
                       "COLIEU"});
  // The training company's settings, keyed by IDENT; no field of these tables links here.
  catalog.add(TableDef{"BP",
                       "PARAMSOC",
                       {text_field("IDENT", 40), text_field("RSOC", 100), integer_field("MAPIMODIF"),
                        integer_field("SAUVEPDF"), text_field("MAIL_GER", 255), text_field("MAIL_ASS", 255)},
                       "IDENT"});
  // Links marked as sent: one record per course and trainer, per course and client.
  catalog.add(TableDef{"BP",
                       "FORANI",
                       {text_field("INDEX1", 80), text_field("COFOR", 30, 1, "C FORMA"),
                        text_field("COANI", 30, 1, "C ANIMA"), integer_field("FLAG_L"), integer_field("FLAG_Q")},
                       "INDEX1",
                       {"COFOR", "COANI"}});
  // Unlike the client field of LPERS, VNTCLI_CODE carries no link descriptor, so the client is
  // only a plain code here.
  catalog.add(TableDef{"BP",
                       "FORCLI",
                       {text_field("INDEX1", 80), text_field("COFOR", 30, 1, "C FORMA"), text_field("VNTCLI_CODE", 30),
                        integer_field("FLAG_C")},
                       "INDEX1",
                       {"COFOR", "VNTCLI_CODE"}});
  // Articles live in base "GESCOM", not "BP"; FORMA's VNTARTIC_IDENT links here by IDENT.
  catalog.add(TableDef{"GESCOM",
                       "VNTARTIC",
                       {text_field("IDENT", 40), text_field("CODE", 30), text_field("DESIG", 100),
                        decimal_field("PRIX")},
                       "IDENT"});
}

}  // namespace host
