#!/usr/bin/python3
"""A send that fails because the SMTP server is down: the retry question names the error;
"Relancer" keeps the dialog open; once the server is back, the next "Envoyer" sends one message."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import check


def scenario(s):
    port = s.smtp.port
    s.smtp.stop()

    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")
    s.press("VALIDER")
    s.wait_modal("question", "Confirmez-vous l'opération ?")
    s.answer("Oui")
    s.wait_modal("question", "Relancer")
    text = s.modal_text()
    for part in ("L'erreur ci-dessous a empêché l'envoi du message :",
                 "Connexion impossible au serveur SMTP 127.0.0.1:%d" % port,
                 "Souhaitez vous relancer l'envoi ou préférez vous abandonner le traitement",
                 "Facture F2026-0042.pdf"):
        check(part in text, "« %s » manque dans la question de relance : %s" % (part, text))
    check(os.path.exists(s.invoice_pdf), "le PDF a disparu après l'échec")
    s.shot()

    s.smtp.start(port)
    s.answer("Relancer")
    s.wait_no_modal()
    s.wait_screen("SENDMFAC")
    check(s.smtp.messages() == [], "rien ne devait partir avant le nouvel envoi")
    messages = s.confirm_and_send()
    check(len(messages) == 1, "un message attendu, %d reçus" % len(messages))


if __name__ == "__main__":
    sys.exit(vntui.run("failed_send", scenario))
