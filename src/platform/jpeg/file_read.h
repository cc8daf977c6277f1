// Whole-file reads for the picture and mesh decoders of the platform layer.
#pragma once

#include <cstdint>
#include <vector>

namespace jpeg {

// The whole file named by a program name (backslashes allowed, relative to the current
// folder) into `out`; false when it cannot be opened or read. opened (may be null) tells
// the two failures apart.
bool ReadWholeFile(const char* file, std::vector<std::uint8_t>* out, bool* opened = nullptr);

}  // namespace jpeg
