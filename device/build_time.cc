/*
 * Parses a fixed build stamp on the first call and returns the stored result afterwards.
 */
#include "device/build_time.h"

#include <cstring>

namespace {

time_t parseBuildStamp() {
  struct tm stamp;
  std::memset(&stamp, 0, sizeof stamp);
  strptime("Jul  6 2022 10:39:05", "%b %d %Y %H:%M:%S", &stamp);
  // Lets mktime work out whether daylight saving time applied on that date.
  stamp.tm_isdst = -1;
  return mktime(&stamp);
}

}  // namespace

time_t buildTime() {
  static const time_t stamp = parseBuildStamp();
  return stamp;
}
