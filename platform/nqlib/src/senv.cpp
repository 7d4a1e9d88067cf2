#include "nqlib/senv.h"

#include <cstdlib>

namespace NQLib500 {

SWCharString SEnv::GetEnv(const SWCharString& name) {
    SWCharString value;
    GetEnv(name, value);
    return value;
}

bool SEnv::GetEnv(const SWCharString& name, SWCharString& value) {
    value.clear();
    if (name.isEmpty() || name.contains(u"=") || name.contains(std::u16string_view(u"\0", 1))) {
        return false;
    }
    const char* text = std::getenv(name.toUtf8().c_str());
    if (!text) {
        return false;
    }
    value = SWCharString::fromUtf8(text);
    return true;
}

} // namespace NQLib500
