// Spells UTF-16 text as a C++ u"..." literal in plain ASCII, so generated sources do not depend
// on the compiler's source character set.
#ifndef ZX_STRGEN_CPPLITERAL_H
#define ZX_STRGEN_CPPLITERAL_H

#include <string>
#include <string_view>

namespace zx::strgen {

/// Printable ASCII stays as it is (with \" and \\); every other code unit becomes \xHHHH. A
/// hex digit right after such an escape starts a new concatenated literal, so the escape ends
/// where it should.
std::string toCppLiteral(std::u16string_view text);

} // namespace zx::strgen

#endif
