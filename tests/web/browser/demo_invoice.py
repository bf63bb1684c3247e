#!/usr/bin/python3
"""The demo invoice sent from the browser: the client's contact added with its picker, a file
attached through the upload dialog, the confirmation answered; the server gets one message whose
two attachments are the invoice's PDF and the file, byte for byte. The file uploaded into the
spool is removed once sent; a spool folder over a week old (kept for the desktop mail program by
an earlier session) is removed when `ui` starts, a recent one is not."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import attachments, check, read_bytes

CONTACT = "claire.martin@sgbois.fr"


def old_and_recent_spool(s):
    for name, age_days in (("ancien", 8), ("recent", 1)):
        folder = os.path.join(s.data, "spool", name)
        os.makedirs(folder)
        with open(os.path.join(folder, "pièce.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\n")
        when = time.time() - age_days * 86400
        os.utime(folder, (when, when))


def scenario(s):
    spool = os.path.join(s.data, "spool")
    check(sorted(os.listdir(spool)) == ["recent"], "dossiers de dépôt au départ : %r" % os.listdir(spool))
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
    check(len(os.listdir(spool)) == 2, "le fichier joint n'est pas dans le dépôt : %r" % os.listdir(spool))
    s.driver.execute_script("document.querySelectorAll('#screen-window, #screen-window *')"
                            ".forEach(function (e) { e.scrollTop = 0; });")
    s.shot()  # the send dialog, filled, from its top: the picture of the README

    s.confirm_and_send()

    s.wait(lambda d: os.listdir(spool) == ["recent"], "suppression du fichier joint envoyé")

    messages = s.smtp.messages()
    check(len(messages) == 1, "un message attendu, %d reçus" % len(messages))
    check(CONTACT in str(messages[0]["To"]), "le contact manque dans To : %s" % messages[0]["To"])
    got = attachments(messages[0])
    check(len(got) == 2, "deux pièces jointes attendues : %s" % sorted(got))
    check(got.get("Facture F2026-0042.pdf") == pdf, "le PDF reçu diffère de celui de la facture")
    check(got.get("Conditions générales.txt") == extra_bytes, "le fichier joint reçu diffère de celui envoyé")


if __name__ == "__main__":
    sys.exit(vntui.run("demo_invoice", scenario, prepare=old_and_recent_spool))
