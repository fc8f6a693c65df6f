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
