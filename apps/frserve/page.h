// frserve's own page for the shop and for POS developers, served at GET /
// with its script at GET /page.js: both are in the binary and fetch nothing
// from elsewhere.
//
// The page has a panel for every register of the service (GET
// /api/registers, listed once): its status and line state (GET
// /api/registers/NAME/status, refreshed every few seconds), buttons for the
// X-report, shift open, shift close, a test receipt (a sale of one item at
// 1.00 in cash), the cancel of the document in progress and the print of
// the text in the panel's field, each calling that register's endpoint
// under /api/registers/NAME/ with fetch() (every document request with a
// fresh "id"), and the latest answers, newest first, as JSON; a refusal
// also as its code, name and message. One press at a time on the whole
// page. Everything is put on the page as text, never as markup. With the
// paper panel (frserve --paper FILE) it also shows the paper as it prints,
// fetched from GET /paper and shown in a sandboxed frame that runs no
// script.
//
// With a token: the page and its script are served without one and hold
// nothing of the register; the page asks for the token, keeps it in the
// tab's sessionStorage and sends it as "Authorization: Bearer TOKEN".
//
// Hooks for tests and kiosks, read once when the page loads:
//   ?press=x-report | shift-open | shift-close | test-receipt | cancel |
//          print-text [&register=NAME] [&text=TEXT]
//     presses that button on the panel of register NAME (the first listed
//     without it) once its first status came, with TEXT in its field; the
//     query is then taken off the address so that a reload presses nothing;
//   #token=TOKEN
//     keeps the token as if it had been typed and takes it off the address.
// A panel is <section class="register" data-register="NAME">; the answer of
// a press in it carries data-action and data-status attributes, its status
// rows data-field ("line_up", "short.NAME", "full.NAME"), and <body> gets
// data-pressed="done" once the answer is shown ("unknown" for a button or
// register that is not there). A page with ?press= that
// another site led to is not served (see pressMayComeFrom()).
#pragma once

#include <string>

// The page's HTML; the paper panel only when `withPaper`.
std::string servicePage(bool withPaper);
// The page's script.
const std::string& serviceScript();
// The Content-Security-Policy the page and its script are served with: the
// script from frserve only, requests to frserve only, no framing by others.
const char* servicePagePolicy();

// Whether the page may be served with its ?press= hook to a browser whose
// Sec-Fetch-Site header is `fetchSite`: only when the address was typed in,
// given on a command line or bookmarked ("none"), came from frserve's own
// page ("same-origin"), or the header is absent (a program, an old browser).
// A link or redirect on another site ("cross-site", "same-site": another
// port of the same host too) must not make a document.
bool pressMayComeFrom(const std::string& fetchSite);

// The paper file as frserve serves it, with an entity tag (quoted, as the
// ETag header carries it) made of its size and time of change. A request
// whose If-None-Match is the file's tag gets kUnchanged and no text.
enum class PaperRead { kMissing, kUnchanged, kRead };
PaperRead readPaperFile(const std::string& path, const std::string& ifNoneMatch, std::string* text,
                        std::string* tag);
