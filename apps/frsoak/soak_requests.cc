#include "apps/frsoak/soak_requests.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/result_codes.h"
#include "client/host_client.h"
#include "client/table_records.h"
#include "encoding/coding.h"
#include "link/host_frame.h"

namespace {

// Every command code of the register but the archive's close.
const uint8_t kCommands[] = {1,   2,   3,   4,   6,   7,   8,   9,   16,  17,  18,  19, 20, 21,
                             22,  32,  48,  49,  50,  51,  54,  55,  56,  57,  58,  63, 68, 162,
                             163, 164, 165, 176, 177, 178, 192, 193, 194, 195, 196, 197};

bool isArchiveClose(uint8_t command) {
  return command == command::kBeginArchiveClose || command == command::kFinishArchiveClose;
}

Request built(const Built& b) { return b.request; }

// What goes to the printer as it is (the raw bytes, and the text after a
// print-text request's four attribute bytes) goes as printable text of the
// same length. Random bytes would soon hold a raster image's header that
// leaves the printer, real or emulated, taking everything after it as image
// data: its status is never answered again, and every later print waits out
// the status retries (a second and a half) and answers that the printer does
// not answer, which is the printer's fault and not the register's.
void keepPrinterBytesText(Request* request) {
  size_t from = 0;
  if (request->command == command::kPrintText) {
    from = 4;
  } else if (request->command != command::kPrintRaw) {
    return;
  }
  for (size_t i = from; i < request->data.size(); ++i) {
    request->data[i] = static_cast<uint8_t>(0x20 + request->data[i] % 0x5F);
  }
}

}  // namespace

Registration soakRegistration(const std::string& number) {
  Registration r;
  r.inn = "7701234567";
  r.registrationNumber = number;
  r.user = "Soak Ltd";
  r.place = "Kiosk";
  r.address = "Street 1";
  r.taxRates = {{1, TaxMode::kIncluded, Decimal(100, 2000), "VAT 20%"},
                {2, TaxMode::kAdded, Decimal(100, 1000), "VAT 10%"}};
  return r;
}

SoakRequests::SoakRequests(uint32_t seed, const Credentials& service) : random_(seed), service_(service) {}

Bytes SoakRequests::randomBytes(size_t n, bool withoutControlBytes) {
  Bytes out;
  while (out.size() < n) {
    const uint8_t b = static_cast<uint8_t>(below(256));
    if (withoutControlBytes && (b == hostframe::kStart || b == hostframe::kEnq)) continue;
    out.push_back(b);
  }
  return out;
}

uint32_t SoakRequests::freshId() {
  uint32_t id = 0;
  while (id == 0) id = static_cast<uint32_t>(random_());
  return id;
}

Bytes SoakRequests::frame(const Request& request, uint32_t id) const {
  return hostframe::encodeRequest(request.command, id, request.data);
}

