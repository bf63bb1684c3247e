/*
 * Fills a model text once per record of a table walked by Parcours and writes one result file per
 * record. The constructor registers each branch by name, so the methods call one another by name
 * through appelerProcedure with parameter objects. debut loads the model into V_TEXTE, builds a
 * default result-name expression and leaves LES_CHAMPS filtered for lire_liens; it must run before
 * pour_tout. For each record, pour_tout reads linked records (LIRE_LIENS), replaces each
 * marker-delimited token through REMPLACER and INTERPRETE, then checks and writes the result name.
 * P_ERREUR keeps the run's first failure, and sortie returns it as the method error code.
 */
#include "transformer.h"

#include <string>
#include <string_view>

namespace {

// The text with its double quotes doubled, as a text literal of the expression language needs.
std::string guillemetsDoubles(std::string_view texte) {
  // Each quote is written twice, so a"b becomes a""b, which partieFixe reads back as a"b.
  std::string out;
  for (char c : texte) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

// The characters that would make a value markup in an HTML document, as entities.
std::string echappeHtml(std::string_view texte) {
  // The reserve covers only the unescaped size; each entity grows the string beyond it.
  std::string out;
  out.reserve(texte.size());
  for (char c : texte) {
    switch (c) {
      // Every character is replaced once, so text that is already escaped is escaped again: "&lt;"
      // becomes "&amp;lt;".
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// What a result-name expression fixes before its first evaluated piece: its leading text
// literals joined ("" when it starts with a name). `"C:\m\lettre_"+NUMERO+".html"` gives C:\m\lettre_.
std::string partieFixe(std::string_view expression) {
  std::string fixe;
  std::size_t i = 0;
  // Only spaces and tabs are skipped around pieces and before the plus signs.
  auto blancs = [&] {
    while (i < expression.size() && (expression[i] == ' ' || expression[i] == '\t')) ++i;
  };
  for (;;) {
    blancs();
    // Anything other than a quoted literal (a name, a call) ends the fixed part here.
    if (i >= expression.size() || expression[i] != '"') return fixe;
    std::string litteral;
    for (++i;; ++i) {
      if (i >= expression.size()) return fixe;  // unclosed: the evaluation will refuse it
      if (expression[i] == '"') {
        // A doubled quote inside a literal is one quote character, as guillemetsDoubles writes it.
        if (i + 1 < expression.size() && expression[i + 1] == '"') {
          litteral += '"';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      litteral += expression[i];
    }
    fixe += litteral;
    blancs();
    // Only a plus sign continues the chain, so `"a" "b"` gives just a.
    if (i >= expression.size() || expression[i] != '+') return fixe;
    ++i;
  }
}

// The folder part of a path written with "/" or a backslash ("" when there is none).
std::string dossierDe(std::string_view chemin) {
  const std::size_t separateur = chemin.find_last_of("/\\");
  if (separateur == std::string_view::npos) return {};
  // A separator at index 0 keeps the root: "/x.html" gives "/", while "C:\m\f.html" gives "C:\m".
  return std::string(chemin.substr(0, separateur == 0 ? 1 : separateur));
}

// A name as a message can show it: a NUL character written \0.
std::string visible(std::string_view nom) {
  std::string out;
  for (char c : nom) {
    // The NUL becomes the two characters backslash and 0, so the message is not cut at it.
    if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

}  // namespace

VNTEMAILTransformer::VNTEMAILTransformer(Evt* evt)
    : Parcours(evt),
      P_ERREUR("P_ERREUR", this, ACCES_PROGRAMME),
      P_FICHIER("P_FICHIER", this, ACCES_PROGRAMME),
      P_FICHIER_RESULTAT("P_FICHIER_RESULTAT", this, ACCES_PROGRAMME),
      P_BASE("P_BASE", this, ACCES_PROGRAMME),
      P_TABLE("P_TABLE", this, ACCES_PROGRAMME),
      P_FILTRE("P_FILTRE", this, ACCES_PROGRAMME),
      V_TEXTE("V_TEXTE", this, ACCES_PROGRAMME),
      BALISE_DEBUT("BALISE_DEBUT", this, ACCES_PROGRAMME, "[#"),
      BALISE_FIN("BALISE_FIN", this, ACCES_PROGRAMME, "#]"),
      BALISE_DEBUT_LISTE("BALISE_DEBUT_LISTE", this, ACCES_PROGRAMME, "DEBUT_LISTE"),
      BALISE_FIN_LISTE("BALISE_FIN_LISTE", this, ACCES_PROGRAMME, "FIN_LISTE"),
      I("I", this, ACCES_PROGRAMME),
      V_DATE("$DATE", this, ACCES_PROGRAMME),
      V_LDATE("$LDATE", this, ACCES_PROGRAMME),
      V_JOUR("$JOUR", this, ACCES_PROGRAMME),
      V_MOIS("$MOIS", this, ACCES_PROGRAMME),
      V_ANNEE("$ANNEE", this, ACCES_PROGRAMME, "", "", "X(4)"),
      V_HEURE("$HEURE", this, ACCES_PROGRAMME, "", "", "X(5)"),
      LES_CHAMPS(this, "@@", "$CHP$", "LES_CHAMPS", 0, 1),
      CODE_CHAMP("CODE", LES_CHAMPS),
      CODEC("CODEC", LES_CHAMPS),
      LIEN("LIEN", LES_CHAMPS),
      I_VNTFOUR(this, "GESCOM", "I_VNTFOUR", "", 0, 1),
      QPRCONTA_IDENT("QPRCONTA_IDENT", I_VNTFOUR) {
  addBranch("INIT", &VNTEMAILTransformer::init);
  addBranch("DEBUT", &VNTEMAILTransformer::debut);
  addBranch("LIRE_LIENS", &VNTEMAILTransformer::lire_liens);
  addBranch("SELECTION", &VNTEMAILTransformer::selection);
  addBranch("POUR_TOUT", &VNTEMAILTransformer::pour_tout);
  addBranch("REMPLACER", &VNTEMAILTransformer::remplacer);
  addBranch("INTERPRETE", &VNTEMAILTransformer::interprete);
  addBranch("SORTIE", &VNTEMAILTransformer::sortie);
  // Without caller parameters the fields keep their defaults; P_ERREUR is both read and written
  // back to the caller.
  if (evt && evt->nbParams() != 0) {
    evt->param(0, P_ERREUR, PARAM_ENTREE_SORTIE);
    evt->param(1, P_FICHIER);
    evt->param(2, P_FICHIER_RESULTAT);
    evt->param(3, P_BASE);
    evt->param(4, P_TABLE);
    evt->param(5, P_FILTRE);
  }
  // Base and table are named only after the parameters are bound, so they come from the caller's
  // values.
  nomBase(P_BASE.str());
  nomTable(P_TABLE.str());
}

void VNTEMAILTransformer::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    Ecran::curseur(1);
    // Clears any outcome left in the caller's variable before the run starts.
    P_ERREUR = 0;
    LES_CHAMPS.base("@@");
    Parcours::init(evt);
  });
}

void VNTEMAILTransformer::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    Parcours::debut(evt);
    Chaine utilisateur = Univers::utilisateur();
    EvtParamRef lecture{&utilisateur};
    // Reads the current user's record through the SYSUTIL interface before any model is opened.
    appelerProcedure("*1", "SYSUTIL", "INTERFACE", "LECTURE_CODE", &lecture, -1);

    // When the model path fails the access check, the user picks a file; any answer other than 1
    // ends the run with error 1.
    if (Maccess(P_FICHIER.str(), 0) != 0) {
      Chaine V_DOSSIER("V_DOSSIER", this, ACCES_LOCAL, P_FICHIER.str());
      if (BoiteSauverFichier("Fichier modèle", P_FICHIER, V_DOSSIER, {{"Tous les fichiers (*.*)", "*.*"}}) != 1) {
        P_ERREUR = 1;
        sortir(nullptr, 0);
        return;
      }
    }
    EvtParamRef lire{&P_FICHIER, &V_TEXTE};
    if (appelerProcedure("*", "SYSASCII", "INTERFACE", "LIRE_FICHIER", &lire, -1) != 0) {
      // An unreadable model stops the run like a missing one: no empty results.
      P_ERREUR = 1;
      BoiteMessage("Impossible de lire le fichier modèle :@" + P_FICHIER);
      sortir(nullptr, 0);
      return;
    }

    // Values put into an HTML model are escaped: a field holding markup stays text.
    const Chaine extension = P_FICHIER.minuscules();
    // The extension is compared on a lowercase copy, so ".HTML" and ".Htm" also enable escaping.
    modeleHtml_ = extension.droite(5) == ".html" || extension.droite(4) == ".htm";

    // Field codes of this table start with "BASE.TABLE."; the same prefix filters the field
    // dictionary below.
    Chaine prefixe = P_BASE + "." + P_TABLE + ".";
    if (P_FICHIER_RESULTAT.estVide()) {
      long EXT = 0;
      // Positions are 1-based with 0 meaning not found, so the loop keeps the last dot. For
      // C:\m\lettre.html, EXT is 12.
      for (long p = P_FICHIER.position("."); p != 0; p = P_FICHIER.position(".", p + 1)) EXT = p;
      if (EXT == 0) {
        // With no dot, each record gets the name plus ".TR" and its count I, for example
        // "modele.TR"+i.
        P_FICHIER_RESULTAT = "\"" + guillemetsDoubles(P_FICHIER.str()) + ".TR\"+i";
      } else {
        // The first field of the table in NUMAL order supplies the name piece after "_". With EXT
        // 12, the expression is "C:\m\lettre_"+code+".html".
        LES_CHAMPS.effacerCriteres();
        LES_CHAMPS.critere("CODE", "/", prefixe);
        LES_CHAMPS.ordre("NUMAL");
        LES_CHAMPS.premier();
        // The model's path is quoted: a quote in it stays a character of the name.
        P_FICHIER_RESULTAT = "\"" + guillemetsDoubles(P_FICHIER.sousChaine(1, EXT - 1).str()) + "_\"+" + CODEC +
                             "+\"" + guillemetsDoubles(P_FICHIER.sousChaine(EXT).str()) + "\"";
      }
    }
    // LES_CHAMPS is left filtered and ordered for lire_liens, which walks it from premier.
    LES_CHAMPS.effacerCriteres();
    LES_CHAMPS.critere("CODE", "/", prefixe);
    LES_CHAMPS.critere("LIEN", "#", Chaine(""));
    LES_CHAMPS.ordre("NUMAL");
  });
}

void VNTEMAILTransformer::lire_liens(Evt* evt) {
  executerBranche(*this, "LIRE_LIENS", evt, [&] {
    // premier and suivant return 0 while they are on a record, so the loop visits every field
    // selected by debut.
    for (int fin = LES_CHAMPS.premier(); fin == 0; fin = LES_CHAMPS.suivant()) {
      Chaine V_VALEUR("V_VALEUR", this);
      Chaine V_LIEN("V_LIEN", this);
      Chaine V_TABLE("V_TABLE", this);
      Chaine V_CONTEXTE("V_CONTEXTE", this);
      Double V_DEB("V_DEB", this);
      Double V_FIN("V_FIN", this);
      Chaine lien = LIEN.chaine();
      Chaine codec = CODEC.chaine();

      // The field's value for the current record, evaluated as TABLE.CODE.
      V_VALEUR = Execute::execute(this, (P_TABLE + "." + codec).str()).texte();
      // LIEN holds the link kind in its first character and the target from the third. For "C
      // CLIENT(1,6)=CTX", the kind is C and the target is CLIENT(1,6)=CTX.
      V_LIEN = lien.sousChaine(1, 1);
      V_TABLE = lien.sousChaine(3);
      // The context after "=" is split off first, so CTX is removed before the parentheses are
      // read.
      if (long pos = V_TABLE.position("="); pos != 0) {
        V_CONTEXTE = V_TABLE.sousChaine(pos + 1);
        V_TABLE = V_TABLE.sousChaine(1, pos - 1);
      }
      // From (1,6), V_DEB becomes 1 and V_FIN 6, the table becomes CLIENT, and the value is cut
      // with sousChaine(1, 6).
      if (long pos = V_TABLE.position("("); pos != 0) {
        long virgule = V_TABLE.position(",");
        long ferme = V_TABLE.position(")");
        V_DEB = V_TABLE.sousChaine(pos + 1, virgule - 1);
        V_FIN = V_TABLE.sousChaine(virgule + 1, ferme - 1);
        V_TABLE = V_TABLE.sousChaine(1, pos - 1);
        V_VALEUR = V_VALEUR.sousChaine(static_cast<long>(V_DEB.decimal()), static_cast<long>(V_FIN.decimal()));
      }
      // Only links of kind C read an interface record; other kinds only have their value
      // evaluated.
      if (V_LIEN == "C") {
        if (!V_CONTEXTE.estVide()) {
          // With a context, a context component is created from the table and the read then goes
          // through the context's name.
          creerContexteComposant(V_TABLE.str(), V_CONTEXTE.str(), "");
          V_TABLE = V_CONTEXTE;
        }
        // Codes containing "_CODE" are read with LECTURE_CODE, and all others with LECTURE.
        const char* procedure = codec.contient("_CODE") ? "LECTURE_CODE" : "LECTURE";
        EvtParamRef e{&V_VALEUR};
        // A failed read leaves that interface record empty (never the previous record's values).
        appelerProcedure("*1", V_TABLE.str(), "INTERFACE", procedure, &e, -1);
      }
      // A VNTFOUR link also reads its contact record, but only when the contact identifier is not
      // empty.
      if (V_TABLE == "VNTFOUR") {
        lireInterface("VNTFOUR");
        Chaine contact = QPRCONTA_IDENT.chaine();
        if (!contact.estVide()) {
          EvtParamRef e{&contact};
          appelerProcedure("*1", "QPRCONTA", "INTERFACE", "LECTURE", &e, -1);
        }
      }
    }
  });
}

void VNTEMAILTransformer::selection(Evt* evt) {
  executerBranche(*this, "SELECTION", evt, [&] {
    // With no filter, every record is kept.
    if (P_FILTRE.estVide()) return;
    Donnee valeur;
    std::string erreur;
    if (!Execute::execute(this, P_FILTRE.str(), valeur, erreur)) {
      // A record the filter could not judge gets no file; the failure is still reported.
      rejeter(evt);
      leverException("expression", "Filtre invalide : " + erreur, P_FILTRE.str());
    }
    // A text result counts as false when it is empty or "0", and a numeric result when it equals
    // 0.
    bool zero = valeur.type() == TypeDonnee::Chaine ? (valeur.texte().empty() || valeur.texte() == "0")
                                                   : valeur.decimal() == 0;
    if (zero) rejeter(evt);
  });
}

void VNTEMAILTransformer::pour_tout(Evt* evt) {
  executerBranche(*this, "POUR_TOUT", evt, [&] {
    I = I + 1;
    EvtParamVal liens{InfoCode{}};
    appelerProcedure("", "", "", "LIRE_LIENS", &liens, 0);

    // Each record works on a copy of the model, so V_TEXTE stays unchanged for the next record.
    Chaine TEXTE_RESULTAT("TEXTE_RESULTAT", this, ACCES_LOCAL, V_TEXTE.str());
    Entier ERREUR("ERREUR_ENREGISTREMENT", this);
    EvtParamRef remplacement{&ERREUR, &TEXTE_RESULTAT};
    appelerProcedure("", "", "", "REMPLACER", &remplacement, 0);
    // The run reports its first failure, not only the last record's.
    if (P_ERREUR == 0) P_ERREUR = ERREUR;

    Chaine FIC_RES("FIC_RES", this);
    std::string dossier;  // where the name itself says the result goes
    // The name is evaluated only when it holds a quote and parses; otherwise it is used as
    // written, the same for every record.
    if (P_FICHIER_RESULTAT.contient("\"") && Donnee::analyse(P_FICHIER_RESULTAT.str())) {
      FIC_RES = Execute::execute(this, P_FICHIER_RESULTAT.str()).texte();
      // The folder comes from the fixed text only: "C:\m\lettre_"+NUMERO+".html" gives C:\m,
      // whatever NUMERO holds.
      dossier = dossierDe(partieFixe(P_FICHIER_RESULTAT.str()));
    } else {
      FIC_RES = P_FICHIER_RESULTAT;
      dossier = dossierDe(FIC_RES.str());
    }
    // A record's values must not move its result out of that folder ("../", an absolute
    // path) nor cut its name (NUL): such a result is refused, never written elsewhere.
    if (FIC_RES.str().find('\0') != std::string::npos || MdansDossier(FIC_RES.str(), dossier) != 0) {
      // The refusal is recorded only when no earlier failure is already kept.
      if (P_ERREUR == 0) P_ERREUR = ERREUR_NOM_REFUSE;
      const std::string nom = visible(FIC_RES.str());
      BoiteMessage(FIC_RES.str().find('\0') != std::string::npos
                       ? "Nom de fichier résultat refusé, il contient un caractère nul :@" + nom
                       : "Nom de fichier résultat refusé, il sort du dossier « " + (dossier.empty() ? "." : dossier) +
                             " » :@" + nom);
      // The refusal is reported to the host, and the return skips the write.
      signalerEchec(*this, "POUR_TOUT", nullptr, hoteCreer<Exception>("fichier", "Fichier résultat refusé : " + nom));
      return;
    }
    EvtParamRef ecriture{&FIC_RES, &TEXTE_RESULTAT};
    if (appelerProcedure("*", "SYSASCII", "INTERFACE", "ECRIRE_FICHIER", &ecriture, -1) != 0) {
      if (P_ERREUR == 0) P_ERREUR = ERREUR_ECRITURE;
      // Only the first failed write shows a message; later failures are only reported to the host.
      if (!ecritureSignalee_) {
        ecritureSignalee_ = true;
        BoiteMessage("Impossible d'écrire le fichier résultat :@" + FIC_RES);
      }
      signalerEchec(*this, "POUR_TOUT", nullptr,
                    hoteCreer<Exception>("fichier", "Fichier résultat non écrit : " + FIC_RES.str()));
    }
  });
}

void VNTEMAILTransformer::remplacer(Evt* evt) {
  executerBranche(*this, "REMPLACER", evt, [&] {
    Entier ERREUR("ERREUR", this);
    Chaine TEXTE("TEXTE", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, ERREUR, PARAM_ENTREE_SORTIE);
      evt->param(1, TEXTE, PARAM_ENTREE_SORTIE);
    }
    // ERREUR starts at 0, so a caller's earlier value never survives a successful replacement.
    ERREUR = 0;
    // TMP is walked by position: no copy of the remaining text per token.
    const std::string TMP = TEXTE.str();
    const std::string& debut = BALISE_DEBUT.str();
    const std::string& fin = BALISE_FIN.str();
    std::string sortie;
    sortie.reserve(TMP.size() + TMP.size() / 2);
    Chaine VARIABLE("VARIABLE", this);
    std::size_t curseur = 0;
    // An empty opening marker means no token is ever searched for, so the text is returned
    // unchanged.
    std::size_t POSITION_DEBUT = debut.empty() ? std::string::npos : TMP.find(debut, curseur);
    while (POSITION_DEBUT != std::string::npos) {
      // The closing marker is the first one after the opening marker.
      std::size_t POSITION_FIN = fin.empty() ? std::string::npos : TMP.find(fin, POSITION_DEBUT + debut.size());
      // For an unclosed token the result is error 5, and TEXTE keeps only the text before that
      // token; everything after it is dropped.
      if (POSITION_FIN == std::string::npos) {
        ERREUR = 5;
        TEXTE = sortie;
        return;
      }
      // For "Bonjour [#NOM#]!", POSITION_DEBUT is 8, VARIABLE is NOM, POSITION_FIN is 13, and
      // curseur then moves to 15.
      sortie.append(TMP, curseur, POSITION_DEBUT - curseur);
      VARIABLE = std::string_view(TMP).substr(POSITION_DEBUT + debut.size(), POSITION_FIN - POSITION_DEBUT - debut.size());
      EvtParamRef e{&VARIABLE};
      // INTERPRETE replaces VARIABLE in place with the expression's value.
      appelerProcedure("", "", "", "INTERPRETE", &e, 0);
      // Only the substituted values are escaped; the model's own markup is copied as it is.
      sortie += modeleHtml_ ? echappeHtml(VARIABLE.str()) : VARIABLE.str();
      curseur = POSITION_FIN + fin.size();
      // The search continues in TMP, so a value containing a marker is never taken as a token.
      POSITION_DEBUT = TMP.find(debut, curseur);
    }
    sortie.append(TMP, curseur, std::string::npos);
    TEXTE = sortie;
  });
}

void VNTEMAILTransformer::interprete(Evt* evt) {
  executerBranche(*this, "INTERPRETE", evt, [&] {
    Chaine P_EXPRESSION("P_EXPRESSION", this);
    if (evt && evt->nbParams() != 0) evt->param(0, P_EXPRESSION, PARAM_ENTREE_SORTIE);
    Donnee valeur;
    std::string erreur;
    // The expression must both parse and evaluate. Otherwise the user sees a message and the token
    // becomes the error text below.
    if (Donnee::analyse(P_EXPRESSION.str()) && Execute::execute(this, P_EXPRESSION.str(), valeur, erreur)) {
      P_EXPRESSION = valeur.texte();
      return;
    }
    BoiteMessage("Expression invalide :@" + P_EXPRESSION);
    // The error text is built from the current markers, for example "[# ERREUR #]", and is escaped
    // like any value in an HTML model.
    P_EXPRESSION = BALISE_DEBUT + " ERREUR " + BALISE_FIN;
  });
}

void VNTEMAILTransformer::sortie(Evt* evt) {
  executerBranche(*this, "SORTIE", evt, [&] {
    Ecran::curseur(0);
    // P_ERREUR is handed back only after Parcours::sortie has finished.
    Parcours::sortie(evt);
    // The caller reads the outcome as this program's method error code.
    erreurMethode(static_cast<int>(P_ERREUR.entier()), evt);
  });
}
