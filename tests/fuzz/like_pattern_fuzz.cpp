// LIKE patterns matched against texts, with either set of wildcards, an escape and either
// letter-case rule. After three control bytes the input is a pattern and a text, split at the
// first zero unit.
#include "fuzzsupport.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    const bool sqlWildcards = (control & 1) != 0;
    const bool caseSensitive = (control & 2) != 0;
    const DbChar escape = (control & 4) != 0 ? DbChar(input.byte()) : DbChar(u'\\');
    std::u16string both = input.text((control & 8) != 0);
    const size_t split = both.find(u'\0');
    const std::u16string pattern = both.substr(0, split);
    const std::u16string text = split == std::u16string::npos ? u"" : both.substr(split + 1);
    MatchLikePattern(text.c_str(), pattern.c_str(), caseSensitive, sqlWildcards ? u'_' : u'?',
                     sqlWildcards ? u'%' : u'*', escape);
    return 0;
}
