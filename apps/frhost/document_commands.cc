// The commands that make fiscal documents: each begins its document, gives
// it its items and finishes it. A document the register refuses after it
// began is cancelled, so that the register is not left with a document in
// progress that the next command would stumble on.
#include "apps/frhost/commands.h"
#include "apps/frhost/describe.h"
#include "apps/frhost/item_option.h"
#include "base/result_codes.h"
#include "client/value_text.h"

namespace {

// Cancels the document that `name` began; says so when it was cancelled.
void cancelAfterRefusal(Session& session, const std::string& name) {
  // This goes through exchange and judges the status here, so a cancel that gets no answer or is
  // itself refused ends quietly and the refusal that led to it stays the message that counts.
  hostframe::Answer answer;
  if (!session.exchange(name + " cancel", cancelDocumentRequest(), &answer) || answer.status != result::kOk) return;
  // In JSON mode the cancel is an accepted entry of its own without fields, named for example
  // "receipt cancel"; otherwise it is a plain note, "the receipt was cancelled".
  if (session.output().json()) {
    session.output().accepted(name + " cancel", {});
  } else {
    session.output().note("the " + name + " was cancelled");
  }
}

// Begin, items, finish. True with the finish's answer when all were
// accepted.
bool makeDocument(Session& session, const std::string& name, const Request& begin, const std::vector<Request>& items,
                  const Request& finish, hostframe::Answer* answer) {
  // A refused begin returns without a cancel: this run began nothing, so a cancel could only reach
  // a document that someone else had left in progress.
  if (!session.call(name + " begin", begin, answer)) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    // Items are numbered from 1 in the names, so a refusal of items[0] is reported as "receipt
    // item 1".
    if (!session.call(name + " item " + std::to_string(i + 1), items[i], answer)) {
      // Only a refusal leads to a cancel. After any other failure, such as no answer, the function
      // just returns and sends nothing more.
      if (session.exit() == exitcode::kRefused) cancelAfterRefusal(session, name);
      return false;
    }
  }
  // Each step writes into the same answer, so the finish has to stay the last call: the caller
  // decodes what it leaves there.
  if (!session.call(name + " finish", finish, answer)) {
    if (session.exit() == exitcode::kRefused) cancelAfterRefusal(session, name);
    return false;
  }
  return true;
}

// Shows what a finished document answered. decode and describe must agree on Record, which the
// template enforces. By now the register has accepted the finish, so data that does not decode is
// reported as malformed under "NAME finish" and nothing is cancelled.
template <typename Record>
void showClose(Session& session, const std::string& name, const hostframe::Answer& answer,
               bool (*decode)(const Bytes&, Record*), Fields (*describe)(const Record&)) {
  Record record;
  if (!decode(answer.data, &record)) return session.malformed(name + " finish", answer);
  session.output().accepted(name, describe(record));
}

// A simple document: credentials, begin, finish, its close answer.
template <typename Record>
void plainDocument(Session& session, const std::string& name, uint8_t beginCommand, const Request& finish,
                   bool (*decode)(const Bytes&, Record*), Fields (*describe)(const Record&)) {
  // Credentials and the begin request are settled before anything is sent, so a bad value here
  // never leaves a document begun.
  Credentials who;
  if (!session.credentials(&who)) return;
  const Built begin = beginDocumentRequest(beginCommand, who);
  if (!begin.ok()) return session.badInput(begin.error);
  hostframe::Answer answer;
  // With the empty item list makeDocument goes from begin straight to finish.
  if (makeDocument(session, name, begin.request, {}, finish, &answer)) showClose(session, name, answer, decode, describe);
}

// The requests of a registration from the command line's options.
bool registrationFrom(Session& session, const RegistrationArgs& args, RegistrationRequests* out) {
  // The texts are copied as they were given; only the tax rates are parsed here. The other fields
  // are left for registrationRequests to judge, whose error is passed on as bad input.
  Registration r;
  r.inn = args.inn;
  r.registrationNumber = args.registrationNumber;
  r.user = args.user;
  r.place = args.place;
  r.address = args.address;
  // The rates keep the order of the options, and the first one that does not parse ends the
  // command.
  for (const std::string& text : args.taxes) {
    TaxRateEntry rate;
    std::string error;
    if (!parseTaxRate(text, &rate, &error)) {
      session.badInput(error);
      return false;
    }
    r.taxRates.push_back(rate);
  }
  *out = registrationRequests(r);
  // By this point *out has been assigned even if it failed, so callers have to go by the return
  // value and not by what *out holds.
  if (!out->ok()) {
    session.badInput(out->error);
    return false;
  }
  return true;
}

}  // namespace

void runSetSerialNumber(Session& session, const std::string& digits) {
  Credentials who;
  if (!session.credentials(&who)) return;
  // A single request rather than a document, so there is nothing to cancel when it is refused. The
  // digits shown on success are the ones passed in, not a value read back from the register.
  const Built request = setSerialNumberRequest(who, digits);
  if (!request.ok()) return session.badInput(request.error);
  hostframe::Answer answer;
  if (session.call("serial set", request.request, &answer)) {
    session.output().accepted("serial set", {textField("factory number", digits)});
  }
}

