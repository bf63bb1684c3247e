#!/usr/bin/python3
"""The tab closed while the send dialog waits for an answer: once the page has been silent for
the ui command's bounded wait, the host abandons the dialog (nothing sent, nothing in the
journal, the invoice's PDF still there) and an "Envoyer" from a new tab opens the dialog again
and sends."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import check

ALREADY_OPEN = "Une fenêtre est déjà ouverte : terminez-la d'abord."


def scenario(s):
    d = s.driver
    first = d.current_window_handle
    d.switch_to.new_window("tab")
    second = d.current_window_handle
    d.switch_to.window(first)

    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")
    s.press("VALIDER")
    s.wait_modal("question", "Confirmez-vous l'opération ?")
    s.shot("question")
    d.close()

    # A blank tab stays open meanwhile, silent: the host hears nothing from any page and, after
    # its bounded wait, closes the dialog itself, which it notes in the data folder's log.
    d.switch_to.window(second)
    log = os.path.join(s.data, "vntemail.log")

    def closed_by_host(driver):
        if not os.path.exists(log):
            return False
        with open(log, encoding="utf-8", errors="replace") as f:
            return "Écran SENDMFAC fermé par l'hôte" in f.read()
    s.wait(closed_by_host, "fermeture de la fenêtre par l'hôte après le silence de la page", timeout=60, poll=0.5)

    check(os.path.exists(s.invoice_pdf), "le PDF de la facture a disparu avec l'abandon")
    check(s.smtp.messages() == [], "rien ne devait partir avec l'abandon")
    journal = json.loads(s.cli("journal", "--json", "-n", "0")[1])
    check(journal == [], "le journal devait rester vide : %r" % journal)

    d.get(s.base + "/documents")
    s.wait_css("main#page")
    s.navigating(lambda: s.send_document("VNTEFAC", "42"))
    check(s.notice() != ALREADY_OPEN, "la fenêtre abandonnée est encore ouverte : " + s.notice())
    s.wait_screen("SENDMFAC")
    s.shot()
    messages = s.confirm_and_send()
    check(len(messages) == 1, "un message attendu, %d reçus" % len(messages))


if __name__ == "__main__":
    sys.exit(vntui.run("closed_tab", scenario))
