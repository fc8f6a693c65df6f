/*
 * Turns a refused request into a sentence and figures. The entry point picks a builder by command
 * and status; the builder checks the layout of the request's data, decodes the figures in it and,
 * where needed, asks the register one question through the hook. Answers count only with status 0
 * and a layout that decodes, and money only within a fixed range; a figure that fails this is left
 * out. Request data that does not fit the expected layout gives an empty reason.
 */
#include "client/refusal_reasons.h"

#include "base/result_codes.h"
#include "client/answers.h"
#include "client/value_text.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"

namespace {

// The body of an authenticated request begins after the cashier number
// and the password.
constexpr size_t kBody = 5;
// The most a receipt's total or one deposit may be: 1 000 000 000.00.
constexpr int64_t kLimit = 100000000000;

// The most money a request or the register writes, 999999999999999.99:
// figures beyond it are not money (a request crafted by hand), and with it
// sums and differences of figures cannot overflow.
constexpr int64_t kMostMoney = 99999999999999999;

std::string money(int64_t kopecks) { return moneyText(kopecks); }

// Both ends of the range count as money, and *out is written only on success. Two figures at the
// bound add up to about 2 * 10^17, well inside int64_t's 9.2 * 10^18.
bool asMoney(int64_t kopecks, int64_t* out) {
  if (kopecks < -kMostMoney || kopecks > kMostMoney) return false;
  *out = kopecks;
  return true;
}

// Reads eight bytes without a length check, so callers test data.size() first. The same bits are
// taken as signed: eight 0xFF bytes give -1.
int64_t signedAt(const Bytes& data, size_t at) { return static_cast<int64_t>(decodeFixed64(data.data() + at)); }

// One request's answer of status 0 decoded into *out.
template <typename Record>
bool askFor(const AskRegister& ask, const Request& request, bool (*decode)(const Bytes&, Record*), Record* out) {
  hostframe::Answer answer;
  // The order matters: the status and data are looked at only once an answer has come, and decode
  // runs only on status 0.
  return ask(request, &answer) && answer.status == result::kOk && decode(answer.data, out);
}

// The receipt in progress, as the register counts it.
bool receiptInProgress(const AskRegister& ask, DocumentState* out) {
  // On false *out may already hold another kind of document, so it must not be used then.
  return askFor(ask, documentStateRequest(), decodeDocumentState, out) && out->isReceipt;
}

bool drawerCash(const AskRegister& ask, int64_t* out) {
  ShortStatus status;
  // The bound is tested before the cast: a cash of 2^64 - 1 would turn into -1, which asMoney
  // accepts.
  return askFor(ask, shortStatusRequest(), decodeShortStatus, &status) && status.shift.cash <= kMostMoney &&
         asMoney(static_cast<int64_t>(status.shift.cash), out);
}

bool lastDocument(const AskRegister& ask, uint32_t* out) {
  FullStatus status;
  if (!askFor(ask, fullStatusRequest(), decodeFullStatus, &status)) return false;
  *out = status.lastDocument;
  return true;
}

// Types 0 and 3 take money in; any other type, even an unknown one, counts as paying out.
bool moneyOut(uint8_t operationType) { return operationType != 0 && operationType != 3; }

RefusalReason receiptSums(const Bytes& data, int status, const AskRegister& ask) {
  RefusalReason r;
  int64_t cash = 0, card = 0;
  if (data.size() != 16 || !asMoney(signedAt(data, 0), &cash) || !asMoney(signedAt(data, 8), &card)) return r;
  const int64_t paid = cash + card;
  const std::string payments = "the payments " + money(paid) + " (cash " + money(cash) + ", card " + money(card) + ")";
  DocumentState receipt;
  int64_t total = 0;
  // Known needs all of it: an answer, a receipt in progress and a total within range. Below,
  // receipt and total are relied on only when it holds.
  const bool known = receiptInProgress(ask, &receipt) && asMoney(receipt.total, &total);
  if (known) r.figures.push_back({"receipt total", total});
  r.figures.push_back({"cash payment", cash});
  r.figures.push_back({"card payment", card});
  const std::string ofTotal = "the receipt's total" + (known ? " " + money(total) : std::string());
  if (status == result::kSumsDisagree) {
    // With 90.00 due and 89.99 paid, total - paid is 1 kopeck and prints as 0.01; without the
    // total the amount is dropped from the sentence.
    r.text = payments + " are " + (known ? money(total - paid) + " " : "") + "short of " + ofTotal;
  } else if (!known) {
    r.text = payments + " are more than " + ofTotal + " allows";
  } else if (card > total) {
    // The card comes before the change check because it applies to every receipt type, while extra
    // cash is a cause only on money-out receipts.
    r.text = "the card payment " + money(card) + " is above " + ofTotal;
  } else if (moneyOut(receipt.operationType) && paid > total) {
    r.text = "a " + receiptTypeName(receipt.operationType) + " receipt gives no change: " + payments + " are " +
             money(paid - total) + " above " + ofTotal;
  } else if (total > kLimit) {
    r.text = ofTotal + " is above " + money(kLimit) + ", the most a receipt may be";
    r.figures.push_back({"limit", kLimit});
  }
  return r;
}

// The drawer's cash against an amount: `figure` names the amount, `asking`
// says what asks for it ("the withdrawal asks for").
RefusalReason drawer(const std::string& figure, int64_t amount, const std::string& asking, const AskRegister& ask) {
  RefusalReason r;
  int64_t cash = 0;
  const bool known = drawerCash(ask, &cash);
  if (known) r.figures.push_back({"drawer cash", cash});
  r.figures.push_back({figure, amount});
  const std::string asked = "the " + money(amount) + " " + asking;
  if (!known) {
    r.text = asked + " is more than the drawer holds";
  } else if (cash < amount) {
    r.text = "the drawer holds " + money(cash) + ", " + money(amount - cash) + " less than " + asked;
  } else {
    // The drawer's cash covers the amount when read, so no shortfall is claimed and only the two
    // figures are given.
    r.text = "the drawer holds " + money(cash) + "; " + asked;
  }
  return r;
}

RefusalReason cashAmount(uint8_t command, const Bytes& data, int status, const AskRegister& ask) {
  RefusalReason r;
  int64_t amount = 0;
  if (data.size() != 8 || !asMoney(signedAt(data, 0), &amount)) return r;
  const bool deposit = command == command::kFinishCashIn;
  const std::string what = deposit ? "a deposit" : "a withdrawal";
  // Zero and negative amounts are settled from the request itself, whichever of the two statuses
  // came, so the register is not asked.
  if (amount <= 0) {
    r.figures.push_back({"amount", amount});
    r.text = what + " must be above 0.00, not " + money(amount);
  } else if (deposit && status == result::kAmountTooLarge) {
    r.figures = {{"amount", amount}, {"limit", kLimit}};
    r.text = "the deposit " + money(amount) + " is above " + money(kLimit) + ", the most one deposit may be";
  } else if (!deposit && status == result::kBadAmount) {
    r = drawer("amount", amount, "the withdrawal asks for", ask);
  }
  return r;
}

// A not-found refusal: what the request looked for.
RefusalReason notFound(const Request& refused, const AskRegister& ask) {
  RefusalReason r;
  const Bytes& d = refused.data;
  const size_t n = d.size();
  if (refused.command == command::kReadTableRecord && n == kBody + 2) {
    static const char* const kTables[] = {"cashier", "section", "discount"};
    // This check guards the index below: table 2 becomes kTables[1], section, and 0 or 4 would
    // read outside the array.
    if (d[kBody] < 1 || d[kBody] > 3) return r;
    const std::string table = kTables[d[kBody] - 1];
    r.lookedFor = table + " " + std::to_string(d[kBody + 1]);
    r.text = "the " + table + " table has no " + r.lookedFor;
  } else if (refused.command == command::kDocumentCopy && n == kBody + 4) {
    const uint32_t wanted = decodeFixed32(d.data() + kBody);
    r.lookedFor = "document " + std::to_string(wanted);
    uint32_t last = 0;
    if (!lastDocument(ask, &last)) {
      r.text = "the archive has no " + r.lookedFor;
    } else if (last == 0) {
      // Told apart because the range would otherwise read as documents 1 to 0.
      r.text = "the archive holds no document yet";
    } else {
      r.text = "the archive holds documents 1 to " + std::to_string(last) + ", not " + std::to_string(wanted);
    }
  } else if (refused.command == command::kReport && n == kBody + 9 && d[kBody] == 5) {
    const std::string period = "from " + localTimeText(decodeFixed32(d.data() + kBody + 1)) + " to " +
                               localTimeText(decodeFixed32(d.data() + kBody + 5));
    r.lookedFor = "shifts closed " + period;
    r.text = "no shift was closed " + period;
  } else if (refused.command == command::kReport && n == kBody + 5 && d[kBody] == 6) {
    r.lookedFor = "closed shifts " + std::to_string(decodeFixed16(d.data() + kBody + 1)) + " to " +
                  std::to_string(decodeFixed16(d.data() + kBody + 3));
    r.text = "the archive holds none of the " + r.lookedFor;
  } else if (refused.command == command::kReport && n == kBody + 1) {
    // Only the type byte follows the credentials here; the two longer forms above are told apart
    // by both length and type.
    r.lookedFor = "a shift";
    r.text = "no shift has been opened yet";
  } else if (refused.command == command::kControlTape && (n == kBody || n == kBody + 4)) {
    // A missing start and a start of 0 mean the same: the shift from its opening.
    const uint32_t from = n == kBody ? 0 : decodeFixed32(d.data() + kBody);
    const std::string after = from == 0 ? "after its opening" : "from " + std::to_string(from) + " on";
    r.lookedFor = "documents of the shift " + after;
    r.text = "the shift has no documents " + after;
  }
  return r;
}

// A position refused for a record it names: the last of its kind counts.
RefusalReason positionRecord(const Bytes& data, int status) {
  RefusalReason r;
  Tlv position;
  if (!position.decode(data) || position.tag() != tag::kPosition) return r;
  // The caller passes just three statuses, so the last branch stands for the bad tax rate.
  const uint16_t wanted = status == result::kSectionNotFound    ? tag::kSection
                          : status == result::kDiscountNotFound ? tag::kDiscount
                                                                : tag::kVatCode;
  bool found = false;
  uint8_t number = 0;
  // The loop runs to the end without stopping at a match: sections 2 and then 7 give 7. An item
  // that does not read as a byte leaves the earlier number in place.
  for (const Tlv& item : position.toStlv()) {
    bool ok = false;
    const uint8_t value = item.toByte(&ok);
    if (item.tag() == wanted && ok) {
      number = value;
      found = true;
    }
  }
  if (!found) return r;
  const std::string what = status == result::kSectionNotFound    ? "section"
                           : status == result::kDiscountNotFound ? "discount"
                                                                 : "tax rate";
  r.lookedFor = what + " " + std::to_string(number);
  r.text = status == result::kBadTaxRate ? "the registration has no valid tax rate " + std::to_string(number)
                                         : "the " + what + " table has no " + r.lookedFor;
  return r;
}

}  // namespace

