// SMAIL_FOR: the document found in the training tables, its parties, and the
// defaults taken from the template.
#include "smail_for.h"

// Finds the training document being sent and fills the dialog's defaults from its mail template.
// remplir_defaut_adr drives the sequence. It reads the template for the document kind, or a
// general one, and classifies the kind. It then reads the course or trainee line, followed by the
// client, contacts, funding body, trainer, place and article linked to it. Finally it builds the
// three address lists, the subject and the message. Each read leaves its record current, and the
// later steps take fields from those current records, so the branch order matters. cheminPdf joins
// the folder and the file name with a backslash.
Chaine VNTEMAILSmail_for::cheminPdf() const { return PREPERTOIREPDF + "\\" + PFICHIERJOINT; }

// The call's return code is dropped, so a caller cannot tell whether the "I_" table of the module
// was refreshed.
void VNTEMAILSmail_for::lire(std::string_view module, std::string_view procedure, const Donnee& ident) {
  // The identifier travels as data in the call's parameter, never inside an expression.
  Chaine valeur(ident.texte());
  EvtParamRef e{&valeur};
  appelerProcedure("*1", module, "INTERFACE", procedure, &e, -1);
}

// Each call makes a new record current in I_VNTADR, replacing the previous one.
Chaine VNTEMAILSmail_for::adresse(const Donnee& ident) {
  lire("VNTADR", "LECTURE", ident);
  return Chaine(EMAIL.texte());
}

void VNTEMAILSmail_for::remplir_defaut_adr(Evt* evt) {
  executerBranche(*this, "REMPLIR_DEFAUT_ADR", evt, [&] {
    // Attachments start with the PDF alone: its name in the names list and its full path in the
    // paths list.
    VLISTEJOINT = PFICHIERJOINT;
    VLISTEFICJOINT = cheminPdf();
    Chaine code(PNOMCOMPOSANT.str());
    EvtParamRef lecture{&code};
    // Reads the template whose code is the document kind. If it is missing, "GENERAL_DIDACTIS" is
    // tried, and if that also fails nothing else is filled. With the general template VDOCUMENT is
    // zeroed, but DOCUMENT_FORM below sets it again for a kind it knows.
    if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &lecture, -1) != 0) {
      Chaine general("GENERAL_DIDACTIS");
      EvtParamRef secours{&general};
      if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &secours, -1) != 0) return;
      VDOCUMENT = 0;
    }
    brancheLocale("DOCUMENT_FORM");
    brancheLocale("LECTURE_PRINC");
    brancheLocale("LECTURE_EN_LIEN");
    // Each call passes the template's position flags, the list to fill (in/out) and the template's
    // default addresses. This happens once each for To, Cc and Bcc.
    brancheLocale("DESTINATAIRE_DEFAUT", {&DEST, &V_DESTINATAIRE, &EMAIL_DEST});
    brancheLocale("DESTINATAIRE_DEFAUT", {&DEST_COPIE, &V_COPIE, &EMAIL_DEST_COPIE});
    brancheLocale("DESTINATAIRE_DEFAUT", {&DEST_COPIE_CACHEE, &V_COPIECACHEE, &EMAIL_DEST_CACHEE});
    afficherListes();
    brancheLocale("OBJET_DEFAUT");
    brancheLocale("MESSAGE_DEFAUT");
  });
}

// Maps the kind to a document class and the table holding it. "ATTESTATION", for example, gives 4
// and "LPERS". An unknown kind leaves VDOCUMENT and VTABLE as they were.
void VNTEMAILSmail_for::document_form(Evt* evt) {
  executerBranche(*this, "DOCUMENT_FORM", evt, [&] {
    struct Genre {
      const char* code;
      int document;
      const char* table;
    };
    static constexpr Genre genres[] = {
        {"CONVENTION", 3, "FORMA"},    {"PRESENCE", 3, "FORMA"},      {"SIGNALETIQUE", 3, "FORMA"},
        {"ATTESTATION", 4, "LPERS"},   {"INVITATION", 4, "LPERS"},    {"QUESTIONNAIRE", 4, "LPERS"},
        {"QUESTIONNAIRE2", 4, "LPERS"}, {"LETTRE", 5, "FORMA"},       {"QUESTANI", 5, "FORMA"},
    };
    for (const Genre& g : genres) {
      if (PNOMCOMPOSANT == g.code) {
        VDOCUMENT = g.document;
        VTABLE = g.table;
      }
    }
  });
}

