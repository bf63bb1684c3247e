#!/usr/bin/python3
"""The demo invoice sent from the browser: the client's contact added with its picker, a file
attached through the upload dialog, the confirmation answered; the server gets one message whose
two attachments are the invoice's PDF and the file, byte for byte."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import attachments, check, read_bytes

CONTACT = "claire.martin@sgbois.fr"


def scenario(s):
    pdf = read_bytes(s.invoice_pdf)  # the PDF is filed or deleted once sent
    extra = os.path.join(s.tmp, "Conditions générales.txt")
    extra_bytes = "Conditions générales de vente\r\nÉchéance : 30 jours\r\n".encode("utf-8") + bytes(range(256))
    with open(extra, "wb") as f:
        f.write(extra_bytes)

    s.nav("documents")
    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDMFAC")

    s.press("CONT1")
    s.wait_modal("choose")
    s.pick("Martin")
    s.wait_no_modal()
    s.wait_value("V_DESTINATAIRE", CONTACT)

    s.press("BADD_JOINT")
    s.upload(extra)
    s.wait_no_modal()
    s.wait_value("VLISTEJOINT", "Conditions générales.txt")
    s.driver.execute_script("document.querySelectorAll('#screen-window, #screen-window *')"
                            ".forEach(function (e) { e.scrollTop = 0; });")
    s.shot()  # the send dialog, filled, from its top: the picture of the README

    s.press("VALIDER")
    s.wait_modal("question", "Confirmez-vous l'opération ?")
    s.answer("Oui")
    left = s.wait_closed_or_modal()
    check(left == "", "la fenêtre d'envoi devait se fermer ; le programme a répondu : " + left)

    messages = s.smtp.messages()
    check(len(messages) == 1, "un message attendu, %d reçus" % len(messages))
    check(CONTACT in str(messages[0]["To"]), "le contact manque dans To : %s" % messages[0]["To"])
    got = attachments(messages[0])
    check(len(got) == 2, "deux pièces jointes attendues : %s" % sorted(got))
    check(got.get("Facture F2026-0042.pdf") == pdf, "le PDF reçu diffère de celui de la facture")
    check(got.get("Conditions générales.txt") == extra_bytes, "le fichier joint reçu diffère de celui envoyé")


if __name__ == "__main__":
    sys.exit(vntui.run("demo_invoice", scenario))
