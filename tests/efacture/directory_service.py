"""Loopback e-invoicing directory, served by platform.py under /v1/siren, /v1/siret,
/v1/routing-code and /v1/directory-line.

Every request is checked against the Directory Service OpenAPI file (path parameters and JSON
body, with jsonschema, $ref resolved, no property beyond the schemas'); every answer is checked
the same way before it leaves, so that its shape is the API's.

What it knows, read again at each call from STATE/directory.json (absent: defaults):
  {"unknown": ["SIREN", ...],                       # 404 for these companies, no line
   "companies": {"SIREN": {"name": "...",            # known, with exactly these lines
                           "lines": [{"siret": "...", "routingIdentifier": "...",
                                      "status": "Enabled|Disabled|Upcoming"}]}},
   "down": true}                                     # every directory call answers 503
Any other well-formed SIREN is known with one Enabled line at the SIREN level, addressed by
the SIREN itself on an approved platform (platformType "WK"). A line's addressingIdentifier is
its SIREN, SIRET and routing identifier joined by "_".
Each call is appended to STATE/directory-calls.log ("GET /v1/siren/code-insee:..."), so that a
test can count them.
"""
import json
import os
import re
import sys
import urllib.parse

# platform.py's folder comes first on the path and its name hides the standard "platform"
# module that jsonschema needs: load the libraries without that folder.
_HERE = os.path.dirname(os.path.realpath(__file__))
_saved_path = sys.path[:]
sys.path[:] = [p for p in sys.path if os.path.realpath(p or os.getcwd()) != _HERE]
try:
    import jsonschema
    import yaml
finally:
    sys.path[:] = _saved_path

OPENAPI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "afnor",
                    "directory-service-1.3.0.yaml")
PREFIXES = ("/v1/siren/", "/v1/siret/", "/v1/routing-code/", "/v1/directory-line/")

_api = None


def _strict(node):
    """Objects of the API accept no property that their schema does not name."""
    if isinstance(node, dict):
        if "properties" in node and "additionalProperties" not in node:
            node["additionalProperties"] = False
        # The file gives directoryLineStatus a maxLength of 7 beside its enum value "Disabled":
        # the enum is what the API sends, so such a length gives way.
        if "enum" in node and "maxLength" in node and any(len(str(v)) > node["maxLength"] for v in node["enum"]):
            del node["maxLength"]
        for v in node.values():
            _strict(v)
    elif isinstance(node, list):
        for v in node:
            _strict(v)


def _load():
    """The routes of the OpenAPI file: (template, method, regex, parameter names and schemas,
    body schema, 200 schema)."""
    global _api
    if _api is not None:
        return _api
    with open(OPENAPI, encoding="utf-8") as f:
        doc = yaml.load(f, Loader=getattr(yaml, "CSafeLoader", yaml.SafeLoader))
    _strict(doc["components"])
    routes = []
    for template, ops in doc["paths"].items():
        names = re.findall(r"\{([^}]+)\}", template)
        pattern = "^" + re.sub(r"\\\{[^}]+\\\}", "([^/]+)", re.escape(template)) + "$"
        for method, op in ops.items():
            params = {p["name"]: p["schema"] for p in op.get("parameters", []) if p["in"] == "path"}
            body = op.get("requestBody", {}).get("content", {}).get("application/json", {}).get("schema")
            ok = op["responses"].get("200", {}).get("content", {}).get("application/json", {}).get("schema", {})
            routes.append((template, method.upper(), re.compile(pattern), names, params, body, ok))
    _api = (doc["components"], routes)
    return _api


def _problems(schema, value):
    components, _ = _load()
    root = dict(schema, components=components)
    validator = jsonschema.Draft7Validator(root)
    return [f"{'/'.join(str(p) for p in e.absolute_path) or '(racine)'} : {e.message}"
            for e in validator.iter_errors(value)]


def serves(path):
    return path.startswith(PREFIXES)


