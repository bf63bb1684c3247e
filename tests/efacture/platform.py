#!/usr/bin/python3
"""Loopback e-invoicing platform for the tests: an OAuth2 token endpoint and the flow API
(POST /v1/flows, GET /v1/flows/{id}, POST /v1/flows/search), with faults chosen per run.

Usage: platform.py --state DIR [--fault NAME] [--client-id ID] [--secret S] [--cert PEM --key PEM]
Prints "PORT <n>" once listening on 127.0.0.1. Each accepted flow is appended to
DIR/flows.jsonl (its flowInfo, the checks made, the stored file) and its file kept in DIR.
Every request line but the directory's is appended to DIR/requests.log (see directory_service.py).

Every request is checked against the flow API's OpenAPI file (--openapi): the flowInfo part
against FlowInfo (enums, no property the schema does not name), the search body against
SearchFlowParams, a Request-Id that is a UUID on every call but the token's; a request that
fails is answered 400 with an Error. Every answer is checked against its schema (FullFlowInfo,
Flow, SearchFlowContent, Error): a mismatch is written to DIR/problems.log, which tests read.
A flow whose trackingId the platform already holds (Pending or Ok) is refused, 422
AlreadyExistingFlow.

Faults: expired-token (the first token is refused once), 413, 422, 429-once, 429-always,
429-date (one 429 whose Retry-After is an HTTP date), 503, echo-secret (a 422 whose text repeats
the client secret), echo-token (a 422 whose text repeats the bearer token), silent (never answers),
ack-error (accepted, then acknowledged Error), pending (acknowledgement stays Pending),
bad-credentials (the token endpoint refuses); the flow IS created by: 200 and 201 (answered with
that status), bad-202 (a 202 whose body is not JSON), late (answered after --late seconds), cut
(the connection is closed without an answer), duplicate (the platform says it holds the
trackingId already: the flow of an earlier submission is created, the upload refused 422
AlreadyExistingFlow).
POST /control/ack {"flowId", "status", "reason"} changes a flow's acknowledgement;
POST /control/fault {"fault"} changes the fault; POST /control/reset forgets every flow.

Lifecycle: once an invoice is acknowledged Ok, the platform sends its statuses as flows of their
own (flowType CustomerInvoiceLC, direction In, a CDAR file), one every --lifecycle-interval
seconds along --lifecycle: approuvee (200, 205, 212), refusee (200, 210), rejetee (200, 213) or
none. POST /control/lifecycle {"trackingId", "statuses": [{"code", "reasonCode", "reason",
"author"}]} sends statuses at once.
"""
import os
import sys

# This file's own name would hide the standard module "platform" that uuid and jsonschema import:
# its folder (where directory_service.py lives) is searched last.
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != _HERE] + [_HERE]

import argparse
import email.parser
import email.policy
import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta, timezone
from email.utils import format_datetime

import jsonschema
import yaml
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import directory_service

CII = "{urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100}"
RAM = "{urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100}"
UDT = "{urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100}"
CDAR_NS = {"rsm": "urn:un:unece:uncefact:data:standard:CrossDomainAcknowledgementAndResponse:100",
           "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
           "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
           "qdt": "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"}
LIFECYCLES = {"approuvee": [200, 205, 212], "refusee": [200, 210], "rejetee": [200, 213], "none": []}


