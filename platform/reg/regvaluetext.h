// Value data as the registry tool reads it from its command line and shows it:
//
//   REG_SZ, REG_EXPAND_SZ  the text (stored with its terminator; %NAME% is not expanded)
//   REG_MULTI_SZ           the texts separated by the two characters "\0" (none may be empty)
//   REG_DWORD, REG_QWORD   a decimal number, or 0x and hexadecimal digits; shown as 0x and hex
//   REG_BINARY             hexadecimal digits, two per byte; shown in capitals
// An empty or missing /d gives an empty text, list or binary value and the number 0.
#ifndef ZX_REG_REGVALUETEXT_H
#define ZX_REG_REGVALUETEXT_H

#include "win/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::reg {

/// The type that a name such as "REG_DWORD" (any letter case) stands for.
std::optional<DWORD> typeOfName(std::string_view name);
/// The name of a type, "REG_NONE" and the others; "0x<type>" for a type without one.
std::string nameOfType(DWORD type);

/// The bytes of a value of the type written as `text`; false with the fault when the text does
/// not fit the type.
bool dataOfText(DWORD type, std::u16string_view text, std::vector<BYTE>& data, std::string& fault);
/// The data of a value as the tool shows it.
std::u16string textOfData(DWORD type, const std::vector<BYTE>& data);

} // namespace zx::reg

#endif
