#!/usr/bin/python3
"""Loopback e-invoicing platform for the tests: an OAuth2 token endpoint and the flow API
(POST /v1/flows, GET /v1/flows/{id}, POST /v1/flows/search), with faults chosen per run.

Usage: platform.py --state DIR [--fault NAME] [--client-id ID] [--secret S] [--cert PEM --key PEM]
Prints "PORT <n>" once listening on 127.0.0.1. Each accepted flow is appended to
DIR/flows.jsonl (its flowInfo, the checks made, the stored file) and its file kept in DIR.
Every request line but the directory's is appended to DIR/requests.log (see directory_service.py).

Faults: expired-token (the first token is refused once), 413, 422, 429-once, 429-always,
503, echo-secret (a 422 whose text repeats the client secret), echo-token (a 422 whose text repeats
the bearer token), silent (never answers), ack-error (accepted, then acknowledged Error), pending
(acknowledgement stays Pending), bad-credentials (the token endpoint refuses).
POST /control/ack {"flowId", "status", "reason"} changes a flow's acknowledgement.
"""
import argparse
import email.parser
import email.policy
import hashlib
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import directory_service

CII = "{urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100}"
RAM = "{urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100}"


class Platform:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.tokens = {}        # token -> still valid
        self.issued = 0
        self.expired_once = False
        self.flows = {}         # flowId -> record
        self.count = 0
        self.throttled = False


def embedded_invoice(path):
    """The factur-x.xml embedded in the PDF, read with the qpdf command."""
    out = subprocess.run(["qpdf", "--show-attachment=factur-x.xml", path], capture_output=True, timeout=30)
    if out.returncode != 0:
        return None
    return out.stdout


