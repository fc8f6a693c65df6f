// The JSON form of answer fields, as frhost --json writes them and frserve
// answers them: one object, names with underscores, money as "12.34"
// strings, times as local "YYYY-MM-DD HH:MM:SS" (null for none).
#pragma once

#include <nlohmann/json.hpp>

#include "apps/frhost/output.h"

nlohmann::ordered_json fieldsJson(const Fields& fields);
