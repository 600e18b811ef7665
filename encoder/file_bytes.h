#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roq {

// Reads a whole file. On failure `error` names the file and the reason.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace roq