void VNTEMAILSmail_for::lecture_princ(Evt* evt) {
  executerBranche(*this, "LECTURE_PRINC", evt, [&] {
    if (VTABLE == "FORMA") {
      // The course is read with the first eight characters of the key. For class 3 the trainee
      // line is also read with the whole key; class 5 reads only the course.
      FORMA.lireCle("COFOR", PIDENT_EDITION.sousChaine(1, 8));
      if (VDOCUMENT != 5) LPERS.lireCle("COFOR", PIDENT_EDITION);
    } else if (VTABLE == "LPERS") {
      // The trainee line comes first, and its COFORFOR field gives the course to read.
      LPERS.lireCle("COFOR", PIDENT_EDITION);
      FORMA.lireCle("COFOR", Chaine(LPERS.lire("COFORFOR").texte));
    }
  });
}

void VNTEMAILSmail_for::lecture_en_lien(Evt* evt) {
  executerBranche(*this, "LECTURE_EN_LIEN", evt, [&] {
    // What an earlier read left must never stand for this document's parties.
    for (Table* t : {&I_VNTCLI, &I_CLI_OPCA, &I_CONT_OPCA, &I_CONT_CLI, &I_VNTARTIC, &I_VNTCONTA, &ANIMA, &LIEU, &NATFOR})
      t->vider();
    // Copies the text of a field of the table's current record.
    auto champ = [](Table& t, std::string_view nom) { return Chaine(t.lire(nom).texte); };
    // Client, contacts and funding body are read only for classes 3 and 4. Each read is skipped
    // when its identifier is empty, so the table emptied above stays empty. The CONT_OPCA read
    // depends on the I_CLI_OPCA read just before it.
    if (VDOCUMENT == 4 || VDOCUMENT == 3) {
      lire("VNTCLI", "LECTURE", champ(LPERS, "CLIEN_COCLI"));
      lire("VNTCONTA", "LECTURE", champ(LPERS, "VNTCONTA_IDENT"));
      if (Chaine contact = champ(I_VNTCLI, "VNTCONTA_IDENT"); !contact.estVide()) lire("CONT_CLI", "LECTURE", contact);
      if (Chaine opca = champ(LPERS, "OPCA_CODE"); !opca.estVide()) lire("CLI_OPCA", "LECTURE_CODE", opca);
      if (Chaine contact = champ(I_CLI_OPCA, "VNTCONTA_IDENT"); !contact.estVide()) lire("CONT_OPCA", "LECTURE", contact);
    }
    NATFOR.lireCle("IDENT", champ(FORMA, "NATFOR_IDENT"));
    bool pourAnimateur = PNOMCOMPOSANT == "LETTRE" || PNOMCOMPOSANT == "QUESTANI";
    // For LETTRE and QUESTANI the trainer is the PCODEANI parameter; for every other kind it is
    // the course's trainer.
    ANIMA.lireCle("COANI", pourAnimateur ? Chaine(PCODEANI.str()) : champ(FORMA, "COANI"));
    LIEU.lireCle("COLIEU", champ(FORMA, "COLIEU"));
    lire("VNTARTIC", "LECTURE", champ(FORMA, "VNTARTIC_IDENT"));
  });
}

