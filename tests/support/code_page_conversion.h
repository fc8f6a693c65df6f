// Whether the C library here converts between UTF-8 and code page 866
// (iconv). The host's C library does; the cross toolchain's, which the
// board's tests run on under qemu-user, comes without its conversion
// modules. The tests of text conversion skip themselves where it is
// missing, so that the rest of their suite still runs there.
#pragma once

#include <iconv.h>

#include <gtest/gtest.h>

inline bool cp866ConversionAvailable() {
  for (const char* to : {"CP866", "UTF-8"}) {
    const char* from = to[0] == 'C' ? "UTF-8" : "CP866";
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
  }
  return true;
}

// Ends the test as skipped, with the reason, when there is no conversion.
#define SKIP_WITHOUT_CP866_CONVERSION()                                                       \
  do {                                                                                        \
    if (!cp866ConversionAvailable())                                                          \
      GTEST_SKIP() << "the C library here cannot convert between UTF-8 and code page 866 " \
                      "(iconv_open fails: no conversion modules)";                           \
  } while (0)
