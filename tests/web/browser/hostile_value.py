#!/usr/bin/python3
"""Markup is shown as text: a template whose designation and message hold a script shows them
literally on the Modèles page and in the send dialog; a value typed into the subject and the
message, then drawn again by the server (a redisplay, then a reload of the page), stays the
exact text typed; no element is made of any of them and no script of theirs runs."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from selenium.webdriver.common.by import By
from vntui import check

HOSTILE = "<img src=x onerror=window.__pwned=1>"
TEMPLATE_DESIG = "<b>Factures</b><script>window.__pwned=3</script> & co"
TEMPLATE_MESSAGE = "Veuillez trouver <script>window.__pwned=4</script> la facture n° [NUMERODOC]"


def shown_as_text(s, subject, message):
    check(s.value_of("V_OBJET") == subject, "objet affiché : %r" % s.value_of("V_OBJET"))
    check(s.value_of("V_MESSAGE") == message, "message affiché : %r" % s.value_of("V_MESSAGE"))
    imgs = s.driver.find_elements(By.CSS_SELECTOR, "#screen-window img[src='x'], #screen-window img[onerror]")
    check(not imgs, "la valeur saisie est devenue un élément de la page")
    check(s.driver.execute_script("return typeof window.__pwned") == "undefined",
          "le script de la valeur saisie s'est exécuté")


def prepare(s):
    # The invoice template itself holds markup in its designation and its message.
    path = os.path.join(s.tmp, "modele.json")
    s.cli("templates", "export", "VNTEFAC", "--output", path)
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    data["modeles"][0]["DESIG"] = TEMPLATE_DESIG
    data["modeles"][0]["MESSAGE_EMAIL"] = TEMPLATE_MESSAGE
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f)
    s.cli("templates", "import", path, "--replace")


def no_script_ran(s):
    check(s.driver.execute_script("return typeof window.__pwned") == "undefined",
          "un script venu d'une valeur s'est exécuté")


def scenario(s):
    s.nav("modeles")
    s.wait(lambda d: TEMPLATE_DESIG in d.find_element(By.CSS_SELECTOR, "main#page").text,
           "désignation du modèle affichée telle quelle")
    no_script_ran(s)

    s.nav("documents")
    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")
    s.wait_value("V_MESSAGE", "<script>")
    check(s.value_of("V_MESSAGE") == TEMPLATE_MESSAGE.replace("[NUMERODOC]", "F2026-0042"), "message du modèle affiché : %r" % s.value_of("V_MESSAGE"))
    no_script_ran(s)

    subject = "Facture " + HOSTILE
    message = "Bonjour,\n" + HOSTILE + "\n</textarea><script>window.__pwned=2</script>"
    s.type_into("V_OBJET", subject)
    s.type_into("V_MESSAGE", message)

    # A branch that redisplays the screen: the client's address added to the Cc list.
    s.press("CLIENT2")
    s.wait_modal("choose")
    s.pick("")
    s.settle_question("Ajouter")
    s.wait_value("V_COPIE", "@")
    shown_as_text(s, subject, message)

    # The whole page drawn again from the server's view.
    s.driver.refresh()
    s.wait_screen("SENDMFAC")
    s.wait_value("V_OBJET", HOSTILE)
    shown_as_text(s, subject, message)
    s.shot()


if __name__ == "__main__":
    sys.exit(vntui.run("hostile_value", scenario, prepare=prepare))
