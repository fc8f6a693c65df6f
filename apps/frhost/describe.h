// The fields frhost shows for each decoded answer (apps/frhost/output.h).
// A cashier's password is never among them: only whether one is set.
#pragma once

#include "apps/frhost/output.h"
#include "client/answers.h"
#include "client/counter_records.h"
#include "client/refusal_reasons.h"
#include "client/table_records.h"

Fields shortStatusFields(const ShortStatus& s);
Fields fullStatusFields(const FullStatus& s);
Fields modelFields(const ModelInfo& m);
Fields deviceVersionFields(const DeviceVersion& d);
// One registration value, named by its tag; nothing for kind kNone.
Fields registrationValueFields(const RegistrationValue& v);

Fields documentCloseFields(const DocumentClose& d);
Fields shiftDocumentCloseFields(const ShiftDocumentClose& d);
Fields cashDocumentCloseFields(const CashDocumentClose& d);
Fields receiptCloseFields(const ReceiptClose& r);
Fields documentStateFields(const DocumentState& s);

// sinceRegistration: the first number counts shifts, not names one.
Fields shiftCountersFields(const ShiftCounters& c, bool sinceRegistration);
Fields grossTotalsFields(const GrossTotals& g);
// Only the sections with a sum.
Fields sectionTotalsFields(const SectionTotals& s);

Fields cashierFields(const CashierRecord& c);
Fields sectionFields(const SectionRecord& s);
Fields discountFields(const DiscountRecord& d);

// What a refusal's reason adds: "reason" (its text) when `text`, and
// "looked for" and its figures as money when `figures`; nothing for a
// refusal without a reason. People read the figures in the text; scripts
// (frhost --json, frserve) get them as members, and frserve puts the text
// into its message instead.
Fields refusalReasonFields(const RefusalReason& r, bool text, bool figures);
