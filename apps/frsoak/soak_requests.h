// The requests of the protocol soak and what the register must answer to
// each: valid requests of every command code in sequences a host would send
// (receipts, cash, shifts, reports, copies, tables, clock, printer), the
// same with their data mutated, frames of random codes and data, frames
// with a wrong check word, cut short, overlong, sent in two pieces, with a
// payload of 0 to 4 bytes, preceded by noise, and bursts of ENQ.
//
// What the soak leaves alone, so that the register stays able to make
// documents for the whole soak: the archive is never closed (no request of
// code 24 or 25 is made), and the service cashier's record (20) is never
// written.
//
// Repeatable: the same seed gives the same requests. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "base/bytes.h"
#include "client/requests.h"

struct SoakRequest {
  // What must come back.
  enum class Expect {
    kAnswerToId,  // one answer with `id` (any id but 0 when id is 0)
    kLinkCode,    // one answer of status `linkCode` with id 0, then `resends`
    kResends,     // `resends` answers, each the last answer again
  };

  const char* kind = "";
  uint8_t command = 0;  // of a frame the register reads whole; 0 for the rest
  Bytes first;
  Bytes second;  // sent after a pause; empty when the request is one piece
  Expect expect = Expect::kAnswerToId;
  uint32_t id = 0;
  int linkCode = 0;
  int resends = 0;
};

// The registration the soak gives the register: INN 7701234567, user "Soak
// Ltd", place "Kiosk", address "Street 1", tax rates 1 "VAT 20%" contained
// in the sum and 2 "VAT 10%" charged on it, with the registration number.
Registration soakRegistration(const std::string& number);

class SoakRequests {
 public:
  SoakRequests(uint32_t seed, const Credentials& service);

  SoakRequest next();
  // What the register answered to a request of `command`: the short status
  // tells the cash in the drawer, which a shift's close takes out first.
  void noteAnswer(uint8_t command, uint8_t status, const Bytes& data);

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
  Bytes randomBytes(size_t n, bool withoutControlBytes = false);
  uint32_t freshId();

  // The next request of the current sequence, making a new one when it
  // has run out.
  Request nextTemplate();
  void newSequence();
  void mutate(Request* request);
  Request randomRequest();
  Bytes frame(const Request& request, uint32_t id) const;

  std::mt19937 random_;
  Credentials service_;
  std::deque<Request> sequence_;
  uint64_t drawer_ = 0;  // kopecks, as the last short status said
};
