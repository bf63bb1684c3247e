#!/usr/bin/python3
"""A training document sent from the Documents page: the demo course's convention opens the
training send dialog, "Envoyer" and "Oui" send it, and the server gets one message carrying the
convention's PDF byte for byte."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import attachments, check, read_bytes


def scenario(s):
    pdf = read_bytes(s.convention_pdf)
    s.send_document("CONVENTION", "SEC2026A01")
    s.wait_screen("MAIL_FOR")
    s.wait_value("V_DESTINATAIRE", "@")
    s.shot()
    messages = s.confirm_and_send()
    check(len(messages) == 1, "un message attendu, %d reçus" % len(messages))
    got = attachments(messages[0])
    check(list(got.values()) == [pdf], "le message doit porter le PDF de la convention seul : %s" % sorted(got))


if __name__ == "__main__":
    sys.exit(vntui.run("training_send", scenario))
