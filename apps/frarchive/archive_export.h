// frarchive export: every document of an archive file as JSON, under the
// fiscal data format's own tag numbers with the format's values, and the
// register's own codes under names of its own, for tools that do not link
// this project's code. Reads only.
//
// Shape (one object; its members in this order):
//   {"file": PATH,
//    "documents": [DOCUMENT, ...],       in document order
//    "count": N,                         the documents the archive holds
//    "damaged": [{"document": n, "reason": TEXT}, ...]}
// DOCUMENT:
//   {"number": n, "kind": "receipt", "kind_code": 3,
//    "time": "YYYY-MM-DD HH:MM:SS",      local time
//    "shift": n, "cashier": n, "registration": n (the fiscalization in force),
//    "sign": n (the fiscal sign),
//    "sign_verified": true|false,        only with the identity memory
//    "tags": [ITEM, ...]}                the stored items, in stored order
// ITEM, one of:
//   {"tag": T, "name": "total", "value": V}
//   {"storage_tag": S, "name": "...", "value": V}     a stored tag of 10000
//                                                     or less (the register
//                                                     never writes one)
//   {"own": NAME, "storage_tag": S, "name": "...", "value": V, ...}
// T is the fiscal data format's tag: the storage tag less 10000. Where the
// register's code has a certain meaning in the format, the item gives the
// format's value: 1054 the operation type, 1 income (the register's sale,
// 0), 2 income return (sale return, 2), 3 expense (purchase, 1), 4 expense
// return (purchase return, 3), with the register's own code beside it as
// "operation_type". What has no certain meaning in the format goes under a
// NAME of the register's own with its storage tag S: "operation_type" for
// the types 4 to 14, and "tax_index" for a position's tax code (11199: the
// index 1 to 5 of the registration's tax table, not the format's rate),
// with "rate" (the percentage, "20.00") and "mode" ("whole", "included",
// "added" or "not set") of the rate the receipt stored for that index, when
// it stored one. "name" is left out for a tag the register does not
// write. V by the tag's form (stored_items.h): a number for a byte, 16-bit
// and 32-bit number; a string for a time ("2024-05-01 09:30:00", local
// time), money ("12.34"), a quantity ("1.500") and text (UTF-8, without
// the NUL bytes that pad a fixed field); an array of ITEMs for a
// container. An item whose bytes do not fit its tag's form, or whose tag is
// unknown, has "hex" (its value bytes) in place of "value".
//
// "damaged" names each document that does not read back whole: one whose
// descriptor or record does not check out (their check words, its number,
// its kind) is left out of "documents"; one whose items do not split whole
// is exported with the items before the damage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive_check.h"
#include "board/board.h"

struct ExportOutcome {
  bool opened = false;       // the archive could be opened and its last slot read
  uint32_t count = 0;        // the documents it holds
  uint32_t exported = 0;     // written into "documents"
  uint32_t damaged = 0;      // listed in "damaged"
};

// Writes the JSON of the archive at `path` to `out`, one document at a time
// (an archive of 250000 documents is never held whole), followed by a line
// end; each damaged document is also named on `errors`. Nothing is
// written to `out` when the archive cannot be opened. identity: null when
// no identity memory is given (the signs are not checked).
ExportOutcome exportArchive(board::Board& board, const std::string& path, const IdentityRecords* identity,
                            std::FILE* out, std::FILE* errors);
