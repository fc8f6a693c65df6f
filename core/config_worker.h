// ConfigWorker: the configuration commands on the main thread, one worker
// per command: table records (1 read, 2 write), the clock (3 read, 4 set)
// and the printer setting (193 read, 194 write). All but command 3 begin
// with the cashier credentials and need the permission bit of the command.
#pragma once

#include "workers/base_worker.h"
#include "link/core_transaction.h"

// Permission bits of a cashier record used by the configuration commands.
constexpr uint16_t kPermissionClockAndPrinter = 0x0004;
constexpr uint16_t kPermissionSerialNumber = 0x0020;
constexpr uint16_t kPermissionSectionsAndDiscounts = 0x0080;
constexpr uint16_t kPermissionCashiers = 0x0100;

class ConfigWorker : public BaseWorker {
 public:
  explicit ConfigWorker(Device& device) : BaseWorker(device) {}

  CoreApiResult handle(const CoreTransaction& transaction);

 private:
  CoreApiResult readRecord(const Bytes& data);
  CoreApiResult writeRecord(const Bytes& data);
  CoreApiResult readClock();
  CoreApiResult setClock(const Bytes& data);
  CoreApiResult readPrinterSetting(const Bytes& data);
  CoreApiResult writePrinterSetting(const Bytes& data);

  // Credentials, then the table byte taken off the body when there is one.
  int credentialsAndTable(const Bytes& data, Cashier* cashier, Bytes* body, int* table);
};
