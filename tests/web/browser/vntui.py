"""Fixture of the browser tests: a demo data folder, a loopback SMTP server, `vntemail ui` and a
headless Chromium driving its page.

Each test script calls `run(name, scenario)`: the scenario receives a started `Session` and drives
the page through the helpers below, which wait on the page's elements (never on the clock). The
output folder is the working directory: screenshots (NAME.png at least) and, on failure, the
page's HTML and the ui command's output. Every process started here is stopped at the end.

Run with Debian's Python (/usr/bin/python3: selenium, aiosmtpd); VNTEMAIL_BINARY names the binary.
"""
import ctypes
import email
import email.policy
import http.client
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from selenium import webdriver
from selenium.common.exceptions import (ElementClickInterceptedException, ElementNotInteractableException,
                                        NoSuchElementException, StaleElementReferenceException,
                                        TimeoutException, WebDriverException)
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
PYTHON = "/usr/bin/python3"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 20          # seconds an element or a state may take to appear
START_WAIT = 30    # seconds a child process may take to print its first line
ADDRESS_LINE = re.compile(r"^Ouvrez (http://127\.0\.0\.1:(\d+)/\?jeton=(\S+)) dans votre navigateur\.$")
LOGS = ("ui.log", "smtp.log", "platform.log", "chromedriver.log", "vntemail.log")  # written in the output folder
UNKNOWN_SESSION = "Session inconnue : ouvrez l'adresse affichée par « vntemail ui »."
ADDRESS_REFUSED = "Adresse refusée."


class Failure(AssertionError):
    pass


def check(condition, message):
    """Fails the test with `message` when `condition` is false."""
    if not condition:
        raise Failure(message)


def _die_with_parent():
    # A child must not outlive the test when ctest kills it on a timeout.
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def binary():
    path = os.environ.get("VNTEMAIL_BINARY", "")
    check(path and os.access(path, os.X_OK), "VNTEMAIL_BINARY ne désigne pas le binaire vntemail : %r" % path)
    return path


