#!/usr/bin/python3
"""An e-invoice submitted from the browser: with the user's preference for e-invoices on and
the loopback platform configured, "Envoyer" on the demo invoice opens the e-invoice screen, its
send button hands the invoice to the platform, and the platform accepted exactly one flow for
it, with no error shown."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from vntui import Platform, check


def prepare(s):
    s.platform = Platform(os.path.join(s.tmp, "platform"), os.path.join(s.out, "platform.log"))
    s.extra.append(s.platform)
    secret = os.path.join(s.tmp, "secret")
    fd = os.open(secret, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(Platform.SECRET + "\n")
    s.cli("settings", "--efacture-url", s.platform.base_url, "--efacture-token-url", s.platform.base_url + "/token",
          "--efacture-client-id", Platform.CLIENT_ID, "--efacture-secret-file", secret, "--efacture-wait", "2")
    s.cli("call", "VNTUTIL", "INTERFACE", "ECRIT_PREF", "", "HEB_FAC", "1")


def scenario(s):
    s.send_document("VNTEFAC", "42")
    s.wait_screen("SENDEFAC")
    s.wait_value("V_DESTINATAIRE", "@")
    s.shot()
    s.press("VALID_EFAC")
    left = s.wait_closed_or_modal()
    check(left == "", "la fenêtre de facturation électronique devait se fermer ; le programme a répondu : " + left)
    flows = s.platform.flows()
    check(len(flows) == 1, "une facture attendue sur la plateforme, %d reçues" % len(flows))
    check(flows[0]["flowInfo"].get("trackingId") == "F2026-0042", "facture reçue : %r" % flows[0]["flowInfo"])
    check(s.smtp.messages() == [], "une facture électronique ne part pas par e-mail")


if __name__ == "__main__":
    sys.exit(vntui.run("einvoice", scenario, prepare=prepare))
