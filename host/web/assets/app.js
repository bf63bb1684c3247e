// The page's client. The host draws every screen and box; this script only shows what
// /api/view publishes and posts what the user does, one request at a time and in order.
// It knows no screen: it reads the data-* attributes the renderer writes.
// The session: the page opened with the address's one-time code receives a key, kept in the
// storage of this origin (this port only, unlike the cookie, so that the session's other tabs
// have it too) and sent in a header with every request; without it the server gives only an
// empty shell of each page, which this script fills by fetching the page with the key.
(function () {
  'use strict';

  var KEY_NAME = 'vntemail-cle';
  var KEY_HEADER = 'X-Vntemail-Session';

  // The address serves once: a new session takes a new run of the command.
  var EXPIRED = 'Session expirée : relancez « vntemail ui » et ouvrez l\'adresse qu\'il affiche.';
  var FAILED = 'Le programme ne répond pas : réessayez dans un instant.';

  var version = 0;
  var stopped = false;
  var shown = { screen: null, modal: null, waiting: null };
  var queue = Promise.resolve();
  var pending = 0;            // posts not answered yet
  var quietFocus = false;     // a focus given by this script is not the user's
  var lastFocus = '';         // the control the host was last told has the focus
  var screenLocked = false;   // a branch is on its way: a second press waits for the next view
  var modalLocked = false;    // the box was answered: no second answer
  var lockTimer = 0;
  var unlockWhenAnswered = false; // a view came while a post was on its way
  var dirty = new Set();      // text fields typed into and not sent yet
  var tabChoices = new Map(); // tab group -> { server: page the host showed, user: page chosen here }

  function byId(id) { return document.getElementById(id); }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  function cssName(name) { return window.CSS && CSS.escape ? CSS.escape(name) : String(name).replace(/["\\]/g, '\\$&'); }

  // ---- notices ----

  function notice(text, error) {
    var box = byId('notice');
    if (!box) {
      box = document.createElement('div');
      box.id = 'notice';
      var page = byId('page');
      if (page && page.parentNode) page.parentNode.insertBefore(box, page);
      else document.body.insertBefore(box, document.body.firstChild);
    }
    box.className = error ? 'notice error' : 'notice';
    box.textContent = text;
  }

  function expired() {
    stopped = true;
    notice(EXPIRED, true);
  }

  // ---- requests, one at a time ----

  function sessionKey() {
    try { return localStorage.getItem(KEY_NAME) || ''; } catch (e) { return ''; }
  }

  // fetch with the session's key.
  function request(url, options) {
    options = options || {};
    var headers = new Headers(options.headers || {});
    headers.set(KEY_HEADER, sessionKey());
    options.headers = headers;
    options.credentials = 'same-origin';
    options.cache = 'no-store';
    return fetch(url, options);
  }

  function send(url, options) {
    pending++;
    var run = function () {
      return request(url, options).then(function (r) {
        if (r.status === 403) { expired(); return r; }
        // 409: nothing waits any more (the window closed meanwhile); the next view says so.
        if (!r.ok && r.status !== 409) {
          return r.text().then(function (t) {
            notice(t && t.length < 400 ? t : FAILED, true);
            return r;
          });
        }
        return r;
      }).catch(function () {
        notice(FAILED, true);
      }).then(function (r) {
        pending--;
        if (pending === 0 && unlockWhenAnswered) {
          unlockWhenAnswered = false;
          unlock();
        }
        return r;
      });
    };
    queue = queue.then(run, run);
    return queue;
  }

  function postJson(url, body) {
    return send(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  }

  function action(kind, name, value) {
    var body = { kind: kind, name: name || '' };
    if (value !== undefined) body.value = value;
    return postJson('/api/action', body);
  }

  // ---- the screen's controls ----

  function isText(el) {
    return !!el && el.dataset && !!el.dataset.control &&
      (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && (el.type === 'text' || el.type === 'password')));
  }

  function isBound(el) {
    return !!el && el.dataset && !!el.dataset.control && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
  }

  // The value as the host reads it.
  function valueOf(el) {
    if (el.type === 'checkbox') return el.checked ? '1' : '0';
    var v = el.value;
    if (el.tagName === 'TEXTAREA' && el.hasAttribute('data-crlf')) v = v.replace(/\r?\n/g, '\r\n');
    return v;
  }

  // Tells the host what the user typed, once per value.
  function sendSet(el) {
    dirty.delete(el);
    if (!isBound(el) || el.disabled || el.readOnly) return;
    if (el.type === 'radio' && !el.checked) return;
    var v = valueOf(el);
    if (el._sent === v) return;
    if (el._sent === undefined && el.type !== 'radio' && el.type !== 'checkbox' && v === serverValue(el)) return;
    el._sent = v;
    lastFocus = el.dataset.control;
    action('set', el.dataset.control, v);
  }

  function serverValue(el) {
    var v = el.defaultValue;
    if (el.tagName === 'TEXTAREA' && el.hasAttribute('data-crlf')) v = v.replace(/\r?\n/g, '\r\n');
    return v;
  }

  // Whatever was typed goes before the press that follows it.
  function flushTyped() {
    dirty.forEach(function (el) { if (el.isConnected) sendSet(el); });
    dirty.clear();
  }

  function lockScreen() {
    screenLocked = true;
    var form = screenForm();
    if (form) form.classList.add('pending');
    clearTimeout(lockTimer);
    // A branch that changes nothing on the page would leave it locked: give it back.
    lockTimer = setTimeout(unlock, 4000);
  }

  function unlock() {
    screenLocked = false;
    modalLocked = false;
    clearTimeout(lockTimer);
    var form = screenForm();
    if (form) form.classList.remove('pending');
    var layer = byId('modal-layer');
    if (layer) layer.classList.remove('pending', 'answered');
  }

  function screenForm() {
    var win = byId('screen-window');
    return win ? win.querySelector('form.screen') : null;
  }

  function press(branch) {
    if (screenLocked) return;
    flushTyped();
    lockScreen();
    action('branch', branch);
  }

  function focusQuietly(el) {
    quietFocus = true;
    try { el.focus({ preventScroll: false }); } finally { quietFocus = false; }
  }

  // ---- tabs the user switches ----

  function showTab(group, page) {
    var found = false;
    group.querySelectorAll(':scope > .tab-headers > [data-tab]').forEach(function (b) {
      var on = b.dataset.tab === page;
      found = found || on;
      b.classList.toggle('current', on);
    });
    if (!found) return false;
    group.querySelectorAll(':scope > section[data-page]').forEach(function (s) {
      s.classList.toggle('current', s.dataset.page === page);
    });
    return true;
  }

  function serverTab(group) {
    var b = group.querySelector(':scope > .tab-headers > [data-tab].current');
    return b ? b.dataset.tab : '';
  }

  function restoreTabs(win) {
    win.querySelectorAll('.tabs[data-navigation="user"]').forEach(function (group) {
      var key = group.dataset.control || '';
      var choice = tabChoices.get(key);
      var server = serverTab(group);
      // The user's page stays until the program itself turns to another one.
      if (choice && choice.server === server && choice.user !== server) showTab(group, choice.user);
      else tabChoices.delete(key);
    });
  }

  // ---- applying a view ----

  function parse(html) {
    var t = document.createElement('template');
    t.innerHTML = html;
    return t.content;
  }

  function attributesOf(el) {
    var list = [];
    for (var i = 0; i < el.attributes.length; i++) {
      var a = el.attributes[i];
      if (el.tagName === 'INPUT' && (a.name === 'value' || a.name === 'checked')) continue;
      if (el.tagName === 'FORM' && a.name === 'data-focus') continue;
      list.push(a.name + '=' + a.value);
    }
    return list.sort().join('\n');
  }

  // The same screen but for the values of its fields and the focus: true when so.
  function sameShape(a, b) {
    if (a.nodeType !== b.nodeType) return false;
    if (a.nodeType === Node.TEXT_NODE) return a.nodeValue === b.nodeValue;
    if (a.nodeType !== Node.ELEMENT_NODE) return true;
    if (a.tagName !== b.tagName || attributesOf(a) !== attributesOf(b)) return false;
    if (a.tagName === 'TEXTAREA') return true;  // its text is its value
    if (a.childNodes.length !== b.childNodes.length) return false;
    for (var i = 0; i < a.childNodes.length; i++) if (!sameShape(a.childNodes[i], b.childNodes[i])) return false;
    return true;
  }

  // Only values and the focus changed (a typed value told, a field entered): the fields are
  // updated where they stand, so that typing, a selection or a drag in progress goes on.
  function patchScreen(win, before, html) {
    var old = parse(before);
    var now = parse(html);
    if (old.childNodes.length !== now.childNodes.length) return false;
    for (var i = 0; i < old.childNodes.length; i++) if (!sameShape(old.childNodes[i], now.childNodes[i])) return false;
    var selector = 'input[data-control], textarea[data-control]';
    var live = win.querySelectorAll(selector);
    var was = old.querySelectorAll(selector);
    var next = now.querySelectorAll(selector);
    if (live.length !== next.length || was.length !== next.length) return false;
    for (var k = 0; k < next.length; k++) {
      var el = live[k], o = was[k], n = next[k];
      if (el.type === 'checkbox' || el.type === 'radio') {
        if (o.defaultChecked !== n.defaultChecked) el.defaultChecked = el.checked = n.defaultChecked;
      } else if (o.defaultValue !== n.defaultValue) {
        // The program changed the field: its value wins over what was typed.
        el.defaultValue = n.defaultValue;
        el.value = n.defaultValue;
        el._sent = undefined;
        dirty.delete(el);
      }
    }
    var form = screenForm();
    var drawn = now.querySelector('form.screen');
    if (form && drawn) {
      if (drawn.dataset.focus) form.dataset.focus = drawn.dataset.focus;
      else delete form.dataset.focus;
      if (pending === 0) lastFocus = form.dataset.focus || '';
    }
    return true;
  }

  function swapScreen(win, html, before) {
    if (before && html && patchScreen(win, before, html)) return;
    var active = document.activeElement;
    var keep = null;
    if (isText(active) && win.contains(active)) {
      keep = {
        name: active.dataset.control, server: active.defaultValue, value: active.value,
        start: active.selectionStart, end: active.selectionEnd, scroll: active.scrollTop,
        sent: active._sent, dirty: dirty.has(active)
      };
    }
    var keepRow = null;
    if (active instanceof Element && active.matches('tr[data-line]') && win.contains(active)) {
      var table = active.closest('table[data-control]');
      keepRow = { table: table ? table.dataset.control : '', line: active.dataset.line };
    }
    var body = win.querySelector('.screen-body');
    var scroll = body ? body.scrollTop : 0;
    var listScroll = new Map();
    win.querySelectorAll('.control.list > table[data-control]').forEach(function (t) {
      listScroll.set(t.dataset.control, t.parentNode.scrollTop);
    });
    var oldForm = screenForm();
    var oldScreen = oldForm ? oldForm.dataset.screen : '';
    dirty.clear();
    win.innerHTML = html;
    win.classList.toggle('active', html !== '');
    var form = screenForm();
    if (!form) {
      tabChoices.clear();
      return;
    }
    if (pending === 0) lastFocus = form.dataset.focus || '';
    // Another window: nothing of the last one's tabs or scrolling carries over.
    if (form.dataset.screen !== oldScreen) {
      tabChoices.clear();
      scroll = 0;
    }
    restoreTabs(win);
    // List lines are reached from the keyboard too.
    win.querySelectorAll('table[data-control] tr[data-line]').forEach(function (r) { r.tabIndex = 0; });
    body = win.querySelector('.screen-body');
    if (body) body.scrollTop = scroll;
    if (form.dataset.screen === oldScreen) {
      win.querySelectorAll('.control.list > table[data-control]').forEach(function (t) {
        if (listScroll.has(t.dataset.control)) t.parentNode.scrollTop = listScroll.get(t.dataset.control);
      });
    }
    if (keepRow) {
      var row = win.querySelector('table[data-control="' + cssName(keepRow.table) + '"] tr[data-line="' +
        cssName(keepRow.line) + '"]');
      if (row) {
        focusQuietly(row);
        return;
      }
    }
    if (keep) {
      var el = win.querySelector('[data-control="' + cssName(keep.name) + '"]');
      if (isText(el) && !el.disabled) {
        // What the user is typing stays unless the program itself changed the field.
        if (el.defaultValue === keep.server && el.value !== keep.value) {
          el.value = keep.value;
          el._sent = keep.sent;
          if (keep.dirty) dirty.add(el);
        }
        focusQuietly(el);
        try { el.setSelectionRange(keep.start, keep.end); } catch (e) { /* not a text field */ }
        el.scrollTop = keep.scroll;
        return;
      }
    }
    if (shown.modal) return;
    var focus = form.dataset.focus;
    if (focus && (!document.activeElement || document.activeElement === document.body)) {
      var target = form.querySelector('[data-control="' + cssName(focus) + '"]');
      if (isText(target) && !target.disabled) {
        focusQuietly(target);
        var end = target.value.length;
        try { target.setSelectionRange(end, end); } catch (e) { /* not a text field */ }
      }
    }
  }

  function showModal(layer, html) {
    layer.innerHTML = html;
    layer.classList.toggle('active', html !== '');
    document.body.classList.toggle('has-modal', html !== '');
    if (!html) return;
    var first = layer.querySelector('[data-answer]') || layer.querySelector('.default') ||
      layer.querySelector('button, input');
    if (first) focusQuietly(first);
    if (first && first.hasAttribute('data-answer') && first.select) first.select();
  }

  function apply(view) {
    var win = byId('screen-window');
    var layer = byId('modal-layer');
    var wait = byId('waiting');
    var screen = view.screen || '';
    var modal = view.modal || '';
    var waiting = view.waiting || '';
    var modalChanged = modal !== shown.modal;
    shown.modal = modal;
    if (win && screen !== shown.screen) {
      var before = shown.screen;
      shown.screen = screen;
      swapScreen(win, screen, before);
    }
    if (layer && modalChanged) showModal(layer, modal);
    if (wait && waiting !== shown.waiting) {
      shown.waiting = waiting;
      wait.textContent = waiting;
      wait.classList.toggle('active', waiting !== '');
    }
    document.body.classList.toggle('has-screen', screen !== '');
    document.body.classList.toggle('busy', waiting !== '');
    // A view drawn before the host took the last press must not free a second one.
    if (pending === 0) unlock();
    else unlockWhenAnswered = true;
  }

  function poll() {
    if (stopped) return;
    request('/api/view?after=' + version).then(function (r) {
      if (r.status === 403) { expired(); return null; }
      if (!r.ok) return sleep(1000).then(function () { return null; });
      return r.json();
    }).then(function (view) {
      if (view && typeof view.version === 'number' && view.version !== version) {
        // The version is taken only once the view is on the page: a view that failed to
        // apply is asked for again instead of leaving a stale box on screen.
        apply(view);
        version = view.version;
      }
    }).catch(function (error) {
      if (window.console) console.error(error);
      return sleep(1000);
    }).then(poll);
  }

  // ---- the user's actions ----

  function onClick(event) {
    var t = event.target;
    if (!(t instanceof Element)) return;
    var layer = byId('modal-layer');
    var win = byId('screen-window');
    if (layer && layer.contains(t)) return modalClick(event, t);
    if (!win || !win.contains(t)) return;
    var b = t.closest('button');
    if (b) {
      if (b.disabled) return;
      if (b.hasAttribute('data-close')) {
        if (screenLocked) return;
        lockScreen();
        action('close');
        return;
      }
      if (b.dataset.tab) {
        var group = b.closest('.tabs');
        if (group && group.dataset.navigation === 'user') {
          tabChoices.set(group.dataset.control || '', { server: currentServerTab(group), user: b.dataset.tab });
          showTab(group, b.dataset.tab);
        }
        return;
      }
      if (b.dataset.branch) press(b.dataset.branch);
      return;
    }
    var row = t.closest('tr[data-line]');
    if (row) selectLine(row, false);
  }

  // The page the host showed last in a group, kept while the user switches.
  function currentServerTab(group) {
    var choice = tabChoices.get(group.dataset.control || '');
    return choice ? choice.server : serverTab(group);
  }

  function selectLine(row, open) {
    var table = row.closest('table[data-control]');
    if (!table || table.hasAttribute('data-disabled') || screenLocked) return;
    var variable = table.dataset.lineVariable;
    var already = row.classList.contains('current');
    table.querySelectorAll('tr.current').forEach(function (r) { r.classList.remove('current'); });
    row.classList.add('current');
    flushTyped();
    if (variable && (open || !already)) action('set', variable, row.dataset.line);
    if (open && table.dataset.openBranch) press(table.dataset.openBranch);
  }

  function modalClick(event, t) {
    var modal = t.closest('.modal');
    var b = t.closest('button');
    if (!modal || !b || b.type === 'submit' || b.disabled) return;
    if (modalLocked) return;
    if (b.hasAttribute('data-cancel')) return answer({ cancel: true });
    if (b.dataset.pick !== undefined) return answer({ value: b.dataset.pick });
    if (b.hasAttribute('data-choice')) {
      var input = modal.querySelector('[data-answer]');
      return answer({ value: input ? input.value : b.dataset.choice || '' });
    }
  }

  function answer(body) {
    modalLocked = true;
    var layer = byId('modal-layer');
    // The box goes at once; should the host not take the answer, it comes back.
    if (layer) layer.classList.add('pending', 'answered');
    clearTimeout(lockTimer);
    lockTimer = setTimeout(unlock, 4000);
    postJson('/api/answer', body);
  }

  function upload(form) {
    if (modalLocked) return;
    var file = form.querySelector('input[type=file]');
    if (!file || !file.files || file.files.length === 0) {
      var hint = form.querySelector('.missing');
      if (!hint) {
        hint = document.createElement('p');
        hint.className = 'missing';
        hint.textContent = 'Choisissez d\'abord un fichier.';
        form.insertBefore(hint, form.firstChild);
      }
      return;
    }
    modalLocked = true;
    form.classList.add('pending');
    send('/api/upload', { method: 'POST', body: new FormData(form) }).then(function (r) {
      if (!r || !r.ok) {
        modalLocked = false;
        form.classList.remove('pending');
        return;
      }
      var layer = byId('modal-layer');
      if (layer) layer.classList.add('answered');
      clearTimeout(lockTimer);
      lockTimer = setTimeout(unlock, 4000);
    });
  }

  document.addEventListener('click', onClick);

  document.addEventListener('dblclick', function (event) {
    var t = event.target;
    var win = byId('screen-window');
    if (!(t instanceof Element) || !win || !win.contains(t)) return;
    var row = t.closest('tr[data-line]');
    if (row) selectLine(row, true);
  });

  document.addEventListener('input', function (event) {
    var t = event.target;
    var win = byId('screen-window');
    if (isText(t) && win && win.contains(t)) dirty.add(t);
  });

  document.addEventListener('change', function (event) {
    var t = event.target;
    var win = byId('screen-window');
    if (isBound(t) && win && win.contains(t)) sendSet(t);
  });

  document.addEventListener('focusin', function (event) {
    var t = event.target;
    var win = byId('screen-window');
    if (quietFocus || !isText(t) || !win || !win.contains(t)) return;
    if (t.dataset.control === lastFocus) return;
    lastFocus = t.dataset.control;
    action('focus', t.dataset.control);
  });

  document.addEventListener('submit', function (event) {
    var form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    if (form.hasAttribute('data-upload')) {
      event.preventDefault();
      upload(form);
    } else if (form.classList.contains('screen')) {
      // Enter in a field: the value is told, nothing is pressed.
      event.preventDefault();
      if (isBound(document.activeElement)) sendSet(document.activeElement);
    } else if ((form.getAttribute('method') || '').toLowerCase() === 'post') {
      // A form of the page itself: posted with the key, the page it leads to opened next.
      event.preventDefault();
      postPage(form, event.submitter);
    }
  });

  // ---- the page itself, fetched with the key ----

  // Posted with the key; the page the action leads to is then opened as any other page.
  function postPage(form, submitter) {
    var data;
    try { data = new FormData(form, submitter || undefined); } catch (e) { data = new FormData(form); }
    var body = form.enctype === 'multipart/form-data' ? data : new URLSearchParams(data);
    form.classList.add('pending');
    request(form.action, { method: 'POST', body: body }).then(function (r) {
      if (r.status === 403) { expired(); return; }
      if (isHtml(r)) { location.assign(r.url); return; }
      form.classList.remove('pending');
      return r.text().then(function (t) { notice(t && t.length < 400 ? t : FAILED, true); });
    }).catch(function () {
      form.classList.remove('pending');
      notice(FAILED, true);
    });
  }

  function isHtml(r) { return (r.headers.get('Content-Type') || '').indexOf('text/html') === 0; }

  // Fills the empty shell the server gave without the key with the page itself.
  function loadPage() {
    return request(location.href).then(function (r) {
      if (r.status === 403) { expired(); return false; }
      if (!isHtml(r)) return r.text().then(function (t) { notice(t && t.length < 400 ? t : FAILED, true); return true; });
      return r.text().then(function (html) {
        var doc = new DOMParser().parseFromString(html, 'text/html');
        doc.querySelectorAll('script').forEach(function (el) { el.remove(); });
        document.title = doc.title;
        document.body.replaceWith(document.adoptNode(doc.body));
        // "/" ends on the home page: the address bar says which.
        if (r.url !== location.href) history.replaceState(null, '', r.url);
        return true;
      });
    }).catch(function () {
      notice(FAILED, true);
      return false;
    });
  }

  // On a list line: Enter opens it, Space selects it, the arrows move to the next or last one.
  function lineKey(event, row) {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      selectLine(row, event.key === 'Enter');
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      var next = event.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
      if (next && next.hasAttribute('data-line')) {
        next.focus();
        selectLine(next, false);
      }
    }
  }

  document.addEventListener('keydown', function (event) {
    var layer = byId('modal-layer');
    var modal = layer ? layer.querySelector('.modal') : null;
    if (!modal) {
      var row = event.target instanceof Element ? event.target.closest('#screen-window tr[data-line]') : null;
      if (row) lineKey(event, row);
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      if (modalLocked) return;
      // Escape cancels; a box that cannot be cancelled takes its default answer.
      var cancel = modal.querySelector('[data-cancel]');
      var target = cancel || modal.querySelector('.default[data-choice]') || modal.querySelector('[data-choice]');
      if (target) target.click();
    } else if (event.key === 'Enter' && event.target instanceof Element && event.target.hasAttribute('data-answer')) {
      event.preventDefault();
      var ok = modal.querySelector('[data-choice]');
      if (ok) ok.click();
    }
  });

  // The page opened with the code: the key is kept, and the home page opened
  // in place of this one, so that no address of the history holds the code.
  var given = document.querySelector('meta[name="' + KEY_NAME + '"]');
  if (given) {
    try { localStorage.setItem(KEY_NAME, given.content); } catch (e) { /* storage refused */ }
    location.replace(given.dataset.home || '/');
    return;
  }
  if (!sessionKey()) {
    expired();
    return;
  }
  if (document.body.hasAttribute('data-shell')) {
    loadPage().then(function (loaded) { if (loaded) poll(); });
  } else {
    poll();
  }
})();
