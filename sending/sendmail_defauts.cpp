// SENDMAIL: the defaults taken from the template and the document's parties.
#include <string>

#include "sendmail.h"

namespace {

// A text literal of the expression language; a quote inside is doubled, so an
// identifier holding a quote still compares as itself.
std::string litteral(const std::string& texte) {
  // Each quote is doubled and the whole text is wrapped in quotes, so the identifier A"B becomes
  // "A""B" and a filter built from it compares against the identifier itself.
  std::string r = "\"";
  for (char c : texte) {
    if (c == '"') r.push_back('"');
    r.push_back(c);
  }
  r.push_back('"');
  return r;
}

}  // namespace

// The folder is stored without a trailing separator, so one backslash is inserted: folder C:\pdf
// and file F1.pdf give C:\pdf\F1.pdf.
Chaine VNTEMAILSendmail::cheminPdf() const { return PREPERTOIREPDF + "\\" + PFICHIERJOINT; }

void VNTEMAILSendmail::remplir_defaut(Evt* evt) {
  executerBranche(*this, "REMPLIR_DEFAUT", evt, [&] {
    // The attachments start as the document's PDF alone: its name in the shown list and its full
    // path in the list handed to dispatch.
    VLISTEJOINT = PFICHIERJOINT;
    VLISTEFICJOINT = cheminPdf();
    Chaine code(PNOMCOMPOSANT.str());
    EvtParamRef lecture{&code};
    // The template whose code is the component name is tried first, then GENERAL; if neither can
    // be read the dialog keeps only the PDF attachment, with no recipients, subject or message
    // filled.
    if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &lecture, -1) != 0) {
      Chaine general("GENERAL");
      EvtParamRef secours{&general};
      if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &secours, -1) != 0) return;
      // DOCUMENT_VENTE runs next, so a sales component still gets 1 even after this fallback.
      VDOCUMENT = 0;
    }
    brancheLocale("DOCUMENT_VENTE");
    // With V_EFAC set, only the sales codes are checked, only the To list is filled, and no
    // subject or message is taken from the template.
    if (V_EFAC == 0) brancheLocale("DOCUMENT_ACHAT");
    // The document's record must be loaded before DESTINATAIRE_DEFAUT, which reads its parties
    // through the interface records.
    brancheLocale("LECTURE_EN_LIEN");
    // Each call passes the template's party flags, the list to fill by reference, and the
    // template's fixed addresses used when no flag is set.
    brancheLocale("DESTINATAIRE_DEFAUT", {&DEST, &V_DESTINATAIRE, &EMAIL_DEST});
    if (V_EFAC == 0) {
      brancheLocale("DESTINATAIRE_DEFAUT", {&DEST_COPIE, &V_COPIE, &EMAIL_DEST_COPIE});
      brancheLocale("DESTINATAIRE_DEFAUT", {&DEST_COPIE_CACHEE, &V_COPIECACHEE, &EMAIL_DEST_CACHEE});
    }
    // An e-invoice goes to one bare address.
    if (V_EFAC != 0 && (V_DESTINATAIRE.contient(";") || V_DESTINATAIRE.contient("<"))) brancheLocale("CORR_ADMAIL");
    afficherListes();
    if (V_EFAC == 0) {
      brancheLocale("OBJET_DEFAUT");
      brancheLocale("MESSAGE_DEFAUT");
    }
  });
}

void VNTEMAILSendmail::document_vente(Evt* evt) {
  executerBranche(*this, "DOCUMENT_VENTE", evt, [&] {
    // VDOCUMENT is only ever set to 1 here, never lowered, so a component outside this list keeps
    // its earlier value.
    for (const char* c : {"VNTEDEV", "VNTECOM", "VNTEBL", "VNTEFAC", "VNTEABO", "VNTREGL", "M_ATTFIS"})
      if (PNOMCOMPOSANT == c) VDOCUMENT = 1;
  });
}

