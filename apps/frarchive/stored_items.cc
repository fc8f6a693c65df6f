/*
 * Turns the bytes of a stored record into names and readable values. One table gives each known
 * storage tag its name and form; valueText decodes a value by that form, and findTag lends table
 * entries to callers that build their own output, as the JSON export does. showItems drops the
 * kind byte, splits the rest into items and walks them recursively into one flat list, where depth
 * records the nesting. Tags without an entry, and values that do not fit their form, come out in
 * hexadecimal.
 */
#include "frarchive/stored_items.h"

#include <cstdio>
#include <map>

#include "board/local_time.h"
#include "client/line_text.h"
#include "encoding/coding.h"
#include "encoding/hex.h"

namespace stored_items {
namespace {

// The table is built on the first call, which the language makes safe between threads, and does
// not change afterwards. Names are not unique ("cash" is both 11031 and 11136), so only the tag
// identifies an item. A new entry changes the output of both show and export.
const std::map<uint16_t, TagInfo>& tags() {
  static const std::map<uint16_t, TagInfo> table = {
      {11009, {"address", Form::kText}},
      {11012, {"date and time", Form::kTime}},
      {11018, {"user INN", Form::kText}},
      {11020, {"total", Form::kMoney}},
      {11021, {"cashier", Form::kText}},
      {11023, {"quantity", Form::kQuantity}},
      {11030, {"name", Form::kText}},
      {11031, {"cash", Form::kMoney}},
      {11037, {"registration number", Form::kText}},
      {11038, {"shift number", Form::kUint16}},
      {11040, {"document number", Form::kUint32}},
      {11041, {"archive number", Form::kUint32}},
      {11042, {"receipt number", Form::kUint16}},
      {11043, {"sum", Form::kMoney}},
      {11048, {"user name", Form::kText}},
      {11054, {"operation type", Form::kByte}},
      {11059, {"position", Form::kContainer}},
      {11077, {"fiscal sign", Form::kUint32}},
      {11079, {"price", Form::kMoney}},
      {11081, {"electronic", Form::kMoney}},
      {11102, {"tax amount", Form::kMoney}},
      {11118, {"receipts", Form::kUint32}},
      {11129, {"sales", Form::kContainer}},
      {11130, {"sale returns", Form::kContainer}},
      {11131, {"purchases", Form::kContainer}},
      {11132, {"purchase returns", Form::kContainer}},
      {11136, {"cash", Form::kMoney}},
      {11138, {"electronic", Form::kMoney}},
      {11157, {"gross totals", Form::kContainer}},
      {11158, {"counters since the registration", Form::kContainer}},
      {11163, {"product code", Form::kText}},
      {11187, {"place", Form::kText}},
      {11194, {"shift counters", Form::kContainer}},
      {11199, {"tax code", Form::kByte}},
      {11201, {"total sum", Form::kMoney}},
      {11300, {"section", Form::kContainer}},
      {11301, {"section number", Form::kByte}},
      {11302, {"section name", Form::kText}},
      {11303, {"discount number", Form::kByte}},
      {11304, {"discount amount", Form::kMoney}},
      {12000, {"extra attribute", Form::kText}},
      {12001, {"deposits", Form::kUint16}},
      {12002, {"deposit sum", Form::kMoney}},
      {12003, {"withdrawals", Form::kUint16}},
      {12004, {"withdrawal sum", Form::kMoney}},
      {12108, {"measure unit", Form::kText}},
      {12117, {"registration document", Form::kUint32}},
      {13102, {"tax mode", Form::kByte}},
      {13103, {"tax rate", Form::kUint16}},
      {13104, {"tax name", Form::kText}},
      {13105, {"tax rate 1", Form::kContainer}},
      {13106, {"tax rate 2", Form::kContainer}},
      {13107, {"tax rate 3", Form::kContainer}},
      {13108, {"tax rate 4", Form::kContainer}},
      {13109, {"tax rate 5", Form::kContainer}},
      {13110, {"tax sum 1", Form::kMoney}},
      {13111, {"tax sum 2", Form::kMoney}},
      {13112, {"tax sum 3", Form::kMoney}},
      {13113, {"tax sum 4", Form::kMoney}},
      {13114, {"tax sum 5", Form::kMoney}},
  };
  return table;
}

}  // namespace

// The decoders clear ok when the bytes do not fit. *out is written even then, so a caller must
// look at the result before using the text. Text and containers are not checked and return true.
bool valueText(const Tlv& item, Form form, std::string* out) {
  bool ok = true;
  switch (form) {
    case Form::kByte: *out = std::to_string(item.toByte(&ok)); break;
    case Form::kUint16: *out = std::to_string(item.toUint16(&ok)); break;
    case Form::kUint32: *out = std::to_string(item.toUint32(&ok)); break;
    case Form::kTime: {
      const uint32_t t = item.toUnixTime(&ok);
      *out = formatLocalTime(static_cast<time_t>(t), "%Y-%m-%d %H:%M:%S");
      break;
    }
    case Form::kMoney:
      // The amount must fit the 64-bit integer it is cast to, hence one to eight bytes. It counts
      // kopecks, so 1234 is shown as 12.34.
      ok = !item.value().empty() && item.value().size() <= 8;
      *out = Decimal(100, static_cast<int64_t>(item.toVln())).toString();
      break;
    case Form::kQuantity: *out = item.toFvln(&ok).toString(); break;
    case Form::kText: *out = cp866ToUtf8(textOf(item.value())); break;
    case Form::kContainer: out->clear(); break;
  }
  return ok;
}

namespace {

// Appends the items to out in stored order, calling itself for a container's contents.
void show(const TlvList& items, int depth, std::vector<ShownItem>* out) {
  for (const Tlv& item : items) {
    const auto known = tags().find(item.tag());
    ShownItem shown{item.tag(), "", "", depth};
    std::string value;
    if (known != tags().end() && valueText(item, known->second.form, &value)) {
      shown.name = known->second.name;
      shown.value = value;
      if (known->second.form == Form::kContainer) {
        // The container goes in before its contents; showOne in main.cc relies on this order to
        // nest its JSON.
        out->push_back(shown);
        show(item.toStlv(), depth + 1, out);
        continue;
      }
    } else {
      // A known tag keeps its name when its value does not decode, so only the value falls back to
      // hexadecimal.
      if (known != tags().end()) shown.name = known->second.name;
      shown.value = toHex(item.value());
    }
    out->push_back(shown);
  }
}

}  // namespace

// The pointer leads into the static table: it stays valid while the program runs, and the caller
// must not free it.
const TagInfo* findTag(uint16_t tag) {
  const auto known = tags().find(tag);
  return known == tags().end() ? nullptr : &known->second;
}

std::string kindName(uint8_t kind) {
  static const char* const kNames[] = {"fiscalization", "shift close",     "receipt",   "archive close",
                                       "cash deposit",  "cash withdrawal", "shift open"};
  // Kinds count from 1 and the array from 0, so 3 gives "receipt". Both 0 and 8 are outside and
  // come out as "kind 0" and "kind 8". A new name needs the upper bound raised too.
  if (kind >= 1 && kind <= 7) return kNames[kind - 1];
  return "kind " + std::to_string(kind);
}

std::vector<ShownItem> showItems(const Bytes& record) {
  std::vector<ShownItem> out;
  // The bytes after the kind are wrapped in a temporary item so that toStlv can split them; its
  // tag 1 never reaches the output. The size test keeps begin() + 1 valid for an empty record, and
  // a record of only the kind byte gives an empty list.
  if (record.size() > 1) show(Tlv(1, Bytes(record.begin() + 1, record.end())).toStlv(), 0, &out);
  return out;
}

}  // namespace stored_items
