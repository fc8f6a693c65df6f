// The process-wide objects of one register, made before start-up and living
// until the process ends: the board, the status records, the /nv tables and
// the identity holders. Both threads hold a reference; each member states its
// own locking (status lock, a mutex per table, the identity lock).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "device/fr_status.h"
#include "storage/cashier_table.h"
#include "storage/identity.h"
#include "storage/nv_tables.h"

struct Device {
  // servicePassword: what a new cashier table gives service cashier 20.
  explicit Device(board::Board& board, uint32_t servicePassword = kDefaultServicePassword)
      : board(board), tables(board, servicePassword) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  board::Board& board;
  FrStatus::Status status;
  NvTables tables;
  Identity identity;
};
