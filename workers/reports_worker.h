// ReportsWorker: the host commands that print what the register already
// holds, without making a fiscal document:
//   177  a report, by its type byte: 1 X-report (needs an open shift),
//        2 totals since the last registration, 3 gross totals, 4 X-report
//        with department totals, 5 report for a period (two u32 LE times,
//        exactly 8 bytes), 6 report for a range of shifts (two u16 LE shift
//        numbers, exactly 4 bytes); answers the report's status, no data
//   58   the control tape of the open shift: every receipt of the shift, or
//        from the document number given (u32 LE, exactly 4 bytes; above the
//        shift's opening document a continued listing). When the listing
//        breaks off (a printer failure, or a read failure after every
//        receipt had been read once before printing) the answer carries the
//        last receipt listed in whole (u32 LE, 0 for none), so the host can
//        go on from the one after it
//   178  a copy of a stored document (u32 LE document number, exactly 4
//        bytes), marked "(КОПИЯ)" between its head and its body
// Each request begins with the cashier credentials. Rights: 177 and 178 need
// 0x02; 58 needs 0x02, 0x01 and 0x10 together (else 16).
//
// Reports of periods and shift ranges sum the closing documents' counters
// of the shifts closed in the range: by period, the shifts whose closing
// document's time lies from the first time to the second; by range, the
// shifts numbered from the first to the second. The searches that find the
// range read a logarithmic number of descriptors (archive/descriptor_search.h);
// summing, listing and copying rebuild one stored document at a time and
// let it go before the next.
//
// Refusals: everything that can refuse a report, a tape or a copy (the
// checks, the ranges, every counter record, every stored document it
// prints, each verified against its fiscal sign with the device key) is
// settled before the first byte goes to the printer, so a refusal leaves
// the paper as it was. Printing: each piece goes to the printer as one
// send; a printer that fails in the middle leaves on paper what was sent,
// and the tape tells the host how far it got.
//
// Built by the core worker for one command, with the printer port and the
// archive (null without an SD card), which must outlive it. Main thread
// only; it keeps no state between commands and takes no lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_storage.h"
#include "link/core_transaction.h"
#include "link/printer_port.h"
#include "workers/base_worker.h"

class ReportsWorker : public BaseWorker {
 public:
  ReportsWorker(Device& device, PrinterPort& printer, ArchiveStorage* archive);

  // Carries out command 58, 177 or 178; any other code answers 10.
  CoreApiResult handle(const CoreTransaction& transaction);

 private:
  // The right every report command needs.
  static constexpr uint16_t kMayReport = 0x02;

  // The closing documents a period or shift-range report sums: by the time
  // or by the shift number of the document, from `from` to `to` inclusive.
  struct ShiftFilter {
    bool byTime = false;
    uint32_t from = 0;
    uint32_t to = 0;
    bool accepts(const DocDescriptor& descriptor) const;
  };
  // What a report prints between the registration header and the foot: a
  // title (none when empty), its own lines, and its counter blocks, each
  // sent on its own; all of it made before anything is printed.
  struct ReportBody {
    std::string title;
    std::vector<std::string> lines;
    std::vector<Bytes> blocks;
  };

  // Command 177 (reports_worker.cc).
  CoreApiResult report(const Bytes& data);
  int runReport(uint8_t type, const Bytes& parameters);
  // The body of a report of the type; 0 or the code that refuses it.
  int prepareReport(uint8_t type, const Bytes& parameters, ReportBody* body);
  int printReport(const ReportBody& body);
  // The X-report's lines and blocks (types 1 and 4); 0 or 5.
  int shiftReport(bool withSections, ReportBody* body);
  // Types 5 and 6 (report_ranges.cc): the range of documents to sum, its
  // filter and printed line; 0 or the code that ends the report.
  int preparePeriod(const Bytes& parameters, uint32_t* first, uint32_t* last, ShiftFilter* filter,
                    std::string* line);
  int prepareShiftRange(const Bytes& parameters, uint32_t* first, uint32_t* last, ShiftFilter* filter,
                        std::string* line);
  // Sums the counters of the accepted shift closing documents first..last
  // into *sum; 17 when there is none, 5 or the archive's code when a
  // descriptor or a closing document cannot be read or verified.
  int sumClosedShifts(uint32_t first, uint32_t last, const ShiftFilter& filter, GrossTotals* sum);

  // Command 58 (control_tape.cc).
  CoreApiResult controlTape(const Bytes& data);
  // The receipts from first to the last document, each read and verified
  // once and let go: 0 with their numbers in order, or the code that
  // refuses the tape.
  int tapeReceipts(uint32_t first, std::vector<uint32_t>* receipts);
  // Lists them; 0 or the failure's code, with the last receipt listed in
  // whole in *listed.
  int listReceipts(const std::vector<uint32_t>& receipts, uint32_t* listed);

  // Command 178 (document_copy.cc): the pieces of the copy, in order; 0 or
  // 255 for a document of kinds 1 to 4 that is not of its kind's class.
  CoreApiResult copy(const Bytes& data);
  static int copyPieces(const BaseWorkDocument& document, std::vector<Bytes>* pieces);

  // Stored document n, rebuilt by the archive (which checks its descriptor
  // and record) and verified against its fiscal sign with the device key:
  // 0, or the archive's code, or 5 (with a diagnostic line) for a sign that
  // does not verify.
  int readVerified(uint32_t n, std::shared_ptr<BaseWorkDocument>* out);

  // Pieces shared by the reports and the tape. The shift's lines, code
  // page 866: "СМЕНА\t" and "ОТКРЫТА\t", each followed by its value.
  static const char kShiftLine[];
  static const char kOpenedLine[];
  int send(const Bytes& bytes) { return printer_.printDocument(bytes); }
  // One line with the title attributes (centred, bold, font 0).
  static Bytes titleLine(const std::string& text);
  // One line with the line attributes (left, font 0).
  static Bytes plainLine(const std::string& text, bool cut = false);
  // A time as the reports print it: local time, "%d.%m.%Y %H:%M:%S".
  static std::string reportTime(uint32_t t);
  // The model name and the factory number, with the line attributes and a
  // cut: the last line of every report and tape.
  Bytes closingLine() const;
  // The registration in force.
  const RegData& regData() const { return *reg_; }

  PrinterPort& printer_;
  ArchiveStorage* archive_;
  std::shared_ptr<const RegData> reg_;
};