def cdar(message_id, invoice, issued, code, reason_code, reason, author):
    """A status message (CDAR D22B) about `invoice`."""
    for prefix, uri in CDAR_NS.items():
        ET.register_namespace(prefix, uri)
    q = lambda p, n: f"{{{CDAR_NS[p]}}}{n}"
    root = ET.Element(q("rsm", "CrossDomainAcknowledgementAndResponse"))
    ctx = ET.SubElement(ET.SubElement(root, q("rsm", "ExchangedDocumentContext")),
                        q("ram", "GuidelineSpecifiedDocumentContextParameter"))
    ET.SubElement(ctx, q("ram", "ID")).text = "urn.cpro.gouv.fr:1p0:CDV:invoice"
    doc = ET.SubElement(root, q("rsm", "ExchangedDocument"))
    ET.SubElement(doc, q("ram", "ID")).text = message_id
    ET.SubElement(doc, q("ram", "TypeCode")).text = "23"
    when = datetime.now(timezone.utc).strftime("%Y%m%d%H%M%S")
    dt = ET.SubElement(ET.SubElement(doc, q("ram", "IssueDateTime")), q("udt", "DateTimeString"), format="204")
    dt.text = when
    sender = ET.SubElement(doc, q("ram", "SenderTradeParty"))
    ET.SubElement(sender, q("ram", "Name")).text = author
    ET.SubElement(sender, q("ram", "RoleCode")).text = "WK" if author.startswith("Plateforme") else "BY"
    ack = ET.SubElement(root, q("rsm", "AcknowledgementDocument"))
    ET.SubElement(ET.SubElement(ack, q("ram", "MultipleReferencesIndicator")), q("udt", "Indicator")).text = "false"
    ET.SubElement(ack, q("ram", "TypeCode")).text = "23"
    ref = ET.SubElement(ack, q("ram", "ReferenceReferencedDocument"))
    ET.SubElement(ref, q("ram", "IssuerAssignedID")).text = invoice
    ET.SubElement(ref, q("ram", "TypeCode")).text = "380"
    ET.SubElement(ET.SubElement(ref, q("ram", "FormattedIssueDateTime")), q("qdt", "DateTimeString"),
                  format="102").text = issued
    ET.SubElement(ref, q("ram", "ProcessConditionCode")).text = str(code)
    if reason_code or reason:
        st = ET.SubElement(ref, q("ram", "SpecifiedDocumentStatus"))
        if reason_code:
            ET.SubElement(st, q("ram", "ReasonCode")).text = reason_code
        if reason:
            ET.SubElement(st, q("ram", "Reason")).text = reason
    return ET.tostring(root, encoding="utf-8", xml_declaration=True)


