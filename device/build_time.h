#pragma once

#include <ctime>

// The build stamp "Jul  6 2022 10:39:05" as a calendar time in local time:
// the earliest time the clock may show.
time_t buildTime();