void SoakRequests::newSequence() {
  const Credentials& who = service_;
  std::vector<Request> s;
  switch (below(14)) {
    case 0:
      s = {shortStatusRequest(),     fullStatusRequest(),    modelDataRequest(), deviceVersionRequest(),
           firmwareVersionRequest(), printerStatusRequest(), readClockRequest()};
      for (uint16_t tag : registrationTags()) s.push_back(registrationValueRequest(tag));
      break;
    case 1:
    case 2:
    case 3: {
      // A receipt of one to four positions, paid in cash.
      const auto type = static_cast<ReceiptType>(below(10) < 7 ? 0 : below(4));
      s.push_back(built(beginReceiptRequest(who, type)));
      for (uint32_t n = 1 + below(4); n > 0; --n) {
        Position p;
        p.name = "Item " + std::to_string(below(1000));
        p.price = Decimal(100, 100 + below(100000));
        p.quantity = Decimal(1000, 1 + below(5000));
        p.section = 1 + static_cast<int>(below(3));
        p.taxIndex = 1 + static_cast<int>(below(2));
        if (chance(20)) p.discount = 1 + static_cast<int>(below(3));
        if (chance(10)) p.productCode = "46" + std::to_string(below(1000000));
        s.push_back(built(positionRequest(p)));
      }
      s.push_back(built(finishReceiptRequest(Decimal(), Decimal())));
      break;
    }
    case 4:
      s = {built(beginDocumentRequest(command::kBeginCashIn, who)),
           built(finishCashRequest(command::kFinishCashIn, Decimal(100, 1000 + below(1000000))))};
      break;
    case 5:
      s = {built(beginDocumentRequest(command::kBeginCashOut, who)),
           built(finishCashRequest(command::kFinishCashOut, Decimal(100, 100 + below(10000))))};
      break;
    case 6:
      // The shift ends, once the drawer is emptied, and a new one begins;
      // the withdrawal's amount is the drawer's when it is sent.
      s = {shortStatusRequest(),
           built(beginDocumentRequest(command::kBeginCashOut, who)),
           Request{command::kFinishCashOut, {}},
           built(beginDocumentRequest(command::kBeginShiftClose, who)),
           finishDocumentRequest(command::kFinishShiftClose),
           built(beginDocumentRequest(command::kBeginShiftOpen, who)),
           finishDocumentRequest(command::kFinishShiftOpen)};
      break;
    case 7:
      s = {reportRequest(who, static_cast<ReportType>(1 + below(4))),
           periodReportRequest(who, 0, static_cast<uint32_t>(time(nullptr))), shiftsReportRequest(who, 1, 5),
           controlTapeRequest(who), documentCopyRequest(who, 1 + below(60))};
      break;
    case 8:
      s = {shiftCountersRequest(), registrationCountersRequest(), grossTotalsRequest(),
           sectionTotalsRequest(), documentStateRequest(),        cancelDocumentRequest()};
      break;
    case 9: {
      const uint8_t number = static_cast<uint8_t>(1 + below(20));
      SectionRecord section{number, "Dept " + std::to_string(number)};
      DiscountRecord discount{number, static_cast<int32_t>(below(2)), 100 + below(3000), "D" + std::to_string(number)};
      CashierRecord cashier{static_cast<uint8_t>(1 + below(19)), 0x03FF, 1000 + below(9000), "Cashier"};
      Bytes record;
      std::string error;
      s.push_back(readTableRecordRequest(who, static_cast<Table>(1 + below(3)), number));
      if (encodeSection(section, &record, &error)) s.push_back(writeTableRecordRequest(who, Table::kSections, record));
      if (encodeDiscount(discount, &record, &error)) {
        s.push_back(writeTableRecordRequest(who, Table::kDiscounts, record));
      }
      if (encodeCashier(cashier, &record, &error)) s.push_back(writeTableRecordRequest(who, Table::kCashiers, record));
      break;
    }
    case 10:
      s = {readClockRequest(), setClockRequest(who, static_cast<uint32_t>(time(nullptr))), readPaperWidthRequest(who),
           setPaperWidthRequest(who, static_cast<uint8_t>(below(10) < 8 ? 60 : 40 + below(60)))};
      break;
    case 11: {
      TextStyle style;
      style.alignment = static_cast<Alignment>(below(3));
      style.bold = chance(50);
      style.cut = chance(30);
      s = {built(printTextRequest(style, "Soak " + std::to_string(below(100000)))), printRawRequest({0x0A}),
           feedAndCutRequest()};
      break;
    }
    case 12: {
      // A re-registration (refused while the shift is open), its preview
      // and the serial number, which is set already.
      const RegistrationRequests requests =
          registrationRequests(soakRegistration("00010123" + std::to_string(10 + below(90))));
      s.push_back(built(beginDocumentRequest(command::kBeginFiscalization, who)));
      for (const Request& item : requests.items) s.push_back(item);
      s.push_back(requests.preview);
      s.push_back(cancelDocumentRequest());
      s.push_back(built(setSerialNumberRequest(who, "0123456789")));
      break;
    }
    default:
      s = {readClockRequest()};
  }
  sequence_.assign(s.begin(), s.end());
}

Request SoakRequests::nextTemplate() {
  if (sequence_.empty()) newSequence();
  Request request = sequence_.front();
  sequence_.pop_front();
  if (request.command == command::kFinishCashOut && request.data.empty()) {
    request = drawer_ > 0
                  ? built(finishCashRequest(command::kFinishCashOut, Decimal(100, static_cast<int64_t>(drawer_))))
                  : cancelDocumentRequest();
  }
  return request;
}

void SoakRequests::noteAnswer(uint8_t command, uint8_t status, const Bytes& data) {
  // The short status: shift open (1), shift number (2), receipts (2), then
  // the shift's status record, whose last 8 bytes are the drawer's cash.
  constexpr size_t kShortStatusSize = 29;
  if (command == command::kShortStatus && status == 0 && data.size() == kShortStatusSize) {
    drawer_ = decodeFixed64(&data[kShortStatusSize - 8]);
  }
}

void SoakRequests::mutate(Request* request) {
  Bytes& data = request->data;
  // Mostly the credentials stay, so that the mutation reaches what they
  // guard.
  const size_t keep = carriesCredentials(request->command) && chance(80) && data.size() >= 5 ? 5 : 0;
  for (uint32_t n = 1 + below(3); n > 0; --n) {
    const size_t size = data.size() - keep;
    switch (below(7)) {
      case 0:
        if (size > 0) data[keep + below(static_cast<uint32_t>(size))] ^= static_cast<uint8_t>(1u << below(8));
        break;
      case 1:
        if (size > 0) data[keep + below(static_cast<uint32_t>(size))] = static_cast<uint8_t>(below(256));
        break;
      case 2: {
        const Bytes more = randomBytes(1 + below(8));
        data.insert(data.begin() + static_cast<long>(keep + below(static_cast<uint32_t>(size + 1))), more.begin(),
                    more.end());
        break;
      }
      case 3:
        if (size > 0) data.erase(data.begin() + static_cast<long>(keep + below(static_cast<uint32_t>(size))));
        break;
      case 4:
        data.resize(keep + below(static_cast<uint32_t>(size + 1)));
        break;
      case 5:
        appendBytes(&data, randomBytes(below(64)));
        break;
      case 6:
        request->command = kCommands[below(sizeof kCommands)];
        break;
    }
  }
  if (data.size() > kMaxRequestData) data.resize(kMaxRequestData);
  // The service cashier's record is never written (its number is the
  // record's first byte, after the credentials and the table).
  if (request->command == command::kWriteTableRecord && data.size() > 6 && data[5] == 1 && data[6] == 20) data[6] = 19;
  if (isArchiveClose(request->command)) request->command = command::kShortStatus;
  keepPrinterBytesText(request);
}

