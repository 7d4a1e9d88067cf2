// The text of a binary dump: "<length> bytes:" and " XX" for each byte.
#ifndef ZXLOGGER_BINARYDUMP_H
#define ZXLOGGER_BINARYDUMP_H

#include <cstdint>
#include <string>

namespace zxlogger {

std::string binaryDump(const void* data, uint32_t length);

} // namespace zxlogger

#endif
