/*
 * Makes an id out of the transaction's own content and leaves an id that is already set alone.
 */
#include "link/core_transaction.h"

#include "encoding/coding.h"
#include "encoding/crc.h"

uint32_t CoreTransaction::assignId(time_t now, const std::function<int()>& random) {
  if (id != 0) return id;
  Bytes seed;
  seed.reserve(data.size() + 7);
  seed.push_back(static_cast<uint8_t>(command));
  putFixed32(&seed, static_cast<uint32_t>(now));
  seed.insert(seed.end(), data.begin(), data.end());
  // The random bytes stand last, so a retry rewrites just these two.
  const size_t randomAt = seed.size();
  seed.resize(randomAt + 2);
  do {
    seed[randomAt] = static_cast<uint8_t>(random() & 0xFF);
    seed[randomAt + 1] = static_cast<uint8_t>(random() & 0xFF);
    id = crc32(seed);
  } while (id == 0);
  return id;
}
