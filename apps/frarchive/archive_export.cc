#include "frarchive/archive_export.h"

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "board/local_time.h"
#include "device/device.h"
#include "encoding/crc.h"
#include "encoding/hex.h"
#include "encoding/tlv.h"
#include "frarchive/stored_items.h"
#include "storage/tax_rate.h"

namespace af = archive_format;
// Members keep the order they are set in, which the shape documents.
using json = nlohmann::ordered_json;

namespace {

// The fiscal data format's tags are the storage tags less this.
constexpr uint16_t kStorageTagOffset = 10000;

constexpr uint16_t kOperationTypeTag = 11054;
constexpr uint16_t kTaxCodeTag = 11199;
constexpr uint16_t kPositionTag = 11059;

// The tax rates a receipt stores with it (1310x), by tax code (index + 1):
// what its positions' tax codes name.
using ReceiptRates = std::map<uint8_t, TaxRate>;

ReceiptRates ratesOf(const TlvList& items) {
  ReceiptRates rates;
  for (const Tlv& item : items) {
    TaxRate rate;
    size_t index = 0;
    Decimal total;
    if (TaxRate::fromStorage(item, &rate, &index, &total)) rates[static_cast<uint8_t>(index + 1)] = rate;
  }
  return rates;
}

// The format's operation type (1054: 1 income, 2 income return, 3 expense,
// 4 expense return) of the register's 0 sale, 1 purchase, 2 sale return and
// 3 purchase return; the register's other types have none.
bool formatOperationType(uint8_t type, int* out) {
  static const int kFormatTypes[] = {1, 3, 2, 4};
  if (type > 3) return false;
  *out = kFormatTypes[type];
  return true;
}

json itemsJson(const TlvList& items, const ReceiptRates& rates);

// An item of the register's own, under a name of its own and its storage
// tag rather than a format tag.
json ownItem(const char* own, const Tlv& item) {
  json out = json::object();
  out["own"] = own;
  out["storage_tag"] = item.tag();
  out["name"] = stored_items::findTag(item.tag())->name;
  return out;
}

// The operation type: under 1054 with the format's value where it has one,
// the register's own code beside it; otherwise under the register's name.
json operationTypeJson(const Tlv& item) {
  bool ok = false;
  const uint8_t type = item.toByte(&ok);
  int formatType = 0;
  if (ok && formatOperationType(type, &formatType)) {
    json out = json::object();
    out["tag"] = item.tag() - kStorageTagOffset;
    out["name"] = stored_items::findTag(item.tag())->name;
    out["value"] = formatType;
    out["operation_type"] = type;
    return out;
  }
  json out = ownItem("operation_type", item);
  if (ok) {
    out["value"] = type;
  } else {
    out["hex"] = toHex(item.value());
  }
  return out;
}

// A position's tax code is the index of the register's own tax table, not
// the format's rate code: under the register's name, with the rate and mode
// the receipt stored for it.
json taxIndexJson(const Tlv& item, const ReceiptRates& rates) {
  static const char* const kModes[] = {"whole", "included", "added", "not set"};
  json out = ownItem("tax_index", item);
  bool ok = false;
  const uint8_t code = item.toByte(&ok);
  if (!ok) {
    out["hex"] = toHex(item.value());
    return out;
  }
  out["value"] = code;
  const auto rate = rates.find(code);
  if (rate != rates.end()) {
    out["rate"] = rate->second.rate().toString();
    out["mode"] = kModes[rate->second.mode()];
  }
  return out;
}

json itemJson(const Tlv& item, const ReceiptRates& rates) {
  if (item.tag() == kOperationTypeTag) return operationTypeJson(item);
  if (item.tag() == kTaxCodeTag) return taxIndexJson(item, rates);
  json out = json::object();
  if (item.tag() > kStorageTagOffset) {
    out["tag"] = item.tag() - kStorageTagOffset;
  } else {
    out["storage_tag"] = item.tag();
  }
  const stored_items::TagInfo* info = stored_items::findTag(item.tag());
  if (info) out["name"] = info->name;
  std::string shown;
  if (info && info->form == stored_items::Form::kContainer) {
    bool whole = false;
    const TlvList inner = item.toStlv(&whole);
    if (whole) {
      // Only a position's tax codes name the receipt's rates.
      out["value"] = itemsJson(inner, item.tag() == kPositionTag ? rates : ReceiptRates());
      return out;
    }
  } else if (info && stored_items::valueText(item, info->form, &shown)) {
    switch (info->form) {
      case stored_items::Form::kByte:
      case stored_items::Form::kUint16:
      case stored_items::Form::kUint32:
        // valueText wrote the number's decimal digits.
        out["value"] = std::stoull(shown);
        break;
      case stored_items::Form::kText:
        // A fixed field's padding is no part of the text.
        while (!shown.empty() && shown.back() == '\0') shown.pop_back();
        out["value"] = shown;
        break;
      default:
        out["value"] = shown;
        break;
    }
    return out;
  }
  out["hex"] = toHex(item.value());
  return out;
}

json itemsJson(const TlvList& items, const ReceiptRates& rates) {
  json out = json::array();
  for (const Tlv& item : items) out.push_back(itemJson(item, rates));
  return out;
}

// Compact JSON; a byte that is not UTF-8 (in a path) becomes U+FFFD rather
// than an exception.
std::string text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// What the sign check of a document needs: the archive's own copies of the
// identity records, with the key and model record of the identity memory,
// as frarchive verify rebuilds documents.
class SignCheck {
 public:
  SignCheck(board::Board& board, const std::string& path, const IdentityRecords& identity)
      : identity_(identity), device_(board), archive_(device_, path) {
    auto file = board.openFile(path, board::OpenMode::kRead);
    Bytes image(kRegDataSize, 0);
    RegData registration;
    if (file && file->readAt(af::kRegDataOffset, image.data(), image.size()) == static_cast<long>(image.size())) {
      registration.setImage(image);
    }
    device_.identity.setModelData(identity.model);
    device_.identity.setRegData(registration);
    device_.identity.setDeviceId(identity.deviceId);
    opened_ = archive_.openForReading();
  }

