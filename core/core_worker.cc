#include "core/core_worker.h"

#include "board/local_time.h"
#include "core/command_table.h"
#include "core/config_worker.h"
#include "base/result_codes.h"
#include "printing/print_form.h"
#include "printing/print_layout.h"
#include "archive/archive_startup.h"
#include "storage/identity_eeprom.h"
#include "storage/printer_settings.h"
#include "storage/reg_print.h"
#include "workers/reports_worker.h"

namespace {

// Both the pause after a timed pass and the longest wait of an idle event-paced one, so an idle
// loop notices a stop within about 20 ms in either mode.
constexpr int kMainLoopPeriodMs = 20;

// Printed texts, code page 866.
const char kFactoryNumberPrefix[] = "\x87\x8D ";  // "ЗН "
// "НЕ УСТАНОВЛЕН ЗАВОДСКОЙ НОМЕР"
const char kNoFactoryNumber[] =
    "\x8D\x85 \x93\x91\x92\x80\x8D\x8E\x82\x8B\x85\x8D \x87\x80\x82\x8E\x84\x91\x8A\x8E\x89 \x8D\x8E\x8C\x85\x90";

constexpr size_t kPrintTextHeaderSize = 4;
constexpr size_t kSerialNumberSize = 10;

}  // namespace

CoreWorker::CoreWorker(Device& device) : CoreWorker(device, std::make_unique<PrinterPort>(device)) {}

CoreWorker::CoreWorker(Device& device, std::unique_ptr<PrinterPort> printer)
    : BaseWorker(device), printer_(std::move(printer)) {}

void CoreWorker::init() {
  loadAtStartup();
  printStartupReport();
}

void CoreWorker::loadAtStartup() {
  // The reset comes first because the steps below raise flags; done later, it would wipe an
  // identityError just set.
  device_.status.resetStatus();
  device_.tables.load();
  if (!IdentityEeprom(device_.board).loadIdentity(&device_.identity)) {
    device_.status.setFlag(FrStatus::identityError, true);
  }
  loadArchiveAtStartup(device_, &archive_);
}

void CoreWorker::run(Pacing pacing) {
  static const std::atomic<bool> never{false};
  run(never, pacing);
}

void CoreWorker::run(const std::atomic<bool>& stop, Pacing pacing) {
  queue_.setPacing(pacing, &device_.board);
  while (!stop) {
    if (pacing == Pacing::kTimed) {
      pollOnce();
      device_.board.pause(kMainLoopPeriodMs);
    } else if (!pollOnce()) {
      queue_.waitForTransaction();
    }
  }
}

bool CoreWorker::pollOnce() {
  CoreTransaction transaction;
  if (!queue_.pop(transaction)) return false;
  CoreApiResult result = dispatch(transaction);
  // Set in one place for every route, refusals included, since the results built in this class
  // carry only a status and data.
  result.id = transaction.id;
  queue_.postResult(result);
  return true;
}

CoreApiResult CoreWorker::dispatch(const CoreTransaction& transaction) {
  const CommandInfo* info = findCommand(transaction.command);
  if (!info) return CoreApiResult(result::kUnknownCommand);
  switch (info->route) {
    case CommandRoute::kCore:
      return handleCoreCommand(transaction);
    case CommandRoute::kConfig:
      return ConfigWorker(device_).handle(transaction);
    case CommandRoute::kDocuments:
      return DocumentsWorker(device_, *printer_, archive_.get(), currentDocument_).handle(transaction);
    case CommandRoute::kReports:
      return ReportsWorker(device_, *printer_, archive_.get()).handle(transaction);
    case CommandRoute::kLink:
      break;
  }
  return CoreApiResult(result::kUnknownCommand);
}

CoreApiResult CoreWorker::handleCoreCommand(const CoreTransaction& transaction) {
  switch (transaction.command) {
    case 54:
    case 55:
    case 56:
    case 57:
      return readArchiveBlock(transaction.command);
    case 63:
      return setSerialNumber(transaction.data);
    case 192:
      return CoreApiResult(printer_->queryStatus());
    case 195:
      return printText(transaction.data);
    case 196:
      if (transaction.data.empty()) return CoreApiResult(result::kBadData);
      return CoreApiResult(printer_->writeRaw(transaction.data));
    case 197:
      return CoreApiResult(printer_->feedAndCut());
    default:
      return CoreApiResult(result::kUnknownCommand);
  }
}