RefusalReason explainRefusal(const Request& refused, int status, const AskRegister& ask) {
  const uint8_t command = refused.command;
  if (command == command::kFinishReceipt) {
    if (status == result::kSumsDisagree || status == result::kSumsExceedLimits) {
      return receiptSums(refused.data, status, ask);
    }
    int64_t cash = 0;
    // A length or cash that fails here falls through the checks below to the empty reason at the
    // end.
    if (status == result::kBadAmount && refused.data.size() == 16 && asMoney(signedAt(refused.data, 0), &cash)) {
      return drawer("cash payment", cash, "the receipt pays out in cash", ask);
    }
  }
  if ((command == command::kFinishCashIn || command == command::kFinishCashOut) &&
      (status == result::kBadAmount || status == result::kAmountTooLarge)) {
    return cashAmount(command, refused.data, status, ask);
  }
  if (command == command::kBeginShiftClose && status == result::kCashInDrawer) {
    RefusalReason r;
    int64_t cash = 0;
    if (!drawerCash(ask, &cash)) return r;
    r.figures.push_back({"drawer cash", cash});
    r.text = "the drawer holds " + money(cash) + ", which a withdrawal must take out first";
    return r;
  }
  // Tested for every command; notFound picks out those it can explain and returns an empty reason
  // for the rest.
  if (status == result::kNotFound) return notFound(refused, ask);
  if (command == command::kAddItem &&
      (status == result::kSectionNotFound || status == result::kDiscountNotFound || status == result::kBadTaxRate)) {
    return positionRecord(refused.data, status);
  }
  return RefusalReason();
}

AskRegister askOn(HostClient& line, int timeoutMs) {
  return [&line, timeoutMs](const Request& request, hostframe::Answer* answer) {
    // True means only that an answer came, even one that refuses; askFor tests its status.
    return line.exchange(request.command, request.data, answer, timeoutMs) == Outcome::kAnswered;
  };
}
