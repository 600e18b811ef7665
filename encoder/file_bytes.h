#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace roq {

// Reads a whole file. On failure `error` names the file and the reason.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Appends the rest of an open file to `bytes`, which holds what was read of
// it so far: up to the size the system tells in one read, into memory asked
// for once (grown a buffer at a time, every doubling copied the bytes and
// faulted in new memory), then whatever follows, as from a file that grew
// meanwhile or one that is no regular file. false on a read error, with errno
// telling which.
bool AppendRestOfFile(std::FILE* file, std::vector<uint8_t>& bytes);

}  // namespace roq
