#!/usr/bin/python3
"""A field value written as markup is shown as text: typed into the subject and the message of
the send dialog, then drawn again by the server (a redisplay, then a reload of the page), it
stays the exact text typed, no element is made of it and its script never runs."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from selenium.webdriver.common.by import By
from vntui import check

HOSTILE = "<img src=x onerror=window.__pwned=1>"


def shown_as_text(s, subject, message):
    check(s.value_of("V_OBJET") == subject, "objet affiché : %r" % s.value_of("V_OBJET"))
    check(s.value_of("V_MESSAGE") == message, "message affiché : %r" % s.value_of("V_MESSAGE"))
    imgs = s.driver.find_elements(By.CSS_SELECTOR, "#screen-window img[src='x'], #screen-window img[onerror]")
    check(not imgs, "la valeur saisie est devenue un élément de la page")
    check(s.driver.execute_script("return typeof window.__pwned") == "undefined",
          "le script de la valeur saisie s'est exécuté")


def scenario(s):
    subject = "Facture " + HOSTILE
    message = "Bonjour,\n" + HOSTILE + "\n</textarea><script>window.__pwned=2</script>"
    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")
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
    sys.exit(vntui.run("hostile_value", scenario))