CoreApiResult CoreWorker::readArchiveBlock(uint32_t command) {
  // Command codes 54 to 57 index this array, so 56 reads kBlocks[2], the gross totals. The order
  // must follow the codes, and the caller must pass no other code.
  static constexpr ArchiveBlock kBlocks[] = {ArchiveBlock::kShiftCounters, ArchiveBlock::kRegistrationCounters,
                                             ArchiveBlock::kGrossTotals, ArchiveBlock::kSectionTotals};
  Bytes block;
  if (!archive_ || !archive_->readBlock(kBlocks[command - 54], &block)) {
    return CoreApiResult(result::kArchiveNotUsable);
  }
  return CoreApiResult(result::kOk, std::move(block));
}

CoreApiResult CoreWorker::printText(const Bytes& data) {
  if (data.size() < kPrintTextHeaderSize) return CoreApiResult(result::kBadData);
  const uint8_t alignment = data[1], style = data[3];
  PrintAttributes attributes;
  attributes.setLineSpacing(data[0] % 6);
  uint32_t styleValue = alignment == 1 ? 0x05000000u : alignment == 2 ? 0x03000000u : 0x01000000u;
  attributes.setFont(data[2] & 3);
  if (style & 0x01) styleValue |= PrintAttributes::kBold;
  if (style & 0x02) styleValue |= PrintAttributes::kHostStyleFlag;
  if (style & 0x04) styleValue |= PrintAttributes::kInverse;
  if (style & 0x08) styleValue |= PrintAttributes::kDoubleSize;
  attributes.setStyle(styleValue);
  const bool cut = (style & 0x10) != 0;
  // The host's text is laid out, never sent as printer commands.
  PrintForm form(printableLines(std::string(data.begin() + kPrintTextHeaderSize, data.end())), attributes);
  return CoreApiResult(printer_->printDocument(form.render(cut)));
}

// The order of the checks decides the answer: once a valid number is stored, kSerialNumberSet
// comes before length and permission are looked at, and a wrong length is reported before a
// missing permission.
CoreApiResult CoreWorker::setSerialNumber(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  const int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  auto current = device_.identity.getModelData();
  if (current->isValid()) return CoreApiResult(result::kSerialNumberSet);
  if (body.size() != kSerialNumberSize) return CoreApiResult(result::kBadData);
  if (!(cashier.permissions & kPermissionSerialNumber)) return CoreApiResult(result::kNoPermission);
  for (uint8_t digit : body) {
    if (digit < '0' || digit > '9') return CoreApiResult(result::kBadData);
  }
  // Edits a copy, so a refusal further down leaves the identity in use unchanged.
  ModelData record = *current;
  record.setModelCode(kVirtualModelCode);
  record.setModelName(kVirtualModelName);
  record.setFactoryNumber(textOf(body));
  if (!record.applyCheck(device_.identity.getDeviceId())) return CoreApiResult(result::kBadData);
  if (!IdentityEeprom(device_.board).writeModelData(record)) {
    device_.status.setFlag(FrStatus::identityError, true);
    return CoreApiResult(result::kIdentityFailure);
  }
  // The record in use changes only after the EEPROM write succeeded, so it never gets ahead of the
  // stored one.
  device_.identity.setModelData(record);
  return CoreApiResult(result::kOk);
}

void CoreWorker::printStartupReport() {
  setDefaultPaperWidth(loadPrinterSettings(device_.board).paperWidth);
  printer_->ensureOpen();
  printer_->initPrinter();
  printer_->queryStatus();

  auto model = device_.identity.getModelData();
  const PrintForm header =
      styledForm(3, PrintAttributes::kStyleTitle,
                 {model->modelName(),
                  model->isValid() ? kFactoryNumberPrefix + model->factoryNumber() : kNoFactoryNumber,
                  formatLocalTime(device_.board.now(), "%d.%m.%Y %H:%M")});

  auto reg = device_.identity.getRegData();
  // The argument of render is the cut, as in printText. The header of a registered device stays
  // uncut because the registration parts follow it in the same slip.
  const Bytes slip = reg->isValid()
                         ? concat({header.render(false), printRegHeader(*reg), printRegFooter(*reg, true)})
                         : header.render(true);
  printer_->printDocument(slip);
}
