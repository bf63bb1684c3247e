#!/usr/bin/python3
"""The window's close box asks as the dialog's own "Fermer sans envoyer" does: "Non" keeps the
send dialog open with its PDF, "Oui" closes it; nothing is sent either way."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import check


def close_box(s):
    s.click_first("#screen-window button[data-close]", lambda b: b.is_displayed() and b.is_enabled(),
                  "case de fermeture")


def scenario(s):
    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")
    s.wait_value("V_DESTINATAIRE", "@")
    close_box(s)
    s.wait_modal("question", "Confirmez-vous l'opération ?")
    s.shot()
    s.answer("Non")
    s.wait_no_modal()
    s.wait_screen("SENDMFAC")
    check(os.path.exists(s.invoice_pdf), "le PDF doit rester tant que la fenêtre est ouverte")
    close_box(s)
    check(s.confirm_and_send(press=None) == [], "rien ne devait partir")


if __name__ == "__main__":
    sys.exit(vntui.run("close_box", scenario))
