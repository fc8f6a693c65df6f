// A refusal's reason (client/refusal_reasons.h) in frserve's 409 reply: its
// text ends the message ("receipt sums do not agree: the payments ..."),
// and what was looked for and the figures are members of their own
// ("looked_for", "receipt_total": "90.00", ...), the names and forms of
// frhost's --json. Pure.
#pragma once

#include "apps/frserve/api.h"
#include "client/refusal_reasons.h"

void addRefusalReason(const RefusalReason& why, Reply* refusal);