class Api:
    """The OpenAPI file's schemas, $ref resolved by jsonschema."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.doc = yaml.safe_load(f)
        self.resolver = jsonschema.RefResolver("", self.doc)
        schemas = self.doc["components"]["schemas"]
        # FlowInfo is an allOf: the properties it may carry are those of its parts.
        self.flow_info_keys = set(schemas["CoreFlowInfo"]["properties"]) | set(schemas["FlowInfoExtension"]["properties"])
        self.search_keys = set(schemas["SearchFlowParams"]["properties"])
        self.filter_keys = set(schemas["SearchFlowFilters"]["properties"])

    def problems(self, value, name):
        schema = {"$ref": "#/components/schemas/" + name}
        validator = jsonschema.Draft4Validator(schema, resolver=self.resolver,
                                               format_checker=jsonschema.FormatChecker())
        return [f"{name}: {'/'.join(map(str, e.path))} {e.message}" for e in validator.iter_errors(value)]


def now_iso():
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds")


class Platform:
    def __init__(self, args):
        self.args = args
        self.api = Api(args.openapi)
        self.fault = args.fault
        self.lock = threading.Lock()
        self.tokens = {}        # token -> still valid
        self.issued = 0
        self.expired_once = False
        self.flows = {}         # flowId -> record
        self.count = 0
        self.throttled = False
        self.duplicated = set()
        self.rules = None       # the rule runner, started at the first file
        self.rules_lock = threading.Lock()

    def judge(self, flow_id, path, cdar):
        """Checks the file in the background: Pending until done, then Ok or Error with the rule ids."""
        threading.Thread(target=self._judge, args=(flow_id, path, cdar), daemon=True).start()

    def _judge(self, flow_id, path, cdar):
        details = [] if cdar or self.args.no_rules else self.checked(path)
        with self.lock:
            flow = self.flows.get(flow_id)
            if flow is None or flow["acknowledgement"]["status"] != "Pending":
                return
            flow["acknowledgement"] = {"status": "Error", "details": details} if details else {"status": "Ok"}
            flow["updatedAt"] = now_iso()
        path = LIFECYCLES.get(self.args.lifecycle, [])
        if not details and not cdar and path:
            threading.Thread(target=self._live, args=(flow["trackingId"], path), daemon=True).start()

    def _live(self, tracking_id, path):
        for code in path:
            time.sleep(self.args.lifecycle_interval)
            reason = {210: ("PRIX", "Prix non conforme à la commande"), 213: ("REJ_SEMAN", "BR-FR-05 : mentions absentes")}
            self.push(tracking_id, [{"code": code, "reasonCode": reason.get(code, ("", ""))[0],
                                     "reason": reason.get(code, ("", ""))[1]}])

    def push(self, tracking_id, statuses):
        """Creates one lifecycle flow per status of invoice `tracking_id`."""
        with self.lock:
            invoice = next((f for f in self.flows.values() if f["trackingId"] == tracking_id
                            and f["flowSyntax"] == "Factur-X"), None)
        issued = ""
        if invoice is not None:
            xml = embedded_invoice(invoice["_file"])
            node = ET.fromstring(xml).find(f"{CII}ExchangedDocument/{RAM}IssueDateTime/{UDT}DateTimeString") if xml else None
            issued = node.text if node is not None else ""
        for status in statuses:
            with self.lock:
                self.count += 1
                flow_id = f"LC-{self.count:06d}"
            author = status.get("author") or ("Plateforme de test" if status["code"] in (200, 202, 203, 213, 221)
                                              else "Acheteur de test")
            data = cdar(flow_id, tracking_id, issued, status["code"], status.get("reasonCode", ""),
                        status.get("reason", ""), author)
            stored = os.path.join(self.args.state, flow_id + ".xml")
            with open(stored, "wb") as f:
                f.write(data)
            stamp = now_iso()
            time.sleep(0.002)  # each message its own updatedAt, so that updatedAfter never hides one
            with self.lock:
                self.flows[flow_id] = {
                    "flowId": flow_id, "trackingId": flow_id, "name": flow_id + ".xml", "processingRule": "B2B",
                    "flowSyntax": "CDAR", "flowProfile": "Undefined", "sha256": hashlib.sha256(data).hexdigest(),
                    "submittedAt": stamp, "updatedAt": stamp, "flowType": "CustomerInvoiceLC", "flowDirection": "In",
                    "processingRuleSource": "Computed", "acknowledgement": {"status": "Ok"}, "_file": stored}

    def checked(self, path):
        """The fatal failures of the two XSDs and the three rule sets, as acknowledgement details."""
        xml_path = path + ".xml"
        xml = embedded_invoice(path)
        with open(xml_path, "wb") as f:
            f.write(xml or b"")
        root = self.args.validators
        details = []
        for item, xsd in (("CII D16B", os.path.join(root, "en16931/cii/schema/D16B SCRDM (Subset)/coupled clm/CII/uncefact/"
                                               "data/standard/CrossIndustryInvoice_100pD16B.xsd")),
                          ("Factur-X", os.path.join(root, "facturx-1.07.3/xsd/FACTUR-X_EN16931.xsd"))):
            out = subprocess.run(["xmllint", "--noout", "--schema", xsd, xml_path], capture_output=True, timeout=60)
            if out.returncode != 0:
                details.append({"level": "Error", "item": item, "reasonCode": "InvalidSchema",
                                "reasonMessage": out.stderr.decode(errors="replace").strip()[:500]})
        with self.rules_lock:
            if self.rules is None:
                sets = [("EN16931", "en16931/cii/xslt/EN16931-CII-validation.xslt"),
                        ("Factur-X", "facturx-1.07.3/xslt/FACTUR-X_EN16931.EN.xslt"),
                        ("BR-FR", "fr-ctc/BR-FR-Flux2-Schematron-CII_V1.4.0.03.xslt")]
                runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "RulesRunner.java")
                self.rules = subprocess.Popen(["java", "-cp", "/usr/share/java/Saxon-HE.jar", runner] +
                                              [f"{n}={os.path.join(root, x)}" for n, x in sets],
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                assert self.rules.stdout.readline().strip() == "READY"
            self.rules.stdin.write(xml_path + "\n")
            self.rules.stdin.flush()
            report = json.loads(self.rules.stdout.readline())
        for failed in report.get("failed", []):
            if failed["flag"] == "fatal":
                details.append({"level": "Error", "item": failed["set"], "reasonCode": failed["id"],
                                "reasonMessage": failed["text"][:300]})
        if "error" in report:
            details.append({"level": "Error", "item": "XML", "reasonCode": "InvalidSchema", "reasonMessage": report["error"]})
        return details


def embedded_invoice(path):
    """The factur-x.xml embedded in the PDF, read with the qpdf command."""
    out = subprocess.run(["qpdf", "--show-attachment=factur-x.xml", path], capture_output=True, timeout=30)
    if out.returncode != 0:
        return None
    return out.stdout


def make_handler(platform):
    args = platform.args
    api = platform.api

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def note(self):
            with open(os.path.join(args.state, "requests.log"), "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}\n")

        def problem(self, text):
            with open(os.path.join(args.state, "problems.log"), "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}: {text}\n")

        def reply(self, status, body=None, headers=None, schema=None):
            # Our own flow answers match the API's shapes: a mismatch is a fault of this platform
            # (the directory's are checked by directory_service.py).
            if body is not None and self.path.startswith("/v1/flows"):
                for p in api.problems(body, schema or ("Error" if status >= 400 else "FullFlowInfo")):
                    self.problem("answer " + p)
            data = json.dumps(body).encode() if body is not None else b""
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)

        def refuse(self, text):
            self.problem(text)
            self.reply(400, {"errorCode": "MISSING_REQUIRED_FIELD", "errorMessage": text})

        def body(self):
            length = int(self.headers.get("Content-Length", "0"))
            return self.rfile.read(length) if length else b""

        def request_id_ok(self):
            value = self.headers.get("Request-Id", "")
            try:
                if str(uuid.UUID(value)) == value.lower():
                    return True
            except ValueError:
                pass
            self.refuse("Request-Id absent or not a UUID: " + repr(value))
            return False

        def authorised(self):
            if not self.request_id_ok():
                return False
            auth = self.headers.get("Authorization", "")
            token = auth[7:] if auth.startswith("Bearer ") else ""
            with platform.lock:
                if platform.fault == "expired-token" and not platform.expired_once and token in platform.tokens:
                    platform.expired_once = True
                    platform.tokens[token] = False
                if not platform.tokens.get(token):
                    self.reply(401, {"errorCode": "UNAUTHORIZED", "errorMessage": "Jeton expiré ou invalide"})
                    return False
            return True

        def do_POST(self):
            if directory_service.serves(self.path):
                return directory_service.answer(self, args.state, platform.tokens)
            if self.path.startswith("/control/"):
                return self.control(json.loads(self.body() or b"{}"))
            self.note()
            if platform.fault == "silent":
                time.sleep(60)
                return
            if self.path == "/token":
                return self.token()
            if self.path == "/v1/flows/search":
                return self.search()
            if self.path == "/v1/flows":
                return self.submit()
            self.reply(404, {"errorCode": "NOT_FOUND", "errorMessage": self.path})

        def control(self, data):
            with platform.lock:
                if self.path == "/control/ack":
                    flow = platform.flows[data["flowId"]]
                    flow["acknowledgement"] = {"status": data["status"]}
                    if data.get("reason"):
                        flow["acknowledgement"]["details"] = [{"level": "Error", "item": "facture",
                                                               "reasonCode": "OtherTechnicalError",
                                                               "reasonMessage": data["reason"]}]
                    flow["updatedAt"] = now_iso()
                elif self.path == "/control/fault":
                    platform.fault = data["fault"]
                    platform.throttled = False
                    platform.expired_once = False
                elif self.path == "/control/lifecycle":
                    pass
                elif self.path == "/control/reset":
                    platform.flows.clear()
                    platform.count = 0
                    platform.duplicated.clear()
            if self.path == "/control/lifecycle":
                platform.push(data["trackingId"], data["statuses"])
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            if directory_service.serves(self.path):
                return directory_service.answer(self, args.state, platform.tokens)
            self.note()
            if platform.fault == "silent":
                time.sleep(60)
                return
            url = urllib.parse.urlsplit(self.path)
            if url.path.startswith("/v1/flows/"):
                if not self.authorised():
                    return
                flow_id = urllib.parse.unquote(url.path[len("/v1/flows/"):])
                doc = urllib.parse.parse_qs(url.query).get("docType", ["Metadata"])[0]
                with platform.lock:
                    flow = platform.flows.get(flow_id)
                    flow = dict(flow) if flow else None
                if flow is None:
                    return self.reply(404, {"errorCode": "MISSING_RESOURCE", "errorMessage": "Flux inconnu"})
                if doc == "Original":
                    with open(flow["_file"], "rb") as f:
                        data = f.read()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", "attachment;filename=" + flow["name"])
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    return self.wfile.write(data)
                return self.reply(200, public(flow), schema="Flow")
            self.reply(404, {"errorCode": "NOT_FOUND", "errorMessage": self.path})

        def search(self):
            payload = self.body()
            if not self.authorised():
                return
            params = json.loads(payload or b"{}")
            problems = api.problems(params, "SearchFlowParams")
            extra = set(params) - api.search_keys
            where = params.get("where", {}) if isinstance(params.get("where"), dict) else {}
            extra |= set(where) - api.filter_keys
            if problems or extra or not where:
                return self.refuse("search: " + "; ".join(problems + [f"unknown {sorted(extra)}"] if extra else problems)
                                   + ("" if where else " where without a criterion"))
            with platform.lock:
                found = [public(f) for f in sorted(platform.flows.values(), key=lambda f: f["flowId"])
                         if matches(f, where)]
            limit = min(params.get("limit", 25), args.page_size)
            start = int(params["cursor"]) if params.get("cursor") else 0
            page = found[start:start + limit]
            answer = {"limit": limit, "filters": where, "results": page}
            if start + limit < len(found):
                answer["nextCursor"] = str(start + limit)
            self.reply(200, answer, schema="SearchFlowContent")

        def token(self):
            form = urllib.parse.parse_qs(self.body().decode())
            ok = (form.get("grant_type") == ["client_credentials"] and form.get("client_id") == [args.client_id]
                  and form.get("client_secret") == [args.secret] and platform.fault != "bad-credentials")
            if not ok:
                return self.plain(401, {"error": "invalid_client", "error_description": "Identifiants refusés"})
            with platform.lock:
                platform.issued += 1
                token = f"tok-{platform.issued}"
                platform.tokens[token] = True
            self.plain(200, {"access_token": token, "token_type": "Bearer", "expires_in": 3600})

        def plain(self, status, body):
            # The token endpoint is OAuth2's, outside the flow API's schemas.
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def submit(self):
            raw = self.body()
            if not self.authorised():
                return
            fault = platform.fault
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
            if fault == "429-always" or (fault in ("429-once", "429-date") and not platform.throttled):
                platform.throttled = True
                after = "1" if fault != "429-date" else format_datetime(
                    datetime.now(timezone.utc) + timedelta(seconds=2), usegmt=True)
                return self.reply(429, {"errorCode": "TOO_MANY_REQUESTS", "errorMessage": "Trop de requêtes"},
                                  {"Retry-After": after})
            message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
                b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + raw)
            parts = {p.get_param("name", header="content-disposition"): p for p in message.iter_parts()}
            if "flowInfo" not in parts or "file" not in parts:
                return self.refuse("flowInfo et file attendus")
            if parts["flowInfo"].get_content_type() != "application/json":
                return self.refuse("flowInfo: application/json attendu")
            info = json.loads(parts["flowInfo"].get_payload(decode=True))
            problems = api.problems(info, "FlowInfo")
            extra = set(info) - api.flow_info_keys if isinstance(info, dict) else set()
            if problems or extra:
                return self.refuse("flowInfo: " + "; ".join(problems + ([f"unknown {sorted(extra)}"] if extra else [])))
            if parts["file"].get_content_type() not in ("application/pdf", "application/xml"):
                return self.refuse("file: application/pdf ou application/xml attendu")
            data = parts["file"].get_payload(decode=True)
            checks = []
            if info.get("processingRule") != "B2B":
                checks.append("processingRule")
            if hashlib.sha256(data).hexdigest() != info.get("sha256"):
                checks.append("sha256")
            cdar = info["flowSyntax"] == "CDAR"
            if not cdar and (info["flowSyntax"] != "Factur-X" or not data.startswith(b"%PDF-")):
                checks.append("Factur-X")
            with platform.lock:
                held = [f for f in platform.flows.values() if f["trackingId"] == info.get("trackingId")
                        and f["acknowledgement"]["status"] in ("Pending", "Ok")]
            if held:
                return self.reply(422, {"errorCode": "AlreadyExistingFlow",
                                        "errorMessage": "Flux déjà reçu : " + held[0]["flowId"]})
            with platform.lock:
                platform.count += 1
                flow_id = f"FLOW-{platform.count:06d}"
            stored = os.path.join(args.state, flow_id + (".xml" if cdar else ".pdf"))
            with open(stored, "wb") as f:
                f.write(data)
            xml = data if cdar else embedded_invoice(stored)
            if xml is None:
                checks.append("factur-x.xml")
            elif not cdar:
                root = ET.fromstring(xml)
                node = root.find(f"{CII}ExchangedDocument/{RAM}ID")
                if (node.text if node is not None else None) != info.get("trackingId"):
                    checks.append("trackingId")
            if checks:
                return self.reply(400, {"errorCode": "INVALID_FLOW", "errorMessage": "Contrôles en échec : " + ", ".join(checks)})
            stamp = now_iso()
            status = "Error" if fault == "ack-error" else "Pending"
            flow = {"flowId": flow_id, "submittedAt": stamp, "updatedAt": stamp,
                    "flowType": "CustomerInvoiceLC" if cdar else "CustomerInvoice", "flowDirection": "Out",
                    "processingRuleSource": "Input", "acknowledgement": {"status": status}, "_file": stored}
            flow.update(info)
            if fault == "ack-error":
                flow["acknowledgement"]["details"] = [{"level": "Error", "item": "facture", "reasonCode": "OtherTechnicalError",
                                                       "reasonMessage": "Facture rejetée par le destinataire"}]
            with platform.lock:
                platform.flows[flow_id] = flow
            with open(os.path.join(args.state, "flows.jsonl"), "a", encoding="utf-8") as log:
                log.write(json.dumps({"flowId": flow_id, "flowInfo": info, "file": stored,
                                      "contentType": parts["file"].get_content_type(),
                                      "filename": parts["file"].get_filename(),
                                      "requestId": self.headers.get("Request-Id")}) + "\n")
            if status == "Pending" and fault != "pending":
                platform.judge(flow_id, stored, cdar)
            if fault == "duplicate" and info["trackingId"] not in platform.duplicated:
                # The flow of an earlier submission that our client never heard about.
                platform.duplicated.add(info["trackingId"])
                return self.reply(422, {"errorCode": "AlreadyExistingFlow", "errorMessage": "Flux déjà reçu : " + flow_id})
            answer = {k: v for k, v in public(flow).items() if k in api.flow_info_keys | {"flowId", "submittedAt"}}
            if fault == "late":
                time.sleep(args.late)
            if fault == "cut":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if fault == "bad-202":
                data = b"<html>Erreur interne</html>"
                self.send_response(202)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                return self.wfile.write(data)
            try:
                self.reply(int(fault) if fault in ("200", "201") else 202, answer)
            except (BrokenPipeError, ConnectionResetError):
                pass  # a late answer finds the client gone: that is the fault


    return Handler


def public(flow):
    """A flow as the API shows it (Flow schema): our own keys left out."""
    return {k: v for k, v in flow.items() if not k.startswith("_")}


def matches(flow, where):
    if where.get("trackingId") and flow["trackingId"] != where["trackingId"]:
        return False
    if where.get("flowType") and flow["flowType"] not in where["flowType"]:
        return False
    if where.get("flowDirection") and flow["flowDirection"] not in where["flowDirection"]:
        return False
    if where.get("updatedAfter") and not flow["updatedAt"] > where["updatedAfter"]:
        return False
    if where.get("ackStatus") and flow["acknowledgement"]["status"] != where["ackStatus"]:
        return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--fault", default="none")
    parser.add_argument("--client-id", default="vntemail")
    parser.add_argument("--secret", default="s3cret-plateforme")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--openapi", default=os.path.join(here, "..", "..", "..", "shared", "afnor", "flow-service-1.3.0.yaml"))
    parser.add_argument("--validators", default=os.path.join(here, "..", "..", "..", "shared", "einvoice-validators"))
    parser.add_argument("--late", type=float, default=5.0, help="seconds before a late answer")
    parser.add_argument("--lifecycle", default="none", choices=sorted(LIFECYCLES))
    parser.add_argument("--lifecycle-interval", type=float, default=2.0)
    parser.add_argument("--page-size", type=int, default=25, help="at most this many results a search page")
    parser.add_argument("--no-rules", action="store_true", help="acknowledge Ok without running the rule sets")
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
