/*
 * Splits the time into the seconds and nanoseconds nanosleep takes: 1500 becomes 1 and 500000000.
 */
#include "base/sleep.h"

#include <cerrno>
#include <ctime>

void sleepMs(int n) {
  if (n <= 0) return;
  struct timespec request;
  request.tv_sec = n / 1000;
  request.tv_nsec = static_cast<long>(n % 1000) * 1000000L;
  struct timespec remaining;
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}
