// The process-wide objects of one register, made before start-up and living
// until the process ends: the board, the status records, and (as their
// subsystems arrive) the tables and the identity holders. Both threads hold a
// reference; each member states its own locking.
#pragma once

#include "board/board.h"
#include "core/fr_status.h"

struct Device {
  explicit Device(board::Board& board) : board(board) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  board::Board& board;
  FrStatus::Status status;
};
