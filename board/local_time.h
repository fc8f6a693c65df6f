#pragma once

#include <ctime>
#include <string>

// A calendar time as local time text in a strftime pattern.
std::string formatLocalTime(time_t t, const char* pattern);
