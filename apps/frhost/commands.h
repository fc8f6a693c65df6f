// The frhost commands, each on a Session (apps/frhost/session.h): what it
// sends, in which order, and what it shows. Every input is checked and every
// request built before the first one is sent, so that bad input sends
// nothing. A command leaves its exit status in the session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/frhost/session.h"
#include "client/requests.h"

// Sends one request and shows its decoded answer.
template <typename Record>
bool showAnswer(Session& session, const std::string& step, const Request& request,
                bool (*decode)(const Bytes&, Record*), Fields (*describe)(const Record&)) {
  hostframe::Answer answer;
  if (!session.call(step, request, &answer)) return false;
  Record record;
  if (!decode(answer.data, &record)) {
    session.malformed(step, answer);
    return false;
  }
  session.output().accepted(step, describe(record));
  return true;
}

// ---- Status and identity ----
void runStatus(Session& session);
void runFullStatus(Session& session);
void runIdentity(Session& session);
void runVersion(Session& session);
void runSetSerialNumber(Session& session, const std::string& digits);
void runCounters(Session& session, const std::string& which);  // shift, registration, gross, sections
void runState(Session& session);

// ---- Documents ----
struct RegistrationArgs {
  std::string inn, registrationNumber, user, place, address;
  std::vector<std::string> taxes;  // --tax option texts
};
void runFiscalize(Session& session, const RegistrationArgs& args);
void runPreview(Session& session, const RegistrationArgs& args);
void runShiftOpen(Session& session);
void runShiftClose(Session& session);
struct ReceiptArgs {
  ReceiptType type = ReceiptType::kSale;
  std::vector<std::string> items;  // --item option texts
  std::string cash, card;          // money text; empty for 0
};
void runReceipt(Session& session, const ReceiptArgs& args);
void runCash(Session& session, bool deposit, const std::string& amount);
void runCancel(Session& session);

// ---- Reports ----
void runReport(Session& session, ReportType type);
void runPeriodReport(Session& session, const std::string& from, const std::string& to);
void runShiftsReport(Session& session, const std::string& first, const std::string& last);
void runTape(Session& session, const std::string& from);  // empty: the whole shift
void runCopy(Session& session, const std::string& documentNumber);

// ---- Configuration and printer ----
void runTableGet(Session& session, Table table, const std::string& number);
struct TableSetArgs {
  Table table = Table::kCashiers;
  std::string number;
  // Each given field replaces the record's; the others keep what the
  // register holds (the record is read first).
  bool haveName = false;
  std::string name;
  bool havePermissions = false;
  std::string permissions;   // number, decimal or 0x..
  bool haveNewPassword = false;
  std::string newPassword;
  std::string percent, amount;  // a discount's value, one of them
};
void runTableSet(Session& session, const TableSetArgs& args);
void runClockGet(Session& session);
void runClockSet(Session& session, const std::string& time);
void runPrinterGet(Session& session);
void runPrinterSetWidth(Session& session, const std::string& width);
void runPrint(Session& session, const TextStyle& style, const std::string& text);
void runFeedCut(Session& session);
void runRaw(Session& session, const std::string& code, const std::string& hexData);

// ---- Measuring ----
struct BenchArgs {
  uint64_t count = 1000;  // round trips of each command
  long pid = 0;           // the emulator's process; 0: found from the port
};
// `count` round trips each of commands 51, 3 and 54, one after another,
// with their median, 99th percentile and maximum, and the emulator's
// resident memory (peak and current) before and after.
void runBench(Session& session, const BenchArgs& args);