def make_handler(platform):
    args = platform.args

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def note(self):
            with open(os.path.join(args.state, "requests.log"), "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}\n")

        def reply(self, status, body=None, headers=None):
            data = json.dumps(body).encode() if body is not None else b""
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def body(self):
            length = int(self.headers.get("Content-Length", "0"))
            return self.rfile.read(length) if length else b""

        def authorised(self):
            auth = self.headers.get("Authorization", "")
            token = auth[7:] if auth.startswith("Bearer ") else ""
            with platform.lock:
                if args.fault == "expired-token" and not platform.expired_once and token in platform.tokens:
                    platform.expired_once = True
                    platform.tokens[token] = False
                if not platform.tokens.get(token):
                    self.reply(401, {"errorCode": "UNAUTHORIZED", "errorMessage": "Jeton expiré ou invalide"})
                    return False
            return True

        def do_POST(self):
            if directory_service.serves(self.path):
                return directory_service.answer(self, args.state, platform.tokens)
            self.note()
            if args.fault == "silent":
                time.sleep(60)
                return
            if self.path == "/token":
                return self.token()
            if self.path == "/control/ack":
                data = json.loads(self.body())
                with platform.lock:
                    flow = platform.flows[data["flowId"]]
                    flow["status"] = data["status"]
                    flow["reason"] = data.get("reason", "")
                return self.reply(200, {})
            if self.path == "/v1/flows/search":
                payload = self.body()
                if not self.authorised():
                    return
                where = json.loads(payload or b"{}").get("where", {})
                with platform.lock:
                    results = [self.state(f) for f in platform.flows.values()
                               if not where.get("trackingId") or f["trackingId"] == where["trackingId"]]
                return self.reply(200, {"results": results})
            if self.path == "/v1/flows":
                return self.submit()
            self.reply(404, {"errorCode": "NOT_FOUND", "errorMessage": self.path})

        def do_GET(self):
            if directory_service.serves(self.path):
                return directory_service.answer(self, args.state, platform.tokens)
            self.note()
            if args.fault == "silent":
                time.sleep(60)
                return
            if self.path.startswith("/v1/flows/"):
                if not self.authorised():
                    return
                flow_id = urllib.parse.unquote(self.path[len("/v1/flows/"):])
                with platform.lock:
                    flow = platform.flows.get(flow_id)
                    if flow is None:
                        return self.reply(404, {"errorCode": "NOT_FOUND", "errorMessage": "Flux inconnu"})
                    return self.reply(200, self.state(flow))
            self.reply(404, {"errorCode": "NOT_FOUND", "errorMessage": self.path})

        def state(self, flow):
            details = [{"reasonMessage": flow["reason"]}] if flow.get("reason") else []
            return {"flowId": flow["flowId"], "trackingId": flow["trackingId"],
                    "acknowledgement": {"status": flow["status"], "details": details}}

        def token(self):
            form = urllib.parse.parse_qs(self.body().decode())
            ok = (form.get("grant_type") == ["client_credentials"] and form.get("client_id") == [args.client_id]
                  and form.get("client_secret") == [args.secret] and args.fault != "bad-credentials")
            if not ok:
                return self.reply(401, {"error": "invalid_client", "error_description": "Identifiants refusés"})
            with platform.lock:
                platform.issued += 1
                token = f"tok-{platform.issued}"
                platform.tokens[token] = True
            self.reply(200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600})

        def submit(self):
            raw = self.body()
            if not self.authorised():
                return
            fault = args.fault
            if fault == "413":
                return self.reply(413, {"errorCode": "FILE_TOO_LARGE", "errorMessage": "Fichier trop volumineux"})
            if fault == "422":
                return self.reply(422, {"errorCode": "BR-FR-10", "errorMessage": "SIREN de l'acheteur inconnu"})
            if fault == "echo-secret":
                return self.reply(422, {"errorCode": "BR-FR-01", "errorMessage": "secret reçu : " + args.secret})
            if fault == "echo-token":
                return self.reply(422, {"errorCode": "BR-FR-02",
                                        "errorMessage": "jeton reçu : " + self.headers.get("Authorization", "")})
            if fault == "503":
                return self.reply(503, {"errorCode": "SERVICE_UNAVAILABLE", "errorMessage": "Maintenance en cours"})
            if fault == "429-always" or (fault == "429-once" and not platform.throttled):
                platform.throttled = True
                return self.reply(429, {"errorCode": "TOO_MANY_REQUESTS", "errorMessage": "Trop de requêtes"},
                                  {"Retry-After": "1"})
            message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
                b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + raw)
            parts = {p.get_param("name", header="content-disposition"): p for p in message.iter_parts()}
            problems = []
            if "flowInfo" not in parts or "file" not in parts:
                return self.reply(400, {"errorCode": "MISSING_PART", "errorMessage": "flowInfo et file attendus"})
            info = json.loads(parts["flowInfo"].get_payload(decode=True))
            data = parts["file"].get_payload(decode=True)
            if info.get("flowSyntax") != "Factur-X":
                problems.append("flowSyntax")
            if info.get("processingRule") != "B2B":
                problems.append("processingRule")
            if hashlib.sha256(data).hexdigest() != info.get("sha256"):
                problems.append("sha256")
            if not data.startswith(b"%PDF-"):
                problems.append("pdf")
            with platform.lock:
                platform.count += 1
                flow_id = f"FLOW-{platform.count:06d}"
            stored = os.path.join(args.state, flow_id + ".pdf")
            with open(stored, "wb") as f:
                f.write(data)
            xml = embedded_invoice(stored)
            number = None
            if xml is None:
                problems.append("factur-x.xml")
            else:
                root = ET.fromstring(xml)
                node = root.find(f"{CII}ExchangedDocument/{RAM}ID")
                number = node.text if node is not None else None
                if number != info.get("trackingId"):
                    problems.append("trackingId")
            if problems:
                return self.reply(400, {"errorCode": "INVALID_FLOW", "errorMessage": "Contrôles en échec : " + ", ".join(problems)})
            status = "Pending" if fault == "pending" else ("Error" if fault == "ack-error" else "Ok")
            flow = {"flowId": flow_id, "trackingId": info["trackingId"], "status": status,
                    "reason": "Facture rejetée par le destinataire" if fault == "ack-error" else ""}
            with platform.lock:
                platform.flows[flow_id] = flow
            with open(os.path.join(args.state, "flows.jsonl"), "a", encoding="utf-8") as log:
                log.write(json.dumps({"flowId": flow_id, "flowInfo": info, "file": stored,
                                      "contentType": parts["file"].get_content_type(),
                                      "filename": parts["file"].get_filename()}) + "\n")
            self.reply(202, {"flowId": flow_id, "trackingId": info["trackingId"], "status": "Pending"})

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--fault", default="none")
    parser.add_argument("--client-id", default="vntemail")
    parser.add_argument("--secret", default="s3cret-plateforme")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(Platform(args)))
    if args.cert:
        # HTTPS with the given certificate (a private platform's own authority).
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
