// The root of the fiscal document family: the fields and operations every
// document shares.
//
// Class tree: BaseDocument <- BaseWorkDocument <- the concrete documents
// (FiscalizationDocument, CloseCycleDoc, ReceiptDoc, ArchiveCloseDoc,
// CashCtrlDocument, CycleOpenDocument). Documents are made by createDocument
// (documents/create_document.h) and held as std::shared_ptr<BaseWorkDocument>;
// the concrete class is reached with a dynamic cast.
//
// BaseDocument holds the kind, copies of the model and registration records
// taken at creation, the shift number, the date and time, the fiscal sign and
// the cashier record. BaseWorkDocument (documents/base_work_document.h) adds
// the document numbers, the stored form, the fiscal sign and the host
// operations.
//
// A document belongs to one Device, which must outlive it: it reads the
// shift status there and reports unknown stored items on its board.
// Documents take no lock of their own and are used on the main thread only;
// the documents worker keeps the document in progress under its own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "documents/document_kind.h"
#include "base/bytes.h"
#include "storage/cashier_table.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

struct Device;
class BaseWorkDocument;

// Storage tags of the common items of every stored document.
constexpr uint16_t kDocNumberTag = 11040;
constexpr uint16_t kRegDocNumberTag = 12117;
constexpr uint16_t kCashierNameTag = 11021;
constexpr uint16_t kDateTimeTag = 11012;
constexpr uint16_t kFiscalSignTag = 11077;
constexpr uint16_t kShiftNumberTag = 11038;

class BaseDocument {
 public:
  virtual ~BaseDocument() = default;
  BaseDocument(const BaseDocument&) = delete;
  BaseDocument& operator=(const BaseDocument&) = delete;

  DocumentKind docKind() const { return kind_; }
  Device& device() const { return device_; }

  const ModelData& modelData() const { return modelData_; }
  void setModelData(const ModelData& record) { modelData_ = record; }
  const RegData& regData() const { return regData_; }
  void setRegData(const RegData& record) { regData_ = record; }
  // The archive number of the registration copy (filled from the archive by
  // the documents worker when it is 0).
  void setArchiveNumber(uint32_t n) { regData_.setArchiveNumber(n); }

  uint16_t shiftNumber() const { return shiftNumber_; }
  void setShiftNumber(uint16_t n) { shiftNumber_ = n; }
  // Seconds since the epoch; the moment the document was completed.
  uint32_t dateTime() const { return dateTime_; }
  void setDateTime(uint32_t t) { dateTime_ = t; }
  // 0 until sign has run.
  uint32_t fiscalSign() const { return fiscalSign_; }
  void setFiscalSign(uint32_t sign) { fiscalSign_ = sign; }
  const Cashier& cashier() const { return cashier_; }
  void setCashier(const Cashier& cashier) { cashier_ = cashier; }
  void setCashierName(const std::string& name) { cashier_.name = name; }

  // The kind is one of the seven, the fiscal sign is not 0, and the cashier,
  // model and registration records are valid.
  virtual bool isValid() const;

  // An independent copy of the same class (made empty, then filled by
  // copyTo).
  virtual std::shared_ptr<BaseWorkDocument> clone() const = 0;

  // Whether the fiscal sign is the one sign() would store for this key
  // (the 16-byte device identifier) and factory number.
  virtual bool verifySign(const Bytes& key, const std::string& factoryNumber) const = 0;
  // Computes the fiscal sign; false (sign unchanged) when the identity
  // records do not check out with the key.
  virtual bool sign(const Bytes& key, const std::string& factoryNumber) = 0;

  // The printed title of the document, code page 866.
  virtual std::string title() const = 0;

  // Printer bytes of the head: the registration header (when the
  // registration is valid), the title centred and bold (font 1) and the
  // "КАССИР" line with the cashier's name (font 1, left); no cut.
  virtual Bytes printHeader() const;
  // Printer bytes of the foot; the cut flag ends them with a cut.
  virtual Bytes printFooter(bool cut) const = 0;

  // Copies this document's fields into `other` when both are of the same
  // kind and returns it; a document of another kind is returned unchanged,
  // and null stays null.
  virtual std::shared_ptr<BaseWorkDocument> copyTo(const std::shared_ptr<BaseWorkDocument>& other) const;

 protected:
  // A null record gives the record's default value.
  BaseDocument(Device& device, DocumentKind kind, const std::shared_ptr<const ModelData>& modelData,
               const std::shared_ptr<const RegData>& regData, const Cashier& cashier);

  // The registration copy, for the kind that makes a registration (its host
  // items and check word go into it).
  RegData* mutableRegData() { return &regData_; }

 private:
  Device& device_;
  const DocumentKind kind_;
  ModelData modelData_;
  RegData regData_;
  uint16_t shiftNumber_ = 0;
  uint32_t dateTime_ = 0;
  uint32_t fiscalSign_ = 0;
  Cashier cashier_;
};