void VNTEMAILSendmail::document_achat(Evt* evt) {
  executerBranche(*this, "DOCUMENT_ACHAT", evt, [&] {
    for (const char* c : {"QPREDEV", "QPRECOM", "QPREBL", "QPREFAC"})
      if (PNOMCOMPOSANT == c) VDOCUMENT = 2;
  });
}

void VNTEMAILSendmail::lecture_en_lien(Evt* evt) {
  executerBranche(*this, "LECTURE_EN_LIEN", evt, [&] {
    if (PNOMCOMPOSANT == "M_ATTFIS") {
      // A fiscal certificate is read by key in its own table; any other component loads its record
      // through its own LECTURE procedure.
      int absent = M_ATTFIS.lireCle("VNTLFAC_IDENT", PIDENT_EDITION);
      erreurMethode(absent, evt);
      // VANNEE keeps the first four characters of AAAA_MM; positions in sousChaine are 1-based and
      // inclusive.
      VANNEE = Chaine(AAAA_MM.texte()).sousChaine(1, 4);
    } else if (!PNOMCOMPOSANT.estVide()) {
      Chaine ident(PIDENT_EDITION.str());
      EvtParamRef e{&ident};
      erreurMethode(appelerProcedure("*1", PNOMCOMPOSANT.str(), "INTERFACE", "LECTURE", &e, -1), evt);
    }
  });
}

void VNTEMAILSendmail::destinataire_defaut(Evt* evt) {
  executerBranche(*this, "DESTINATAIRE_DEFAUT", evt, [&] {
    Chaine PDESTINATAIRE("PDESTINATAIRE", this);
    Chaine PADR_DESTINATAIRE("PADR_DESTINATAIRE", this);
    Chaine PADR_DEST_DEFAUT("PADR_DEST_DEFAUT", this);
    // Called without parameters, the named locals keep whatever values they already hold.
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PDESTINATAIRE);
      evt->param(1, PADR_DESTINATAIRE, PARAM_ENTREE_SORTIE);
      evt->param(2, PADR_DEST_DEFAUT);
    }
    // Flags with no 1, such as 00000, take the template's fixed addresses unchanged.
    if (!PDESTINATAIRE.contient("1")) {
      PADR_DESTINATAIRE = PADR_DEST_DEFAUT;
      return;
    }
    // Outside sales and purchasing documents only the first flag counts, and it is resolved from
    // the component's own record.
    if (VDOCUMENT == 0) {
      brancheLocale("LECTURE_ADRESSE_EN_LIEN", {&PDESTINATAIRE, &PADR_DESTINATAIRE});
      return;
    }
    brancheLocale("LECTURE_EN_LIEN_DOCUMENT");
    bool vente = VDOCUMENT == 1;
    // Flag positions 1 and 2 pick the client's or supplier's two address identifiers, 3 the
    // contact, 4 the representative and 5 the APPOR party; flags 10100 give the first address's
    // email followed by "; " and the contact's email.
    for (int position = 1; position <= 5; ++position) {
      if (PDESTINATAIRE.sousChaine(position, position) != "1") continue;
      Chaine ident;
      switch (position) {
        case 1: ident = vente ? CLI_VNTADRL_IDENT.texte() : FOUR_VNTADR_IDENT.texte(); break;
        case 2: ident = vente ? CLI_VNTADRF_IDENT.texte() : FOUR_VNTADRR_IDENT.texte(); break;
        case 3: ident = Chaine((vente ? I_VNTCONTA : I_QPRCONTA).lire("VNTADR_IDENT").texte); break;
        case 4: ident = Chaine((vente ? I_VNTREPR : I_QPRREPR).lire("VNTADR_IDENT").texte); break;
        default: ident = Chaine((vente ? I_VNTAPPOR : I_QPRAPPOR).lire("VNTADR_IDENT").texte); break;
      }
      EvtParamRef e{&ident};
      appelerProcedure("*1", "VNTADR", "INTERFACE", "LECTURE", &e, -1);
      Chaine email(EMAIL.texte());
      // Position 1 replaces the list; later positions append, adding "; " only when both the list
      // and the new email are non-empty, so an empty email adds nothing.
      if (position == 1) {
        PADR_DESTINATAIRE = email;
      } else if (PADR_DESTINATAIRE.estVide() || email.estVide()) {
        PADR_DESTINATAIRE += email;
      } else {
        PADR_DESTINATAIRE += "; ";
        PADR_DESTINATAIRE += email;
      }
    }
  });
}

