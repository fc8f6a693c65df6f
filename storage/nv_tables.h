// The three tables of the non-volatile directory, made once per process.
//
// The tables have a mutex each and never take two at once; NvTables adds no
// lock of its own. The board must outlive it.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "storage/cashier_table.h"
#include "storage/discount_table.h"
#include "storage/section_table.h"

class NvTables {
 public:
  // servicePassword: given to cashier 20 of a new cashier table
  // (kDefaultServicePassword unless overridden at run time).
  NvTables(board::Board& board, uint32_t servicePassword)
      : cashiers_(board, servicePassword), sections_(board), discounts_(board) {}

  NvTables(const NvTables&) = delete;
  NvTables& operator=(const NvTables&) = delete;

  // Start-up: loads or creates the cashiers, then the sections, then the
  // discounts; each runs whatever the others gave. True when all three did.
  bool load() {
    const bool cashiers = cashiers_.loadCashiers();
    const bool sections = sections_.loadSections();
    const bool discounts = discounts_.loadDiscounts();
    return cashiers && sections && discounts;
  }

  CashierTable& cashiers() { return cashiers_; }
  SectionTable& sections() { return sections_; }
  DiscountTable& discounts() { return discounts_; }

 private:
  CashierTable cashiers_;
  SectionTable sections_;
  DiscountTable discounts_;
};
