/*
 * Holds the browser side of the service as text compiled into the program, with the checks that go
 * with serving it. servicePage joins the HTML pieces, and the page then loads /page.js, whose text
 * serviceScript returns. That script lists the registers, builds a panel for each, asks for status
 * every 3 seconds and for the paper every 2, and sends a POST when a button is pressed.
 * readPaperFile reads a file's contents only when its tag differs from the one the caller passes
 * in. The C++ functions share no mutable state.
 */
#include "apps/frserve/page.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

// The ids here are a contract with the script, which looks up token-form, token, registers and
// registers-note and uses them without testing for null, so a rename must be made in both. defer
// runs the script after the document is parsed; without it, a script in the head would run before
// those elements exist. The token form starts hidden and is shown when a reply is 401. The main
// element stays open for the pieces that follow.
const char kHead[] = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>frserve</title>
<style>
body{margin:0;font:15px/1.4 "DejaVu Sans",sans-serif;background:#f4f4f4;color:#111}
header{padding:8px 16px;background:#234;color:#fff}
h1{font-size:20px;margin:0}
h2{font-size:16px;margin:0 0 8px 0}
h3{font-size:15px;margin:8px 0 4px 0}
main{display:flex;flex-wrap:wrap;gap:16px;padding:16px;align-items:flex-start}
section{background:#fff;padding:12px;border:1px solid #ccc}
#registers{display:flex;flex-direction:column;gap:16px;flex:1 1 420px;min-width:320px}
.status th{text-align:left;font-weight:normal;color:#555;padding-right:16px}
.status .part th{font-weight:bold;color:#111;padding-top:6px}
.actions button{font-size:15px;margin:0 8px 8px 0;padding:6px 12px}
.actions input{font-size:15px;margin:0 8px 8px 0;padding:5px;width:16em}
.answers{list-style:none;margin:0;padding:0;max-height:360px;overflow:auto}
.answers li{border-top:1px solid #ddd;padding:6px 0}
.answers .head{font-weight:bold}
.answers li.failed .head,.answers .refusal{color:#a00}
.answers pre{margin:4px 0 0 0;font-size:13px;white-space:pre-wrap;word-break:break-all}
.line-down{color:#a00}
#token-form{margin:16px 16px 0 16px;padding:12px;background:#fff3c4;border:1px solid #d8b84c}
#paper{width:600px;height:720px;border:1px solid #999;background:#d0d0d0}
.note{color:#555;margin:0 0 8px 0}
</style>
<script src="/page.js" defer></script>
</head><body>
<header><h1>frserve: the registers</h1></header>
<form id="token-form" hidden>
<label>This frserve needs its token: <input id="token" type="password" autocomplete="off"></label>
<button type="submit">Use it</button>
<span class="note">kept in this tab only</span>
</form>
<main>
<div id="registers"><p id="registers-note" class="note">asking…</p></div>
)html";

// Optional: the script looks for the paper frame first and, when it is absent, sets no paper timer
// and sends no request for it. When it is present, the fetched text goes into srcdoc only if it
// differs from the last one, so an unchanged paper does not reload the frame. Each load scrolls to
// the bottom. The note returns to its first wording on a 404.
const char kPaperPanel[] = R"html(<section id="paper-panel"><h2>Paper</h2>
<p id="paper-note" class="note">Nothing printed yet.</p>
<iframe id="paper" title="the paper as it prints" sandbox="allow-same-origin"></iframe>
</section>
)html";

// Closes the main, body and html elements that kHead opened, so it must come last with or without
// the paper panel.
const char kFoot[] = R"html(</main>
</body></html>
)html";

// Every text from the register reaches the page through textContent. The
// paper is the one piece of markup: the emulated printer's own page, whose
// text it escaped, shown in a frame whose sandbox runs no script (it keeps
// its origin only so that the page can scroll it to the latest line).
const char kScript[] = R"js("use strict";
(() => {
  const kTokenKey = "frserve-token";
  const kStatusEveryMs = 3000;
  const kPaperEveryMs = 2000;
  const kAnswersKept = 20;

  function freshId() {
    const bytes = new Uint8Array(8);
    crypto.getRandomValues(bytes);
    return "page-" + Date.now().toString(36) + "-" +
        Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  }

  // The buttons of every register's panel, in their order; a body is made
  // from the panel it is pressed on.
  const actions = {
    "x-report": {label: "X-report", path: "/reports/x", body: (panel) => ({})},
    "shift-open": {label: "Open shift", path: "/shift/open", body: (panel) => ({id: freshId()})},
    "shift-close": {label: "Close shift", path: "/shift/close", body: (panel) => ({id: freshId()})},
    "test-receipt": {
      label: "Test receipt (a sale of 1.00 in cash)",
      path: "/receipts",
      body: (panel) => ({id: freshId(), type: "sale", items: [{name: "Тестовый товар", price: "1.00"}],
                         payments: {cash: "1.00"}}),
    },
    "cancel": {label: "Cancel the document in progress", path: "/document/cancel", body: (panel) => ({})},
    "print-text": {label: "Print the text", path: "/print", body: (panel) => ({text: panel.text.value})},
  };

  // Name -> {name, section, table, note, answers, text, statusPending}.
  const panels = new Map();
  let listed = false;
  let listPending = false;
  let busy = false;
  let paperPending = false;
  let paperText = null;
  let pendingPress = null;  // {action, register (null: the first), text}

  function element(tag, text, attributes) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    for (const [name, value] of Object.entries(attributes || {})) e.setAttribute(name, value);
    return e;
  }

  function clock() {
    return new Date().toTimeString().slice(0, 8);
  }

  function authorization() {
    const token = sessionStorage.getItem(kTokenKey);
    return token ? {"Authorization": "Bearer " + token} : {};
  }

  function needToken() {
    sessionStorage.removeItem(kTokenKey);
    document.getElementById("token-form").hidden = false;
    document.getElementById("token").focus();
  }

  // One request to frserve: its HTTP status (0 when none came) and its
  // JSON body.
  async function call(method, path, body) {
    const init = {method: method, headers: authorization(), cache: "no-store"};
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    try {
      const response = await fetch(path, init);
      const text = await response.text();
      let parsed;
      try {
        parsed = JSON.parse(text);
      } catch (e) {
        parsed = {error: text};
      }
      if (response.status === 401) needToken();
      return {status: response.status, body: parsed};
    } catch (e) {
      return {status: 0, body: {error: "no answer from frserve: " + e.message}};
    }
  }

  function registerPath(panel, path) {
    return "/api/registers/" + encodeURIComponent(panel.name) + path;
  }

  function valueText(value) {
    if (value === null || value === undefined) return "—";
    if (typeof value === "boolean") return value ? "yes" : "no";
    if (Array.isArray(value)) return value.map(valueText).join(", ");
    if (typeof value === "object") return JSON.stringify(value);
    return String(value);
  }

  function failureText(reply) {
    const b = reply.body || {};
    if (reply.status === 409) return "refused: " + b.code + " " + b.name + ": " + b.message;
    if (reply.status === 0) return b.error;
    return "HTTP " + reply.status + ": " + (b.error !== undefined ? valueText(b.error) : JSON.stringify(b));
  }

  function showStatus(panel, reply) {
    const rows = [];
    const body = reply.body || {};
    if (typeof body.line_up === "boolean") {
      const row = element("tr", undefined, {"data-field": "line_up"});
      row.append(element("th", "line"), element("td", body.line_up ? "up" : "down"));
      if (!body.line_up) row.lastElementChild.className = "line-down";
      rows.push(row);
    }
    if (reply.status === 200) {
      panel.note.textContent = "as of " + clock();
      for (const [part, title] of [["short", "short status"], ["full", "full status"]]) {
        const head = element("tr", undefined, {class: "part"});
        head.append(element("th", title, {colspan: "2"}));
        rows.push(head);
        for (const [name, value] of Object.entries(body[part] || {})) {
          const row = element("tr", undefined, {"data-field": part + "." + name});
          row.append(element("th", name.replace(/_/g, " ")), element("td", valueText(value)));
          rows.push(row);
        }
      }
    } else {
      panel.note.textContent =
          (reply.status === 401 ? "frserve needs its token" : failureText(reply)) + " (" + clock() + ")";
    }
    panel.table.replaceChildren(...rows);
  }

  function showAnswer(panel, name, sent, reply) {
    const item = element("li", undefined, {"data-action": name, "data-status": String(reply.status),
                                           class: reply.status === 200 ? "ok" : "failed"});
    let head = clock() + " " + actions[name].label;
    if (sent.id !== undefined) head += " (id " + sent.id + ")";
    head += ": " + (reply.status === 0 ? "no answer" : "HTTP " + reply.status);
    item.append(element("div", head, {class: "head"}));
    if (reply.status === 409) item.append(element("div", failureText(reply), {class: "refusal"}));
    item.append(element("pre", JSON.stringify(reply.body, null, 2)));
    panel.answers.prepend(item);
    while (panel.answers.children.length > kAnswersKept) panel.answers.lastElementChild.remove();
  }

  async function refreshPaper() {
    const frame = document.getElementById("paper");
    if (!frame || paperPending) return;
    paperPending = true;
    const note = document.getElementById("paper-note");
    try {
      const response = await fetch("/paper", {headers: authorization(), cache: "no-cache"});
      if (response.status === 401) {
        needToken();
      } else if (!response.ok) {
        note.textContent = response.status === 404 ? "Nothing printed yet." : "HTTP " + response.status;
        note.hidden = false;
      } else {
        const text = await response.text();
        note.hidden = true;
        if (text !== paperText) {
          paperText = text;
          frame.srcdoc = text;
        }
      }
    } catch (e) {
      note.textContent = "no answer from frserve: " + e.message;
      note.hidden = false;
    } finally {
      paperPending = false;
    }
  }

  // One press at a time on the whole page: every panel's buttons wait.
  async function press(panel, name) {
    if (busy) return;
    busy = true;
    const buttons = document.querySelectorAll(".actions button");
    buttons.forEach((b) => { b.disabled = true; });
    const sent = actions[name].body(panel);
    const reply = await call("POST", registerPath(panel, actions[name].path), sent);
    showAnswer(panel, name, sent, reply);
    buttons.forEach((b) => { b.disabled = false; });
    busy = false;
    await refreshPanel(panel);
    await refreshPaper();
  }

  function makePanel(name) {
    const section = element("section", undefined, {class: "register", "data-register": name});
    section.append(element("h2", "Register " + name));
    const buttons = element("div", undefined, {class: "actions"});
    const panel = {name: name, section: section, statusPending: false};
    for (const [action, about] of Object.entries(actions)) {
      if (action === "print-text") {
        panel.text = element("input", undefined, {class: "print-text", type: "text", "aria-label": "the text to print"});
        buttons.append(panel.text);
      }
      const button = element("button", about.label, {type: "button", "data-action": action});
      button.addEventListener("click", () => press(panel, action));
      buttons.append(button);
    }
    panel.answers = element("ol", undefined, {class: "answers"});
    panel.note = element("p", "asking…", {class: "note status-note"});
    panel.table = element("table", undefined, {class: "status"});
    section.append(buttons, element("h3", "Latest answers"), panel.answers, element("h3", "Status"), panel.note,
                   panel.table);
    return panel;
  }

  async function refreshPanel(panel) {
    if (panel.statusPending) return;
    panel.statusPending = true;
    const reply = await call("GET", registerPath(panel, "/status"));
    showStatus(panel, reply);
    panel.statusPending = false;
    // A press asked for in the address waits for frserve to take requests
    // from this page (with its token, when it needs one).
    if (pendingPress !== null && pendingPress.register === panel.name && reply.status !== 401) {
      const asked = pendingPress;
      pendingPress = null;
      if (asked.text !== null) panel.text.value = asked.text;
      await press(panel, asked.action);
      document.body.dataset.pressed = "done";
    }
  }

  // The registers are listed once (the service's are fixed while it runs),
  // then each panel asks its own register, so that a slow one holds up no
  // other.
  async function refresh() {
    if (!listed) {
      if (listPending) return;
      listPending = true;
      const reply = await call("GET", "/api/registers");
      listPending = false;
      const note = document.getElementById("registers-note");
      if (reply.status !== 200 || !Array.isArray(reply.body.registers)) {
        note.textContent = (reply.status === 401 ? "frserve needs its token" : failureText(reply)) + " (" + clock() + ")";
        return;
      }
      listed = true;
      note.hidden = true;
      for (const r of reply.body.registers) {
        const panel = makePanel(String(r.name));
        panels.set(panel.name, panel);
        document.getElementById("registers").append(panel.section);
      }
      if (pendingPress !== null) {
        if (pendingPress.register === null && panels.size > 0) pendingPress.register = panels.keys().next().value;
        if (!panels.has(pendingPress.register)) {
          note.textContent = "no register \"" + pendingPress.register + "\" to press on";
          note.hidden = false;
          pendingPress = null;
          document.body.dataset.pressed = "unknown";
        }
      }
    }
    await Promise.all(Array.from(panels.values(), refreshPanel));
  }

  function takeHooks() {
    const hash = new URLSearchParams(location.hash.slice(1));
    if (hash.has("token")) sessionStorage.setItem(kTokenKey, hash.get("token"));
    const query = new URLSearchParams(location.search);
    const name = query.get("press");
    if (name !== null) {
      if (Object.prototype.hasOwnProperty.call(actions, name)) {
        pendingPress = {action: name, register: query.get("register"), text: query.get("text")};
      } else {
        document.getElementById("registers-note").textContent = "no button \"" + name + "\" to press";
        document.body.dataset.pressed = "unknown";
      }
    }
    if (hash.has("token") || name !== null) history.replaceState(null, "", location.pathname);
  }

  function start() {
    takeHooks();
    document.getElementById("token-form").addEventListener("submit", (event) => {
      event.preventDefault();
      const input = document.getElementById("token");
      if (input.value === "") return;
      sessionStorage.setItem(kTokenKey, input.value);
      input.value = "";
      document.getElementById("token-form").hidden = true;
      refresh();
      refreshPaper();
    });
    const frame = document.getElementById("paper");
    if (frame) {
      frame.addEventListener("load", () => {
        const view = frame.contentWindow;
        if (view && view.document.body) view.scrollTo(0, view.document.body.scrollHeight);
      });
      refreshPaper();
      setInterval(refreshPaper, kPaperEveryMs);
    }
    refresh();
    setInterval(refresh, kStatusEveryMs);
  }

  start();
})();
)js";

}  // namespace

// The order of the pieces matters, as each relies on the tags left open before it. The first is
// made a std::string because + does not join two character arrays, and the parentheses keep the
// choice apart from the +, which binds tighter than ?:.
std::string servicePage(bool withPaper) {
  return std::string(kHead) + (withPaper ? kPaperPanel : "") + kFoot;
}

// In the script, takeHooks runs before any request, so a token given in the address is stored in
// time for the first call. A press named in the address waits until its register's status reply is
// something other than 401. It is cleared before press runs, because press refreshes the same
// panel and would otherwise find it again. Overlapping polls are dropped, not queued: if a status
// reply takes 7 seconds, the ticks at 3 and 6 pass that panel by and the one at 9 asks again.
const std::string& serviceScript() {
  // Built on the first call, which C++ makes thread-safe, and kept until the program exits, so
  // callers may hold the reference and no call copies the text again.
  static const std::string script = kScript;
  return script;
}

// default-src 'none' shuts whatever is not named, so each thing the page uses needs its own entry:
// script-src for /page.js, connect-src for the script's fetches, style-src for the style element
// in kHead. An inline script added to the page would not run. base-uri, form-action and
// frame-ancestors do not fall back to default-src and so are stated. form-action 'none' does not
// hinder the token form, since its submit handler cancels the submission and stores the token
// itself.
const char* servicePagePolicy() {
  // The paper's frame inherits the policy: its own inline style is allowed,
  // nothing else of it is.
  return "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
         "frame-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// The accepted values are those of the Sec-Fetch-Site request header. "none" is what a browser
// sends when the user starts the request, as with a typed address, and "same-origin" is what the
// page's own fetches carry. An empty string is accepted too, which lets in clients that send no
// such header. The remaining values are turned down, including "same-site", which another port on
// the same host would give. The comparison is exact, so case matters.
bool pressMayComeFrom(const std::string& fetchSite) {
  return fetchSite.empty() || fetchSite == "none" || fetchSite == "same-origin";
}

// Both pointers must be valid. *text is written only for kRead, so callers should use it only
// then. *tag is written once the file is found to be a regular one, so it is set for kUnchanged
// and kRead, and also when the file then fails to open.
PaperRead readPaperFile(const std::string& path, const std::string& ifNoneMatch, std::string* text,
                        std::string* tag) {
  struct stat about {};
  // stat follows symbolic links, so a link to a regular file passes. Directories, devices and
  // pipes count as missing; opening a pipe could block until something writes to it. The tag then
  // comes from size and modification time: 1200 bytes changed at 1000 s and 5000 ns give
  // "1200-1000.5000", quotes included. The last part is a plain nanosecond count, not a decimal
  // fraction.
  if (::stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return PaperRead::kMissing;
  *tag = "\"" + std::to_string(about.st_size) + "-" + std::to_string(about.st_mtim.tv_sec) + "." +
         std::to_string(about.st_mtim.tv_nsec) + "\"";
  // Compared before the file is opened, so a poll of an unchanged paper costs one stat and no
  // read. The whole string must match: a list of tags or a weak one with W/ in front leads to a
  // full read. An empty string never matches, as the tag has at least its quotes.
  if (ifNoneMatch == *tag) return PaperRead::kUnchanged;
  // Read after the tag is taken, and that order matters. If the file grows in between, the newer
  // text goes out under the older tag, and the next request sees a different tag and reads again.
  // The other way round, old text could carry the new tag and stay on show. Binary mode keeps the
  // bytes as they are.
  std::ifstream in(path, std::ios::binary);
  // The file can vanish after the stat, or be one this process may not read; both are reported as
  // missing.
  if (!in) return PaperRead::kMissing;
  std::ostringstream whole;
  // An empty file inserts no characters, which sets the failbit on whole, but str() still gives an
  // empty string and the result is kRead.
  whole << in.rdbuf();
  *text = whole.str();
  return PaperRead::kRead;
}
