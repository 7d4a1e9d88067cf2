// Registry scripts read by the registrar's reader, with the replacements a module's
// registration gives. The first byte chooses how the rest is read as text.
#include "fuzzsupport.h"

#include "registryscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    const std::u16string script = input.text((control & 1) != 0);
    static const zx::atl::Replacements replacements = {
        {u"MODULE", u"/opt/zx/zxqe.so"},
        {u"ProgID", u"QueryEngine.QESession.13"},
        {u"ClassUUID", u"{00000000-0000-0000-0000-000000000001}"},
        {u"HelpString", u"Zerlith QueryEngine QESession 13"},
    };
    std::vector<zx::atl::ScriptRoot> roots;
    zx::atl::parseRegistryScript(script, replacements, roots);
    return 0;
}