  bool verifies(uint32_t n) {
    std::shared_ptr<BaseWorkDocument> document;
    if (!opened_ || archive_.readDocument(n, &document) != 0 || !document) return false;
    return document->verifySign(identity_.deviceId, identity_.model.factoryNumber());
  }

 private:
  const IdentityRecords& identity_;
  Device device_;
  ArchiveStorage archive_;
  bool opened_ = false;
};

// The record of a descriptor that checks out, or the reason it is not read.
bool readRecord(board::Board& board, const std::string& path, uint32_t n, const DocDescriptor& d, Bytes* record,
                std::string* reason) {
  if (d.headerCrc() != d.computeHeaderCrc()) {
    *reason = "the descriptor's check word is wrong";
    return false;
  }
  if (d.docNumber() != n) {
    *reason = "the descriptor names document " + std::to_string(d.docNumber());
    return false;
  }
  auto file = board.openFile(path, board::OpenMode::kRead);
  record->assign(d.length(), 0);
  if (d.length() == 0 || !file ||
      file->readAt(d.fileOffset(), record->data(), record->size()) != static_cast<long>(record->size())) {
    *reason = "the record cannot be read";
    return false;
  }
  const size_t covered = checkedRecordLength(*record, d.docKind());
  if (covered == 0 || crc16(record->data(), covered) != d.dataCrc()) {
    *reason = "the record's check word is wrong";
    return false;
  }
  // The data check word of a receipt ends at its operation type; its
  // positions are covered by the record check word (zero in receipts
  // stored before it existed).
  if (d.recordCheck() != 0 && crc32(*record) != d.recordCheck()) {
    *reason = "the record's whole check word is wrong";
    return false;
  }
  if ((*record)[0] != d.docKind()) {
    *reason = "the record's kind differs from its descriptor's";
    return false;
  }
  return true;
}

json documentJson(const DocDescriptor& d) {
  json out = json::object();
  out["number"] = d.docNumber();
  out["kind"] = stored_items::kindName(d.docKind());
  out["kind_code"] = d.docKind();
  out["time"] = formatLocalTime(static_cast<time_t>(d.dateTime()), "%Y-%m-%d %H:%M:%S");
  out["shift"] = d.shiftNumber();
  out["cashier"] = d.cashierNumber();
  out["registration"] = d.regDocNumber();
  out["sign"] = d.fiscalSign();
  return out;
}

}  // namespace

ExportOutcome exportArchive(board::Board& board, const std::string& path, const IdentityRecords* identity,
                            std::FILE* out, std::FILE* errors) {
  ExportOutcome outcome;
  Device device(board);
  ArchiveStorage archive(device, path);
  DocDescriptor last;
  if (!archive.openForReading() || !archive.lastDescriptor(&last)) return outcome;
  outcome.opened = true;
  outcome.count = last.isUnused() ? 0 : std::min(last.docNumber(), af::kMaxDocuments);
  std::unique_ptr<SignCheck> signs;
  if (identity) signs = std::make_unique<SignCheck>(board, path, *identity);

  json damaged = json::array();
  std::fprintf(out, "{\"file\":%s,\"documents\":[", text(json(path)).c_str());
  for (uint32_t n = 1; n <= outcome.count; ++n) {
    DocDescriptor d;
    Bytes record;
    std::string reason = "the descriptor cannot be read";
    if (!archive.readDescriptor(n, &d) || !readRecord(board, path, n, d, &record, &reason)) {
      damaged.push_back({{"document", n}, {"reason", reason}});
      std::fprintf(errors, "frarchive: document %u: %s\n", n, reason.c_str());
      ++outcome.damaged;
      continue;
    }
    json document = documentJson(d);
    if (signs) document["sign_verified"] = signs->verifies(n);
    // The items follow the kind byte back to back, as one container holds them.
    bool whole = false;
    const TlvList items = Tlv(1, Bytes(record.begin() + 1, record.end())).toStlv(&whole);
    document["tags"] = itemsJson(items, ratesOf(items));
    if (!whole && record.size() > 1) {
      // What splits is exported; the rest is named.
      damaged.push_back({{"document", n}, {"reason", "the record's items do not split whole"}});
      std::fprintf(errors, "frarchive: document %u: the record's items do not split whole\n", n);
      ++outcome.damaged;
    }
    std::fprintf(out, "%s%s", outcome.exported > 0 ? "," : "", text(document).c_str());
    ++outcome.exported;
  }
  std::fprintf(out, "],\"count\":%u,\"damaged\":%s}\n", outcome.count, text(damaged).c_str());
  return outcome;
}
