/*
 * Formats through a 64-byte buffer; text over 63 bytes comes back empty.
 */
#include "board/local_time.h"

std::string formatLocalTime(time_t t, const char* pattern) {
  struct tm local;
  localtime_r(&t, &local);
  char text[64];
  const size_t length = strftime(text, sizeof text, pattern, &local);
  return std::string(text, length);
}