class Child:
    """A child process whose first line names its port or address, read within START_WAIT; the
    rest of its standard output is drained into a file so that it never blocks on a full pipe."""

    def __init__(self, args, log_path, first_line, env=None):
        self.args = args
        self.log_path = log_path
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL,
                                     env=env, preexec_fn=_die_with_parent)
        self.match = self._read_first_line(first_line)
        self.drain = threading.Thread(target=self._drain, daemon=True)
        self.drain.start()

    def _read_first_line(self, pattern):
        deadline = time.monotonic() + START_WAIT
        buffer = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                buffer += chunk
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    self.log.write(line + b"\n")
                    self.log.flush()
                    m = pattern.match(line.decode("utf-8", "replace").rstrip("\r"))
                    if m:
                        self.log.write(buffer)
                        return m
            elif self.proc.poll() is not None:
                break
        self.log.write(buffer)
        self.stop()
        raise Failure("%s n'a pas écrit sa ligne de départ (voir %s)" % (os.path.basename(self.args[1] if
                      self.args[0] == PYTHON else self.args[0]), self.log_path))

    def _drain(self):
        try:
            for line in iter(self.proc.stdout.readline, b""):
                self.log.write(line)
                self.log.flush()
        except (OSError, ValueError):
            pass

    def stop(self, timeout=10):
        """SIGTERM, then SIGKILL after `timeout`; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        drain = getattr(self, "drain", None)
        if drain:
            drain.join(5)
        if self.proc.stdout:
            try:
                self.proc.stdout.close()
            except OSError:
                pass
        if not self.log.closed:
            self.log.close()
        return self.proc.returncode


class SmtpServer:
    """The capture server of scripts/capture_smtp.py on 127.0.0.1; each message lands in `store`.
    `start(port)` may reuse the port of an earlier run, as a restarted server would."""

    def __init__(self, store, log_path):
        self.store = store
        self.log_path = log_path
        self.child = None
        self.port = 0
        os.makedirs(store, exist_ok=True)

    def start(self, port=0):
        self.child = Child([PYTHON, os.path.join(SOURCE_DIR, "scripts", "capture_smtp.py"), "--host", "127.0.0.1",
                            "--port", str(port), "--store", self.store, "--quiet"], self.log_path,
                           re.compile(r"^PORT (\d+)$"))
        self.port = int(self.child.match.group(1))
        return self.port

    def stop(self):
        if self.child:
            self.child.stop()
            self.child = None

    def messages(self):
        """The messages received so far, parsed, oldest first."""
        names = sorted(n for n in os.listdir(self.store) if n.endswith(".eml"))
        out = []
        for n in names:
            with open(os.path.join(self.store, n), "rb") as f:
                out.append(email.message_from_binary_file(f, policy=email.policy.default))
        return out


class Platform:
    """The loopback e-invoicing platform of tests/efacture/platform.py; it keeps what it accepted
    in `state`."""
    CLIENT_ID = "vntemail"
    SECRET = "s3cret-plateforme"

    def __init__(self, state, log_path):
        self.state = state
        os.makedirs(state, exist_ok=True)
        self.child = Child([PYTHON, os.path.join(SOURCE_DIR, "tests", "efacture", "platform.py"), "--state", state,
                            "--fault", "none", "--client-id", self.CLIENT_ID, "--secret", self.SECRET], log_path,
                           re.compile(r"^PORT (\d+)$"))
        self.base_url = "http://127.0.0.1:%s" % self.child.match.group(1)

    def flows(self):
        path = os.path.join(self.state, "flows.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        self.child.stop()


def attachments(message):
    """{file name: bytes} of a parsed message's attachments."""
    return {part.get_filename(): part.get_payload(decode=True) for part in message.iter_attachments()}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Session:
    """One test's world: data folder, SMTP server, `vntemail ui`, the browser."""

    def __init__(self, name, out_dir):
        self.name = name
        self.out = out_dir
        self.tmp = tempfile.mkdtemp(prefix="vntui-%s-" % name)
        self.data = os.path.join(self.tmp, "data")
        self.demo = os.path.join(self.data, "demo")
        self.invoice_pdf = os.path.join(self.demo, "Facture F2026-0042.pdf")
        self.convention_pdf = os.path.join(self.demo, "Convention SEC2026A01.pdf")
        self.smtp = SmtpServer(os.path.join(self.tmp, "smtp"), os.path.join(out_dir, "smtp.log"))
        self.ui = None
        self.driver = None
        self.base = ""
        self.port = 0
        self.token = ""
        self.shots = 0
        self.extra = []   # other children (platforms) stopped at the end

    # ---- command line ----
    def cli(self, *args, check_status=True):
        """Runs `vntemail --data D ARGS...` to its end (60 s at most); returns (status, stdout, stderr)."""
        env = dict(os.environ, VNTEMAIL_USER="web")
        done = subprocess.run([binary(), "--data", self.data] + list(args), capture_output=True, env=env,
                              stdin=subprocess.DEVNULL, timeout=60)
        out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
        if check_status:
            check(done.returncode == 0, "vntemail %s : code %d\n%s%s" % (" ".join(args), done.returncode, out, err))
        return done.returncode, out, err

    def start(self, smtp=True, prepare=None, opener=False):
        self.cli("init", "--demo")
        if smtp:
            port = self.smtp.start()
            self.cli("settings", "--via", "smtp", "--server", "127.0.0.1", "--port", str(port), "--security", "none")
        if prepare:
            prepare(self)
        self.start_ui(opener)
        self.start_browser()
        self.open_session()

    def start_ui(self, opener=False):
        """Starts `vntemail ui`; with `opener`, it hands its address to linger_opener.sh instead of
        --no-browser (the opener's pid is then in `opener_pid`, and it is stopped at the end)."""
        env = dict(os.environ, VNTEMAIL_USER="web")
        args = [binary(), "--data", self.data, "ui", "--port", "0", "--abandon-after", "3"]
        if opener:
            env["VNTEMAIL_OPENER"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "linger_opener.sh")
            env["VNTUI_OPENER_PID"] = os.path.join(self.tmp, "opener.pid")
        else:
            args.append("--no-browser")
        self.ui = Child(args, os.path.join(self.out, "ui.log"), ADDRESS_LINE, env=env)
        self.address = self.ui.match.group(1)
        self.port = int(self.ui.match.group(2))
        self.token = self.ui.match.group(3)
        self.base = "http://127.0.0.1:%d" % self.port

    def opener_pid(self):
        """The lingering opener's process id, once it has written it (0 before)."""
        try:
            with open(os.path.join(self.tmp, "opener.pid"), encoding="ascii") as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def session_headers(self):
        """The cookie and the key of the browser's session, as its page sends them."""
        cookie = self.driver.get_cookie("vntemail_session")
        key = self.driver.execute_script("return localStorage.getItem('vntemail-cle');")
        check(cookie and key, "la session du navigateur n'a ni cookie ni clé")
        return {"Cookie": "vntemail_session=" + cookie["value"], "X-Vntemail-Session": key}

    def start_browser(self):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        profile = os.path.join(self.tmp, "profile-%d" % len(os.listdir(self.tmp)))
        for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-dev-shm-usage", "--window-size=1280,900", "--user-data-dir=" + profile):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})  # the page's console, kept on failure
        service = Service(CHROMEDRIVER, log_path=os.path.join(self.out, "chromedriver.log"),
                          popen_kw={"preexec_fn": _die_with_parent})
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_page_load_timeout(WAIT)
        self.driver.set_window_size(1280, 900)

    def open_session(self):
        """Opens the printed address: the token becomes the session cookie, the home page shows."""
        self.driver.get(self.address)
        self.wait_css("nav a[data-nav='documents']")

    def stop(self):
        if self.driver:
            try:
                self.driver.quit()
            except WebDriverException:
                pass
            self.driver = None
        self.stop_ui()
        pid = self.opener_pid()
        if pid:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        self.smtp.stop()
        for child in self.extra:
            child.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def stop_ui(self):
        """Ends `vntemail ui` as Ctrl+C would (SIGTERM); returns its exit status."""
        status = None
        if self.ui:
            status = self.ui.stop()
            self.ui = None
        return status

    # ---- output ----
    def shot(self, suffix=""):
        """Saves the browser's window as NAME[-suffix].png in the output folder."""
        if not self.driver:
            return
        path = os.path.join(self.out, self.name + ("-" + suffix if suffix else "") + ".png")
        try:
            self.driver.save_screenshot(path)
            self.shots += 1
        except WebDriverException:
            pass

    def dump_page(self):
        """Saves the page's HTML and its console (script errors) as NAME-page.html and NAME-console.log."""
        if not self.driver:
            return
        try:
            with open(os.path.join(self.out, self.name + "-page.html"), "w", encoding="utf-8") as f:
                f.write(self.driver.page_source)
            with open(os.path.join(self.out, self.name + "-console.log"), "w", encoding="utf-8") as f:
                for entry in self.driver.get_log("browser"):
                    f.write("%s %s\n" % (entry.get("level"), entry.get("message")))
        except WebDriverException:
            pass

    # ---- waits ----
    def wait(self, condition, what, timeout=WAIT, poll=0.1):
        """Waits until `condition(driver)` gives a true value (returned); fails naming `what`."""
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=poll,
                                 ignored_exceptions=(NoSuchElementException, StaleElementReferenceException,
                                                     ElementNotInteractableException,
                                                     ElementClickInterceptedException)
                                 ).until(condition)
        except TimeoutException:
            raise Failure("Délai dépassé : %s" % what) from None

    def wait_css(self, css, timeout=WAIT):
        def found(d):
            els = d.find_elements(By.CSS_SELECTOR, css)
            return els[0] if els and els[0].is_displayed() else None
        return self.wait(found, "élément « %s »" % css, timeout)

    def wait_gone(self, css, timeout=WAIT):
        self.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, css), "disparition de « %s »" % css, timeout)

    def wait_screen(self, screen):
        return self.wait_css("#screen-window form.screen[data-screen='%s']" % screen)

    def wait_screen_closed(self):
        self.wait_gone("#screen-window form.screen")

    def wait_modal(self, kind, text=None):
        """The modal of that kind; with `text`, waits until its text holds it."""
        css = "#modal-layer .modal[data-modal='%s']" % kind

        def found(d):
            els = d.find_elements(By.CSS_SELECTOR, css)
            if not els or not els[0].is_displayed():
                return None
            return els[0] if text is None or text in els[0].text else None
        return self.wait(found, "fenêtre « %s »%s" % (kind, " contenant « %s »" % text if text else ""))

    def modal_text(self):
        els = self.driver.find_elements(By.CSS_SELECTOR, "#modal-layer .modal")
        return els[0].text if els else ""

    def wait_no_modal(self):
        self.wait_gone("#modal-layer .modal")

    def settle_question(self, label):
        """Waits until no modal shows, answering `label` to a question that comes meanwhile (a
        picker asks whether to add to the list or replace it when the list is not empty)."""
        def settled(d):
            modal = d.find_elements(By.CSS_SELECTOR, "#modal-layer .modal")
            if not modal:
                return True
            if modal[0].get_attribute("data-modal") == "question" and \
                    not d.find_elements(By.CSS_SELECTOR, "#modal-layer.pending"):
                for b in modal[0].find_elements(By.CSS_SELECTOR, "button[data-choice]"):
                    if b.text.strip() == label:
                        b.click()
            return False
        self.wait(settled, "fin des questions (réponse « %s »)" % label)

    # ---- actions ----
    def control(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, "#screen-window [data-control='%s']" % name)

    def click_first(self, css, accept, what, pending="#screen-window form.screen.pending"):
        """Waits until no earlier press is on its way (an element matches `pending`) and an element
        of `css` passes `accept`, clicks it and returns what `accept` gave."""
        def click(d):
            if pending and d.find_elements(By.CSS_SELECTOR, pending):
                return None
            for b in d.find_elements(By.CSS_SELECTOR, css):
                got = accept(b)
                if got:
                    b.click()
                    return got
            return None
        return self.wait(click, what)

    def press(self, name):
        """Clicks the screen's button named `name` (waiting until it is there and enabled)."""
        self.click_first("#screen-window button[data-control='%s']" % name,
                         lambda b: b.is_enabled() and b.is_displayed(), "bouton %s" % name)

    def type_into(self, name, text):
        """Replaces the text of field or memo `name` as a user would, then leaves the field."""
        def typing(d):
            if d.find_elements(By.CSS_SELECTOR, "#screen-window form.screen.pending"):
                return False
            el = d.find_element(By.CSS_SELECTOR, "#screen-window [data-control='%s']" % name)
            if not el.is_enabled() or not el.is_displayed():
                return False
            el.click()
            el.send_keys(Keys.CONTROL, "a")
            el.send_keys(Keys.DELETE)
            el.send_keys(text)
            # The change event, as leaving the field would fire it, without moving the focus.
            d.execute_script("arguments[0].dispatchEvent(new Event('change', {bubbles: true}));", el)
            # Typed into a field the page has just redrawn: type again.
            return el.get_attribute("value") == text
        self.wait(typing, "saisie dans %s" % name)

    def value_of(self, name):
        """The shown value of field or memo `name` (the text of a read-only text control)."""
        el = self.control(name)
        value = el.get_attribute("value")
        return value if value is not None else el.text

    def wait_value(self, name, part):
        """Waits until control `name` shows a value holding `part`; returns the value."""
        def holds(d):
            value = self.value_of(name)
            return value if value is not None and part in value else None
        return self.wait(holds, "« %s » dans %s" % (part, name))

    def wait_closed_or_modal(self, timeout=60):
        """After a validation: waits until the screen closed (returns "") or a modal shows (returns
        its text, so that the caller can say what the program answered)."""
        def done(d):
            modal = d.find_elements(By.CSS_SELECTOR, "#modal-layer .modal")
            if modal and modal[0].is_displayed():
                return ("modal", modal[0].text or "(fenêtre sans texte)")
            if not d.find_elements(By.CSS_SELECTOR, "#screen-window form.screen"):
                return ("closed", "")
            return None
        return self.wait(done, "fermeture de la fenêtre", timeout)[1]

    def confirm_and_send(self, press="VALIDER"):
        """Presses `press` (none when None), answers "Oui" to the confirmation and checks that the
        window closes; the messages the SMTP server has received."""
        if press:
            self.press(press)
        self.wait_modal("question", "Confirmez-vous l'opération ?")
        self.answer("Oui")
        left = self.wait_closed_or_modal()
        check(left == "", "la fenêtre devait se fermer ; le programme a répondu : " + left)
        return self.smtp.messages()

    def answer(self, label):
        """Clicks the modal's choice whose label is `label` ("Oui", "Relancer", "OK")."""
        self.click_first("#modal-layer .modal button[data-choice]", lambda b: b.text.strip() == label,
                         "réponse « %s »" % label, pending="#modal-layer.pending")

    def pick(self, text):
        """In a choose modal, clicks the line whose text holds `text`; returns the line's text."""
        return self.click_first("#modal-layer .modal[data-modal='choose'] button[data-pick]",
                                lambda b: text in b.text and b.text, "ligne « %s » du choix" % text,
                                pending="#modal-layer.pending")

    def upload(self, path):
        """In the upload modal, chooses the file `path` and sends it."""
        modal = self.wait_modal("upload")
        modal.find_element(By.CSS_SELECTOR, "form[data-upload] input[type='file']").send_keys(path)
        modal.find_element(By.CSS_SELECTOR, "form[data-upload] button[type='submit']").click()

    def nav(self, page):
        """Follows the navigation bar's link to `page` ("documents", "modeles"...)."""
        self.wait_css("nav a[data-nav='%s']" % page).click()
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "main#page"), "page %s" % page)

    def navigating(self, action):
        """Runs `action` (a click that submits a form or follows a link) and waits until the next
        document has loaded."""
        self.driver.execute_script("window.__vntui_old_page = true;")
        action()
        # The server's empty shell first, then the page the script fetched with the session's key.
        self.wait(lambda d: d.execute_script("return window.__vntui_old_page === undefined && "
                                             "document.readyState === 'complete' && "
                                             "!document.body.hasAttribute('data-shell');"), "page suivante")

    def send_document(self, component, ident):
        """On the Documents page, presses "Envoyer" on the document (component, ident)."""
        def click(d):
            for form in d.find_elements(By.CSS_SELECTOR, "main#page form"):
                fields = {i.get_attribute("name"): i.get_attribute("value")
                          for i in form.find_elements(By.CSS_SELECTOR, "input[type='hidden']")}
                if fields.get("component") == component and fields.get("ident") == ident:
                    for b in form.find_elements(By.CSS_SELECTOR, "button, input[type='submit']"):
                        if (b.text or b.get_attribute("value") or "").strip() == "Envoyer":
                            b.click()
                            return True
            return False
        self.wait(click, "bouton Envoyer du document %s %s" % (component, ident))

    def page_button(self, label):
        """Clicks the button (or submit input) of the page's own body whose label is `label`."""
        self.click_first("main#page button, main#page input[type='submit']",
                         lambda b: (b.text or b.get_attribute("value") or "").strip() == label,
                         "bouton « %s » de la page" % label, pending=None)

    def menu_entry(self, entry, branch):
        """Clicks the open context menu's entry `entry` for `branch` ("VAR_PRED(1)")."""
        self.click_first("#screen-window .context-menu button[data-menu-entry='%s']" % entry,
                         lambda b: b.get_attribute("data-branch") == branch and b.is_displayed(),
                         "entrée %s %s du menu" % (entry, branch))

    def current_page(self, tabs):
        """The page of tab group `tabs` shown now ("P1")."""
        def shown(d):
            for p in d.find_elements(By.CSS_SELECTOR, "#screen-window [data-control='%s'] section[data-page]" % tabs):
                if p.is_displayed():
                    return p.get_attribute("data-page")
            return None
        return self.wait(shown, "page affichée de %s" % tabs)

    def wait_page(self, tabs, page):
        self.wait(lambda d: self.current_page(tabs) == page, "page %s de %s" % (page, tabs))

    def notice(self):
        els = self.driver.find_elements(By.CSS_SELECTOR, "#notice")
        return els[0].text if els else ""

    # ---- raw HTTP, for what a browser would not send ----
    def http(self, method, path, headers=None, body=None):
        """A request to the ui server through http.client; returns (status, body text)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, resp.read().decode("utf-8", "replace")
        finally:
            conn.close()


def run(name, scenario, smtp=True, prepare=None, opener=False):
    """Runs `scenario(session)` in a fresh Session (`prepare(session)` first, on the data folder
    before `vntemail ui` starts; `opener`: see Session.start_ui); exit status 0 when it passed."""
    out = os.getcwd()
    # What an earlier run of this test left in its output folder would mislead.
    for f in os.listdir(out):
        if (f.startswith(name) and f.endswith((".png", "-page.html", "-console.log"))) or f in LOGS:
            os.remove(os.path.join(out, f))
    session = Session(name, out)
    passed = False
    try:
        session.start(smtp=smtp, prepare=prepare, opener=opener)
        scenario(session)
        if session.shots == 0:
            session.shot()
        # The command ends cleanly when told to: a leak or a crash on the way out fails the test.
        status = session.stop_ui()
        check(status == 0, "vntemail ui a fini avec le code %s (voir ui.log)" % status)
        passed = True
    except Exception:  # every failure is reported with the page as it stood
        traceback.print_exc()
        session.shot("echec")
        session.dump_page()
        if os.path.exists(os.path.join(session.data, "vntemail.log")):
            shutil.copy(os.path.join(session.data, "vntemail.log"), os.path.join(out, "vntemail.log"))
        for log in ("ui.log", "smtp.log"):
            path = os.path.join(out, log)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    sys.stderr.write("---- %s ----\n%s\n" % (log, f.read()[-4000:]))
    finally:
        session.stop()
    print("%s : %s" % (name, "réussi" if passed else "ÉCHEC"))
    return 0 if passed else 1
