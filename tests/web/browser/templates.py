#!/usr/bin/python3
"""The template editor in the browser: the list opened from the Modèles page, a new template
(code, designation, subject), a variable added with the three-page wizard whose every page
refuses to go on while its field is empty, its tag inserted into the subject through the context
menu, its deletion refused while the subject uses it, and the template validated and stored."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from selenium.webdriver.common.by import By
from vntui import check

CODE = "VNTEFAC_WEB"
DESIG = "Relance envoyée du navigateur"
VAR = "NUMWEB"
VAR_LABEL = "Numéro pour le web"


def refused(s, button, text):
    """Pressing `button` shows the message `text`; OK closes it and the wizard stays."""
    s.press(button)
    s.wait_modal("message", text)
    s.answer("OK")
    s.wait_no_modal()
    s.wait_screen("ADDVARPR")


def scenario(s):
    s.nav("modeles")
    s.page_button("Ouvrir la gestion des modèles")
    s.wait_screen("ACCES")
    s.wait_css("#screen-window table[data-control='LST'] tr[data-line]")
    s.press("CREER")
    s.wait_screen("GESTION")

    s.type_into("CODE", CODE)
    s.type_into("DESIG", DESIG)
    s.type_into("OBJET_EMAIL", "Votre facture")

    # The wizard: each page's check, then its field filled.
    s.press("AJOUT_VAR_PRED")
    s.wait_screen("ADDVARPR")
    check(s.current_page("GRP_ONGLET") == "P1", "l'assistant doit s'ouvrir sur sa première page")
    refused(s, "SUITE", "Vous devez indiquer le champ de la table qui correspond à votre variable prédéfinie "
                        "avant de poursuivre.")
    s.press("CHOIX_CHAMP")
    s.wait_modal("choose")
    s.pick("")
    s.wait_no_modal()
    s.wait_value("VCHAMP", ".")
    s.press("SUITE")
    s.wait_page("GRP_ONGLET", "P2")
    s.type_into("VCODE", "")
    refused(s, "SUITE", "Vous devez définir un code pour votre variable prédéfinie avant de poursuivre.")
    s.type_into("VCODE", VAR)
    s.press("SUITE")
    s.wait_page("GRP_ONGLET", "P3")
    s.type_into("VLIBEL", "")
    refused(s, "VALIDER", "Vous devez donner une désignation à votre variable prédéfinie avant de valider.")
    s.type_into("VLIBEL", VAR_LABEL)
    s.shot("assistant")
    s.press("VALIDER")

    s.wait_screen("GESTION")
    s.wait(lambda d: "[%s]" % VAR in s.control("LIBEL1").text, "ligne de la variable dans l'éditeur")

    # The tag inserted into the subject through the context menu.
    s.control("OBJET_EMAIL").click()
    s.press("BTN_VARPRED")
    menu = s.wait_css("#screen-window .context-menu[data-menu='VARPRED.CTX']")
    s.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", menu)
    s.shot()
    s.menu_entry("INSERE_VAR_PRED", "VAR_PRED(1)")
    s.wait_value("OBJET_EMAIL", "[%s]" % VAR)
    check(s.value_of("OBJET_EMAIL") == "Votre facture [%s]" % VAR, "objet : %r" % s.value_of("OBJET_EMAIL"))

    s.press("VALIDATION")
    s.wait(lambda d: VAR in s.cli("templates", "show", CODE, check_status=False)[1], "modèle %s enregistré" % CODE)
    _, shown, _ = s.cli("templates", "show", CODE)
    for part in (DESIG, "Votre facture [%s]" % VAR, VAR_LABEL):
        check(part in shown, "« %s » manque dans le modèle enregistré :\n%s" % (part, shown))

    # The template stays in its editor: a variable its subject uses cannot be deleted.
    s.wait_screen("GESTION")
    s.press("BTN_VARPRED")
    s.menu_entry("SUPP_VAR_PRED", "SUPVAR_PRED(1)")
    s.wait_modal("message", "Impossible de supprimer cette variable car elle est utilisée dans l'objet.")
    s.answer("OK")
    s.wait_no_modal()
    check("[%s]" % VAR in s.control("LIBEL1").text, "la variable utilisée a disparu de la liste")
    check(VAR_LABEL in s.cli("templates", "show", CODE)[1], "la variable utilisée a disparu du modèle")


if __name__ == "__main__":
    sys.exit(vntui.run("templates", scenario))
