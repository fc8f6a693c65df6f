// The tax rate lives with the registration's tax table in storage/; this
// header is kept only while its users move to storage/tax_rate.h.
#pragma once

#include "storage/tax_rate.h"