void VNTEMAILSendmail::lecture_en_lien_document(Evt* evt) {
  executerBranche(*this, "LECTURE_EN_LIEN_DOCUMENT", evt, [&] {
    // The identifier is copied because the LECTURE procedure takes its parameter by reference.
    auto lire = [&](std::string_view composant, const Chaine& ident) {
      Chaine valeur(ident.str());
      EvtParamRef e{&valeur};
      appelerProcedure("*1", composant, "INTERFACE", "LECTURE", &e, -1);
    };
    if (VDOCUMENT == 1) {
      // The contact, representative and APPOR identifiers come from the client record read just
      // below, so the client must be read first.
      Chaine client = PNOMCOMPOSANT == "M_ATTFIS"
                          ? Chaine(ATT_VNTCLI_IDENT.texte())
                          : Chaine(Execute::execute(this, ("I_" + PNOMCOMPOSANT + ".VNTCLI_IDENT").str()).texte());
      lire("VNTCLI", client);
      lire("VNTCONTA", Chaine(CLI_VNTCONTA_IDENT.texte()));
      lire("VNTREPR", Chaine(CLI_VNTREPR_IDENT.texte()));
      lire("VNTAPPOR", Chaine(CLI_VNTAPPOR_IDENT.texte()));
    } else if (VDOCUMENT == 2) {
      lire("VNTFOUR", Chaine(Execute::execute(this, ("I_" + PNOMCOMPOSANT + ".VNTFOUR_IDENT").str()).texte()));
      lire("QPRCONTA", Chaine(FOUR_QPRCONTA_IDENT.texte()));
      lire("QPRREPR", Chaine(FOUR_QPRREPR_IDENT.texte()));
      lire("QPRAPPOR", Chaine(FOUR_QPRAPPOR_IDENT.texte()));
    }
  });
}

void VNTEMAILSendmail::lecture_adresse_en_lien(Evt* evt) {
  executerBranche(*this, "LECTURE_ADRESSE_EN_LIEN", evt, [&] {
    Chaine PDESTINATAIRE("PDESTINATAIRE", this);
    Chaine PADR_DESTINATAIRE("PADR_DESTINATAIRE", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PDESTINATAIRE);
      evt->param(1, PADR_DESTINATAIRE, PARAM_ENTREE_SORTIE);
    }
    // Only the first flag is checked here; components other than VNTCLI and VNTFOUR leave the list
    // as it was.
    if (PDESTINATAIRE.sousChaine(1, 1) != "1") return;
    const char* champ = PNOMCOMPOSANT == "VNTCLI" ? ".VNTADRF_IDENT" : PNOMCOMPOSANT == "VNTFOUR" ? ".VNTADR_IDENT" : nullptr;
    if (champ == nullptr) return;
    Chaine ident(Execute::execute(this, ("I_" + PNOMCOMPOSANT + champ).str()).texte());
    EvtParamRef e{&ident};
    appelerProcedure("*1", "VNTADR", "INTERFACE", "LECTURE", &e, -1);
    PADR_DESTINATAIRE = EMAIL.texte();
  });
}