Request SoakRequests::randomRequest() {
  Request request;
  do {
    request.command = chance(70) ? kCommands[below(sizeof kCommands)] : static_cast<uint8_t>(below(256));
  } while (isArchiveClose(request.command));
  request.data = randomBytes(chance(5) ? below(kMaxRequestData + 1) : below(40));
  keepPrinterBytesText(&request);
  return request;
}

SoakRequest SoakRequests::next() {
  SoakRequest r;
  const uint32_t pick = below(100);
  if (pick < 40) {
    r.kind = "valid";
    r.id = chance(5) ? 0 : freshId();
    const Request request = nextTemplate();
    r.command = request.command;
    r.first = frame(request, r.id);
  } else if (pick < 55) {
    Request request = nextTemplate();
    mutate(&request);
    r.kind = "mutated";
    r.id = freshId();
    r.command = request.command;
    r.first = frame(request, r.id);
  } else if (pick < 65) {
    r.kind = "random";
    r.id = freshId();
    r.first = frame(randomRequest(), r.id);
  } else if (pick < 71) {
    r.kind = "wrong check word";
    r.first = frame(chance(50) ? nextTemplate() : randomRequest(), freshId());
    // Any change of one to sixteen bits after the length is seen.
    const size_t at = 3 + below(static_cast<uint32_t>(r.first.size() - 3));
    r.first[at] ^= static_cast<uint8_t>(1 + below(255));
    r.expect = SoakRequest::Expect::kLinkCode;
    r.linkCode = result::kLinkCrc;
  } else if (pick < 77) {
    r.kind = "truncated";
    r.first = frame(chance(50) ? nextTemplate() : randomRequest(), freshId());
    // The length and at least one payload byte arrive, the rest never.
    r.first.resize(4 + below(static_cast<uint32_t>(r.first.size() - 4)));
    r.expect = SoakRequest::Expect::kLinkCode;
    r.linkCode = result::kLinkLength;
  } else if (pick < 81) {
    r.kind = "in two pieces";
    r.id = freshId();
    const Bytes whole = frame(nextTemplate(), r.id);
    r.first = Bytes(whole.begin(), whole.begin() + 1);
    r.second = Bytes(whole.begin() + 1, whole.end());
  } else if (pick < 87) {
    r.kind = "overlong";
    r.first = {hostframe::kStart};
    putFixed16(&r.first, static_cast<uint16_t>(hostframe::kMaxRequestPayload + 1 + below(64511)));
    // What follows is read byte by byte as bytes between frames; each ENQ
    // among them asks for the last answer again.
    Bytes tail = randomBytes(below(40), true);
    for (uint32_t n = below(3); n > 0; --n) tail.push_back(hostframe::kEnq);
    appendBytes(&r.first, tail);
    r.expect = SoakRequest::Expect::kLinkCode;
    r.linkCode = result::kLinkLength;
    r.resends = static_cast<int>(std::count(tail.begin(), tail.end(), hostframe::kEnq));
  } else if (pick < 90) {
    r.kind = "short payload";
    const uint16_t length = static_cast<uint16_t>(below(5));
    Bytes payload = randomBytes(length);
    if (length > 0) payload[0] = kCommands[below(sizeof kCommands)];
    if (length > 0 && isArchiveClose(payload[0])) payload[0] = command::kShortStatus;
    r.first = {hostframe::kStart};
    putFixed16(&r.first, length);
    appendBytes(&r.first, payload);
    putFixed16(&r.first, hostframe::frameCrc(length, payload.data(), payload.size()));
    if (length == 0) {
      r.expect = SoakRequest::Expect::kLinkCode;
      r.linkCode = result::kLinkLength;
    }
  } else if (pick < 95) {
    r.kind = "noise first";
    r.id = freshId();
    r.first = concat({randomBytes(1 + below(16), true), frame(nextTemplate(), r.id)});
  } else {
    r.kind = "enq burst";
    r.resends = static_cast<int>(1 + below(4));
    r.first = Bytes(static_cast<size_t>(r.resends), hostframe::kEnq);
    r.expect = SoakRequest::Expect::kResends;
  }
  return r;
}