void VNTEMAILSmail_for::destinataire_defaut(Evt* evt) {
  executerBranche(*this, "DESTINATAIRE_DEFAUT", evt, [&] {
    // PDESTINATAIRE holds one flag per position, with "1" meaning on: 1 trainee contact, 2
    // company, 3 client contact, 4 funding body, 5 its contact, 6 MAIL_GER, 7 MAIL_ASS, 8 trainer.
    // For example, "01000001" yields the company address followed by the trainer's. With no "1" at
    // all, the template's default addresses replace the list.
    Chaine PDESTINATAIRE("PDESTINATAIRE", this);
    Chaine PADR_DESTINATAIRE("PADR_DESTINATAIRE", this);
    Chaine PADR_DEST_DEFAUT("PADR_DEST_DEFAUT", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PDESTINATAIRE);
      evt->param(1, PADR_DESTINATAIRE, PARAM_ENTREE_SORTIE);
      evt->param(2, PADR_DEST_DEFAUT);
    }
    if (!PDESTINATAIRE.contient("1")) {
      PADR_DESTINATAIRE = PADR_DEST_DEFAUT;
      return;
    }
    auto actif = [&](int position) { return PDESTINATAIRE.sousChaine(position, position) == "1"; };
    auto champ = [](Table& t, std::string_view nom) { return Chaine(t.lire(nom).texte); };
    // The separator "; " goes in only when both the list and the address are non-empty, so "a@x"
    // plus "b@y" gives "a@x; b@y". Addresses are appended to whatever the list already holds
    // unless position 1 replaced it.
    auto ajouter = [&](const Chaine& email) {
      if (PADR_DESTINATAIRE.estVide() || email.estVide()) {
        PADR_DESTINATAIRE += email;
      } else {
        PADR_DESTINATAIRE += "; ";
        PADR_DESTINATAIRE += email;
      }
    };
    // 1: the trainee; the address replaces the list, even when it is empty.
    if (actif(1)) {
      if (Chaine ident = champ(I_VNTCONTA, "VNTADR_IDENT"); !ident.estVide()) PADR_DESTINATAIRE = adresse(ident);
    }
    // A cold questionnaire for a trainee without address goes to the company.
    Chaine societe = champ(I_VNTCLI, "VNTADRF_IDENT");
    if (actif(1) && PADR_DESTINATAIRE.estVide() && PNOMCOMPOSANT == "QUESTIONNAIRE2" && !societe.estVide()) {
      if (Chaine email = adresse(societe); !email.estVide()) PADR_DESTINATAIRE = email;
    }
    // 2: the company, unless the fallback above already listed it.
    if (actif(2) && !societe.estVide()) {
      Chaine email = adresse(societe);
      if (!(email == PADR_DESTINATAIRE)) ajouter(email);
    }
    // Positions 4 and 5 apply only when the trainee line names a funding body.
    bool opca = !champ(LPERS, "OPCA_CODE").estVide();
    if (actif(3)) {
      if (Chaine ident = champ(I_CONT_CLI, "VNTADR_IDENT"); !ident.estVide()) ajouter(adresse(ident));
    }
    if (actif(4) && opca) {
      if (Chaine ident = champ(I_CLI_OPCA, "VNTADRF_IDENT"); !ident.estVide()) ajouter(adresse(ident));
    }
    if (actif(5) && opca) {
      if (Chaine ident = champ(I_CONT_OPCA, "VNTADR_IDENT"); !ident.estVide()) ajouter(adresse(ident));
    }
    if (actif(6)) {
      if (Chaine email = champ(PARAMSOC, "MAIL_GER"); !email.estVide()) ajouter(email);
    }
    if (actif(7)) {
      if (Chaine email = champ(PARAMSOC, "MAIL_ASS"); !email.estVide()) ajouter(email);
    }
    if (actif(8)) {
      if (Chaine email = champ(ANIMA, "EMAIL"); !email.estVide()) ajouter(email);
    }
  });
}

void VNTEMAILSmail_for::objet_defaut(Evt* evt) {
  executerBranche(*this, "OBJET_DEFAUT", evt, [&] {
    // RETOURNE_TEXTE_INTERPRETABLE turns the template text into an expression in VTEXTE.
    // Execute::execute evaluates that expression against this dialog, so the subject can use the
    // records read above.
    if (OBJET_EMAIL.estVide()) {
      V_OBJET = "";
    } else {
      Chaine code(CODE.texte()), texte(OBJET_EMAIL.texte());
      Chaine VTEXTE("VTEXTE", this);
      EvtParamRef e{&code, &texte, &VTEXTE};
      appelerProcedure("*", "VNTEMAIL", "INTERFACE", "RETOURNE_TEXTE_INTERPRETABLE", &e, -1);
      V_OBJET = Execute::execute(this, VTEXTE.str()).texte();
    }
    ecran().affiche("V_OBJET");
  });
}

void VNTEMAILSmail_for::message_defaut(Evt* evt) {
  executerBranche(*this, "MESSAGE_DEFAUT", evt, [&] {
    Chaine premier(MESSAGE_EMAIL.texte());
    if (premier.estVide()) {
      V_MESSAGE = "";
    } else {
      // Always a text here: this dialog has no HTML model.
      Chaine code(CODE.texte());
      // The message text is the three template message fields joined in order.
      Chaine texte = premier + MESSAGE_EMAIL2 + MESSAGE_EMAIL3;
      Chaine VTEXTE("VTEXTE", this);
      EvtParamRef e{&code, &texte, &VTEXTE};
      appelerProcedure("*", "VNTEMAIL", "INTERFACE", "RETOURNE_TEXTE_INTERPRETABLE", &e, -1);
      V_MESSAGE = Execute::execute(this, VTEXTE.str()).texte();
    }
    ecran().affiche("V_MESSAGE");
  });
}