void VNTEMAILSendmail::objet_defaut(Evt* evt) {
  executerBranche(*this, "OBJET_DEFAUT", evt, [&] {
    // The template text is turned by RETOURNE_TEXTE_INTERPRETABLE into an expression in VTEXTE,
    // which is then evaluated against the records loaded for this document.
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

void VNTEMAILSendmail::message_defaut(Evt* evt) {
  executerBranche(*this, "MESSAGE_DEFAUT", evt, [&] {
    Chaine premier(MESSAGE_EMAIL.texte());
    if (premier.estVide()) {
      V_MESSAGE = "";
      ecran().affiche("V_MESSAGE");
      return;
    }
    // A first part ending in .html, in any letter case, names an HTML model; the path is the text
    // after "f:".
    if (premier.droite(5).minuscules() == ".html") {
      // "f:" and the path of an HTML model, filled for this document.
      Chaine VFICHIER("VFICHIER", this);
      VFICHIER = premier.sousChaine(premier.position("f:") + 2);
      if (Maccess(VFICHIER.str(), 0) != 0) {
        BoiteMessage("Fichier '" + VFICHIER + "' introuvable !!");
        return;
      }
      // The five characters of ".html" are cut off to leave the base name, so C:\m\devis.html
      // gives C:\m\devis.
      VFICHIER = VFICHIER.sousChaine(1, VFICHIER.longueur() - 5);
      Chaine filtre;
      if (PNOMCOMPOSANT == "M_ATTFIS") {
        // The filter selects the document's record for the transformer, for example IDENT=="A""B"
        // when the identifier is A"B.
        filtre = "VNTLFAC_IDENT==" + litteral(Execute::execute(this, "M_ATTFIS.VNTLFAC_IDENT").texte());
      } else {
        filtre = "IDENT==" + litteral(Execute::execute(this, ("I_" + PNOMCOMPOSANT + ".IDENT").str()).texte());
      }
      // Each dialog fills a copy of its own, private to the user, beside the model (so that
      // its images are found): two dialogs on one model never send each other's text. The
      // copy is removed when the dialog ends.
      Chaine resultat(McreerUnique((VFICHIER + "_TR").str(), ".html"));
      if (resultat.estVide()) {
        BoiteMessage("Impossible de créer le fichier du message à côté du modèle :@" + VFICHIER + ".html");
        return;
      }
      // The error parameter starts from the current method error; the transformer overwrites it
      // with its outcome.
      Entier erreur(erreurMethode());
      Chaine modele = VFICHIER + ".html", base("GESCOM"), table(PNOMCOMPOSANT.str());
      EvtParamRef e{&erreur, &modele, &resultat, &base, &table, &filtre};
      int code = appelerModule("", "VNTEMAIL", "TRANSFORMER", &e);
      // The transformer leaves its outcome in its first parameter.
      if (code == 0) code = static_cast<int>(erreur.entier());
      if (code == 0) {
        // The previous copy is removed only once the new one has been filled, so a failed refill
        // never leaves V_MESSAGE pointing at a removed file.
        retirerMessageHtml();  // a copy filled earlier in this dialog gives way to the new one
        messageHtml_ = resultat.str();
        V_MESSAGE = "f:" + resultat;
        ecran().affiche("V_MESSAGE");
      } else {
        Munlink(resultat.str());  // V_MESSAGE keeps its previous value, and its file
        BoiteMessage("Erreur d'interprétation du fichier (" + std::to_string(code) + ")");
      }
      return;
    }
    Chaine code(CODE.texte());
    // The three template parts are joined with no separator, so a part boundary may fall inside a
    // word.
    Chaine texte = premier + MESSAGE_EMAIL2 + MESSAGE_EMAIL3;
    Chaine VTEXTE("VTEXTE", this);
    EvtParamRef e{&code, &texte, &VTEXTE};
    appelerProcedure("*", "VNTEMAIL", "INTERFACE", "RETOURNE_TEXTE_INTERPRETABLE", &e, -1);
    V_MESSAGE = Execute::execute(this, VTEXTE.str()).texte();
    ecran().affiche("V_MESSAGE");
  });
}
