// How frarchive shows a stored document: the name of each storage tag, its
// value in the form its tag gives it, and the name of each document kind.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/tlv.h"

namespace stored_items {

// The kind's name ("receipt", "shift open", ...); "kind N" for another byte.
std::string kindName(uint8_t kind);

// How a storage tag's value is encoded and shown: a byte, a 16-bit or a
// 32-bit number, a time (local "YYYY-MM-DD HH:MM:SS"), money ("12.34", a VLN
// of kopecks), a quantity (an FVLN, "1.500"), text (code page 866, shown in
// UTF-8) or a container of items (an STLV).
enum class Form { kByte, kUint16, kUint32, kTime, kMoney, kQuantity, kText, kContainer };

struct TagInfo {
  const char* name;  // "total", "price", ...
  Form form;
};

// The name and form of a storage tag the register writes; null for another.
const TagInfo* findTag(uint16_t tag);

// The value as text in the given form (empty for a container); false when
// the bytes do not fit the form.
bool valueText(const Tlv& item, Form form, std::string* out);

// One item as shown: its tag, the tag's name ("" for an unknown tag) and
// its value as text, with the items of a container one level deeper.
struct ShownItem {
  uint16_t tag;
  std::string name;
  std::string value;  // empty for a container
  int depth;
};

// The items of a stored record after its kind byte, in stored order.
// Texts are code page 866 and are shown in UTF-8; an unknown tag's value,
// or one whose encoding does not fit its tag, in hexadecimal.
std::vector<ShownItem> showItems(const Bytes& record);

}  // namespace stored_items