void runFiscalize(Session& session, const RegistrationArgs& args) {
  RegistrationRequests requests;
  Credentials who;
  // The options are checked first, so a mistyped --tax is reported before the credentials are
  // looked at.
  if (!registrationFrom(session, args, &requests) || !session.credentials(&who)) return;
  const Built begin = beginDocumentRequest(command::kBeginFiscalization, who);
  hostframe::Answer answer;
  if (makeDocument(session, "fiscalization", begin.request, requests.items, requests.finish, &answer)) {
    showClose(session, "fiscalization", answer, decodeDocumentClose, documentCloseFields);
  }
}

void runPreview(Session& session, const RegistrationArgs& args) {
  RegistrationRequests requests;
  Credentials who;
  if (!registrationFrom(session, args, &requests) || !session.credentials(&who)) return;
  // The same begin and items as runFiscalize; only the last request differs, with requests.preview
  // in the place of requests.finish.
  const Built begin = beginDocumentRequest(command::kBeginFiscalization, who);
  hostframe::Answer answer;
  // The preview prints the report as it would be and stores nothing; the
  // fiscalization it was made from is cancelled whatever the preview said.
  if (makeDocument(session, "preview", begin.request, requests.items, requests.preview, &answer)) {
    session.output().accepted("preview", {});
    // This cancel serves the accepted preview. A refused one was already cancelled inside
    // makeDocument, which then returned false.
    session.call("preview cancel", cancelDocumentRequest(), &answer);
  }
}

// Opening and closing a shift share one decoder and one set of fields and differ only in their
// commands. The begin and finish commands passed on must belong to the same kind of document.
void runShiftOpen(Session& session) {
  plainDocument(session, "shift open", command::kBeginShiftOpen, finishDocumentRequest(command::kFinishShiftOpen),
                decodeShiftDocumentClose, shiftDocumentCloseFields);
}

void runShiftClose(Session& session) {
  plainDocument(session, "shift close", command::kBeginShiftClose, finishDocumentRequest(command::kFinishShiftClose),
                decodeShiftDocumentClose, shiftDocumentCloseFields);
}

// Items, payments and the finish request are all built before the credentials are fetched or
// anything is sent. A mistake in the last --item or in --cash therefore ends the command without a
// half-made receipt in the register.
void runReceipt(Session& session, const ReceiptArgs& args) {
  if (args.items.empty()) return session.badInput("a receipt needs at least one --item");
  std::vector<Request> items;
  for (const std::string& text : args.items) {
    Position position;
    std::string error;
    if (!parsePosition(text, &position, &error)) return session.badInput(error);
    // The text was checked by parsePosition, the ranges are checked here: section=200 parses,
    // since any number up to 255 does, and it is positionRequest that accepts or rejects it. The
    // builder's error gets the option's text put in front, which the parser's own errors already
    // carry.
    const Built item = positionRequest(position);
    if (!item.ok()) return session.badInput("--item \"" + text + "\": " + item.error);
    items.push_back(item.request);
  }
  // A payment that is not given keeps its default Decimal, and both are handed to
  // finishReceiptRequest, whose error is reported like any other bad input.
  Decimal cash, card;
  std::string error;
  if (!args.cash.empty() && !parseMoney(args.cash, &cash, &error)) return session.badInput("--cash " + error);
  if (!args.card.empty() && !parseMoney(args.card, &card, &error)) return session.badInput("--card " + error);
  const Built finish = finishReceiptRequest(cash, card);
  if (!finish.ok()) return session.badInput(finish.error);
  Credentials who;
  if (!session.credentials(&who)) return;
  const Built begin = beginReceiptRequest(who, args.type);
  hostframe::Answer answer;
  if (makeDocument(session, "receipt", begin.request, items, finish.request, &answer)) {
    showClose(session, "receipt", answer, decodeReceiptClose, receiptCloseFields);
  }
}

void runCash(Session& session, bool deposit, const std::string& amountText) {
  Decimal amount;
  std::string error;
  if (!parseMoney(amountText, &amount, &error)) return session.badInput(error);
  // The deposit flag is consulted separately for the finish, the begin and the name, and the three
  // must agree: a deposit pairs kBeginCashIn with kFinishCashIn under "cash in". Building the
  // finish first also rejects a bad amount before plainDocument asks for credentials.
  const Built finish =
      finishCashRequest(deposit ? command::kFinishCashIn : command::kFinishCashOut, amount);
  if (!finish.ok()) return session.badInput(finish.error);
  plainDocument(session, deposit ? "cash in" : "cash out", deposit ? command::kBeginCashIn : command::kBeginCashOut,
                finish.request, decodeCashDocumentClose, cashDocumentCloseFields);
}

// Needs no credentials and no document begun by this run, so it can clear one that an earlier
// command left in progress.
void runCancel(Session& session) {
  hostframe::Answer answer;
  if (session.call("cancel", cancelDocumentRequest(), &answer)) session.output().accepted("cancel", {});
}
