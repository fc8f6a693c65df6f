// Why the register refused a request, told in the figures that caused it.
// The register answers most refusals with a code alone; the figures come
// from the request that was refused (the payments, the amount asked, the
// record or document looked for) and, for some, from the register's state
// read right after the refusal, while a refused document is still in
// progress: the receipt's total from the document state (176), the drawer's
// cash from the short status (16), the last document from the full status
// (48). frhost and frserve show the reason beside the code, its name and
// its meaning.
//
// Refusals explained (status, to the command):
//   47, 48 to a receipt's finish (22): the receipt's total and the payments
//   40 to a withdrawal's finish (165) or a money-out receipt's finish (22):
//     the drawer's cash and the amount asked; to a deposit's (163): the
//     amount
//   41 to a deposit's finish (163): the amount and the most one may be
//   52 to a shift closing (19): the drawer's cash
//   17 to a table read (1), a copy (178), a report (177) or the control
//     tape (58); 43, 44, 45 to a receipt position (7): what was looked for
// Any other refusal has no reason (an empty text); nothing is asked then.
//
// Plain values; the ask hook runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/host_client.h"
#include "client/requests.h"

struct RefusalFigure {
  std::string name;  // "receipt total", "cash payment", "drawer cash", ...
  int64_t kopecks = 0;
};

struct RefusalReason {
  // One sentence without a final stop ("the payments 89.99 ... are 0.01
  // short of the receipt's total 90.00"); empty when nothing is known.
  std::string text;
  // What a not-found refusal looked for ("document 10", "section 7").
  std::string lookedFor;
  std::vector<RefusalFigure> figures;
};

// Sends one request to the register; true with its answer when one came.
using AskRegister = std::function<bool(const Request& request, hostframe::Answer* answer)>;

// The reason of a refusal with `status` to `refused`. `ask` reads what the
// register's state adds (at most two requests, none for a refusal without
// a reason); a figure that did not come is left out of the reason.
RefusalReason explainRefusal(const Request& refused, int status, const AskRegister& ask);

// An AskRegister on a line: each request waits up to timeoutMs. The line
// must outlive the hook.
AskRegister askOn(HostClient& line, int timeoutMs);
