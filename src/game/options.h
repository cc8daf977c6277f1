// Loading and saving the user's options (the record itself is app/options_record.h).
#pragma once

#include <cstdint>

#include "app/options_record.h"

void InitOptions();
// 1 when the file was opened / written, else 0.
std::int32_t LoadOptions();
std::int32_t SaveOptions();
