// The kinds of fiscal documents: one byte carried by every document, its
// stored form and its archive descriptor.
#pragma once

#include <cstdint>

enum class DocumentKind : uint8_t {
  Fiscalization = 1,  // FiscalizationDocument
  CycleClose = 2,     // CloseCycleDoc, the shift close ("Z") report
  Receipt = 3,        // ReceiptDoc
  ArchiveClose = 4,   // ArchiveCloseDoc
  CashIn = 5,         // CashCtrlDocument, deposit
  CashOut = 6,        // CashCtrlDocument, withdrawal
  CycleOpen = 7,      // CycleOpenDocument, the shift open report
};

// Whether a kind byte names one of the seven kinds.
inline bool isDocumentKind(uint8_t kind) { return kind >= 1 && kind <= 7; }

inline uint8_t kindByte(DocumentKind kind) { return static_cast<uint8_t>(kind); }