def _state(state_dir):
    try:
        with open(os.path.join(state_dir, "directory.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def _company(state, siren):
    """The company's name and lines, None when the directory does not know it."""
    if not re.fullmatch(r"[0-9]{9}", siren or "") or siren in state.get("unknown", []):
        return None
    known = state.get("companies", {}).get(siren)
    if known is None:
        return {"name": f"Société {siren}", "lines": [{"status": "Enabled"}]}
    return {"name": known.get("name", f"Société {siren}"), "lines": known.get("lines", [])}


def _lines(state, siren):
    company = _company(state, siren)
    out = []
    for line in (company or {}).get("lines", []):
        parts = [siren] + [line[k] for k in ("siret", "routingIdentifier") if line.get(k)]
        item = {"addressingIdentifier": line.get("addressingIdentifier", "_".join(parts)),
                "platformType": line.get("platformType", "WK"),
                "directoryLineStatus": line.get("status", "Enabled"), "siren": siren}
        for k in ("siret", "routingIdentifier"):
            if line.get(k):
                item[k] = line[k]
        out.append(item)
    return out


def _all_sirens(state):
    return set(state.get("companies", {}))


def _value(filters, name):
    f = (filters or {}).get(name)
    return f.get("value") if isinstance(f, dict) else None


def _page(request, items):
    ignore = request.get("ignore", 0) or 0
    limit = request.get("limit", 100) or 100
    return {"search": request, "totalNumberOfResults": len(items), "results": items[ignore:ignore + limit]}


def _unit(siren, company):
    return {"siren": siren, "businessName": company["name"][:150], "entityType": "PrivateVatRegistered",
            "administrativeStatus": "A", "instructions": {"isSalesProspectingForbidden": False}}


def _facility(siret, company):
    return {"siret": siret, "siren": siret[:9], "name": company["name"][:100], "facilityType": "P",
            "administrativeStatus": "A"}


def _answer(method, route, args, body, state):
    """(status, body) for one valid request."""
    missing = (404, {"errorCode": "MISSING_RESOURCE", "errorMessage": "Requested resource is Not Found"})
    if route == "/v1/siren/code-insee:{siren}":
        company = _company(state, args["siren"])
        return (200, _unit(args["siren"], company)) if company else missing
    if route == "/v1/siret/code-insee:{siret}":
        company = _company(state, args["siret"][:9])
        return (200, _facility(args["siret"], company)) if company else missing
    if route == "/v1/routing-code/siret:{siret}/code:{routing-identifier}":
        siren = args["siret"][:9]
        hit = [l for l in _lines(state, siren)
               if l.get("siret") == args["siret"] and l.get("routingIdentifier") == args["routing-identifier"]]
        return (200, {"routingIdentifier": args["routing-identifier"], "siret": args["siret"],
                      "administrativeStatus": "A"}) if hit else missing
    if route == "/v1/directory-line/code:{addressing-identifier}":
        wanted = args["addressing-identifier"]
        for siren in _all_sirens(state) | {wanted.split("_")[0]}:
            for line in _lines(state, siren):
                if line["addressingIdentifier"] == wanted:
                    if line["directoryLineStatus"] == "Upcoming":
                        line["directoryLineStatus"] = "Disabled"  # this read knows no Upcoming
                    return 200, line
        return missing
    filters = body.get("filters", {})
    siren = _value(filters, "siren") or (_value(filters, "siret") or "")[:9]
    if route == "/v1/siren/search":
        company = _company(state, siren)
        return 200, _page(body, [_unit(siren, company)] if company else [])
    if route == "/v1/siret/search":
        company = _company(state, siren)
        siret = _value(filters, "siret")
        return 200, _page(body, [_facility(siret, company)] if company and siret else [])
    if route == "/v1/routing-code/search":
        code = _value(filters, "routingIdentifier")
        hit = [{"routingIdentifier": l["routingIdentifier"], "siret": l["siret"], "administrativeStatus": "A"}
               for l in _lines(state, siren) if l.get("routingIdentifier") and l.get("siret")
               and (not code or l["routingIdentifier"] == code)]
        return 200, _page(body, hit)
    if route == "/v1/directory-line/search":
        found = []
        for line in _lines(state, siren):
            if all(_value(filters, k) in (None, line.get(k)) for k in ("siret", "routingIdentifier", "addressingIdentifier")):
                found.append(line)
        return 200, _page(body, found)
    return 501, {"errorCode": "NOT_IMPLEMENTED", "errorMessage": route}


def answer(handler, state_dir, tokens):
    """Answers the directory request that `handler` (platform.py's) holds; `tokens` are the
    platform's bearer tokens (token -> still valid). The flow API's faults do not reach it."""
    raw = handler.rfile.read(int(handler.headers.get("Content-Length", "0") or 0)) if handler.command == "POST" else b""
    with open(os.path.join(state_dir, "directory-calls.log"), "a", encoding="utf-8") as log:
        log.write(f"{handler.command} {handler.path}\n")
    auth = handler.headers.get("Authorization", "")
    if not tokens.get(auth[7:] if auth.startswith("Bearer ") else ""):
        handler.reply(401, {"errorCode": "MISSING_TOKEN", "errorMessage": "Jeton absent ou invalide"})
        return True
    state = _state(state_dir)
    if state.get("down"):
        handler.reply(503, {"errorCode": "RESOURCE_ERROR", "errorMessage": "Annuaire indisponible"})
        return True
    path = urllib.parse.urlsplit(handler.path).path
    if not os.path.exists(OPENAPI):
        handler.reply(500, {"errorCode": "INTERNAL_ERROR", "errorMessage": "OpenAPI file missing: " + OPENAPI})
        return True
    _, routes = _load()
    for template, method, regex, names, params, body_schema, ok_schema in routes:
        m = regex.match(path)
        if method != handler.command or not m:
            continue
        args = {n: urllib.parse.unquote(v) for n, v in zip(names, m.groups())}
        problems = [f"{n} : {p}" for n in names for p in _problems(params[n], args[n])]
        body = {}
        if body_schema is not None:
            try:
                body = json.loads(raw or b"null")
            except ValueError:
                body = None
            problems += ["corps illisible"] if body is None else _problems(body_schema, body)
        if problems:
            handler.reply(400, {"errorCode": "INVALID_REQUEST", "errorMessage": " ; ".join(problems)[:500]})
            return True
        status, out = _answer(method, template, args, body, state)
        if status == 200:
            wrong = _problems(ok_schema, out)
            if wrong:  # our own fault: never send an answer the API would not give
                print("directory answer off-schema: " + "; ".join(wrong), file=sys.stderr, flush=True)
                handler.reply(500, {"errorCode": "INTERNAL_ERROR", "errorMessage": "; ".join(wrong)[:500]})
                return True
        handler.reply(status, out)
        return True
    handler.reply(404, {"errorCode": "MISSING_RESOURCE", "errorMessage": "Route inconnue : " + path})
    return True


# Read once at start, before the platform says it listens: no request waits for it.
if os.path.exists(OPENAPI):
    _load()
