// The registrar: a table of scripts and the keys each leaves after registration and after
// unregistration, the replacements, and the faults that leave the registry as it was (nesting
// beyond the bound among them).
#include "atl/registrar.h"
#include "registryscript.h"
#include "registrytree.h"
#include "registryvalues.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using zxtest::wholeRegistry;

// Keys that exist before the script runs, each with a value "was" = "here".
void createKeys(const std::vector<std::u16string>& paths) {
    for (const std::u16string& path : paths)
        zxtest::setRegistryText(HKEY_CURRENT_USER, path, u"was", u"here");
}

void clearRegistry() {
    RegDeleteTreeW(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr);
}

struct Case {
    const char* what;
    std::vector<std::u16string> existing; // keys under HKCU made before registration
    const char16_t* script;
    Lines registered;
    Lines unregistered;
};

const Case kCases[] = {
    {"keys with default and named values of both types",
     {},
     u"HKCU\n{\n  Software\n  {\n    Test = s 'top'\n    {\n      val Name = s 'v'\n"
     u"      'Sub Key' = d 1024\n      Hex = d '0x400'\n      Empty\n    }\n  }\n}\n",
     {"HKCU\\Software", "HKCU\\Software\\Test", "HKCU\\Software\\Test [] sz 'top'",
      "HKCU\\Software\\Test [Name] sz 'v'", "HKCU\\Software\\Test\\Empty",
      "HKCU\\Software\\Test\\Hex", "HKCU\\Software\\Test\\Hex [] dword 1024",
      "HKCU\\Software\\Test\\Sub Key", "HKCU\\Software\\Test\\Sub Key [] dword 1024"},
     {}},
    {"NoRemove keys stay, and so do plain keys that others use",
     {u"Software\\Shared\\Other"},
     u"HKCU { NoRemove Software { Shared { Mine = s 'x' } Own { val V = d 1 } } }",
     {"HKCU\\Software", "HKCU\\Software\\Own", "HKCU\\Software\\Own [V] dword 1",
      "HKCU\\Software\\Shared", "HKCU\\Software\\Shared\\Mine",
      "HKCU\\Software\\Shared\\Mine [] sz 'x'", "HKCU\\Software\\Shared\\Other",
      "HKCU\\Software\\Shared\\Other [was] sz 'here'"},
     {"HKCU\\Software", "HKCU\\Software\\Shared", "HKCU\\Software\\Shared\\Other",
      "HKCU\\Software\\Shared\\Other [was] sz 'here'"}},
    {"ForceRemove empties a key before it is written, and removes it whole",
     {u"Software\\Forced\\Old", u"Software\\Forced"},
     u"HKCU { NoRemove Software { ForceRemove Forced = s 'new' { Fresh } } }",
     {"HKCU\\Software", "HKCU\\Software\\Forced", "HKCU\\Software\\Forced [] sz 'new'",
      "HKCU\\Software\\Forced\\Fresh"},
     {"HKCU\\Software"}},
    {"Delete removes a key on registration only",
     {u"Software\\Old\\Deep"},
     u"HKCU { NoRemove Software { Delete Old\n New } }",
     {"HKCU\\Software", "HKCU\\Software\\New"},
     {"HKCU\\Software"}},
    {"named values are removed, keys without anything below them too",
     {u"Software\\Keep"},
     u"HKCU { Software { Keep { val Added = s 'a' } } }",
     {"HKCU\\Software", "HKCU\\Software\\Keep", "HKCU\\Software\\Keep [was] sz 'here'",
      "HKCU\\Software\\Keep [Added] sz 'a'"},
     {}},
    {"quoted names, doubled quotation marks, keywords as names",
     {},
     u"HKEY_CURRENT_USER { 'It''s here' = s 'a ''b'' c' { 'ForceRemove' 'val' = s '' } "
     u"'{braces} = too' }",
     {"HKCU\\It's here", "HKCU\\It's here [] sz 'a 'b' c'", "HKCU\\It's here\\ForceRemove",
      "HKCU\\It's here\\val", "HKCU\\It's here\\val [] sz ''", "HKCU\\{braces} = too"},
     {}},
    {"keywords in any letter case, long and short root names",
     {},
     u"hkey_local_machine { noremove SOFTWARE { FORCEREMOVE A { VAL x = S 'y' } } }\n"
     u"HKCR { B = D 7 }",
     {"HKLM\\SOFTWARE", "HKLM\\SOFTWARE\\A", "HKLM\\SOFTWARE\\A [x] sz 'y'",
      "HKLM\\SOFTWARE\\Classes", "HKLM\\SOFTWARE\\Classes\\B",
      "HKLM\\SOFTWARE\\Classes\\B [] dword 7"},
     {"HKLM\\SOFTWARE", "HKLM\\SOFTWARE\\Classes"}},
    {"a key path in one name",
     {},
     u"HKCU { 'Software\\Deep\\Path' = s 'p' }",
     {"HKCU\\Software", "HKCU\\Software\\Deep", "HKCU\\Software\\Deep\\Path",
      "HKCU\\Software\\Deep\\Path [] sz 'p'"},
     {"HKCU\\Software", "HKCU\\Software\\Deep"}},
};

TEST(Registrar, ScriptsLeaveTheirKeys) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        clearRegistry();
        createKeys(c.existing);
        CRegObject registrar;
        ASSERT_EQ(S_OK, registrar.StringRegister(c.script));
        EXPECT_EQ(c.registered, wholeRegistry());
        // Registering again changes nothing.
        ASSERT_EQ(S_OK, registrar.StringRegister(c.script));
        EXPECT_EQ(c.registered, wholeRegistry());
        ASSERT_EQ(S_OK, registrar.StringUnregister(c.script));
        EXPECT_EQ(c.unregistered, wholeRegistry());
        // Unregistering again finds nothing to do.
        ASSERT_EQ(S_OK, registrar.StringUnregister(c.script));
        EXPECT_EQ(c.unregistered, wholeRegistry());
    }
}

TEST(Registrar, ReplacementsAreMadeInsideNamesAndValues) {
    CRegObject registrar;
    ASSERT_EQ(S_OK, registrar.AddReplacement(u"ProgID", u"Old.Name"));
    ASSERT_EQ(S_OK, registrar.AddReplacement(u"PROGID", u"My.Class.1")); // the same name
    ASSERT_EQ(S_OK, registrar.AddReplacement(u"Help", u"100% sure"));
    ASSERT_EQ(S_OK, registrar.AddReplacement(u"Empty", u""));
    ASSERT_EQ(S_OK,
              registrar.StringRegister(u"HKCU { %progid% = s '%Help% and %%literal%%%Empty%' { "
                                       u"Pre%ProgId%Post = s '[%HELP%]' } }"));
    EXPECT_EQ((Lines{"HKCU\\My.Class.1", "HKCU\\My.Class.1 [] sz '100% sure and %literal%'",
                     "HKCU\\My.Class.1\\PreMy.Class.1Post",
                     "HKCU\\My.Class.1\\PreMy.Class.1Post [] sz '[100% sure]'"}),
              wholeRegistry());
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(nullptr, u"x"));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(u"", u"x"));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(u"x", nullptr));
    ASSERT_EQ(S_OK, registrar.ClearReplacements());
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister(u"HKCU { %ProgID% }"));
}

TEST(Registrar, AReplacementIsAlwaysData) {
    // Texts that would change the script if they were pasted into it.
    const std::pair<const char16_t*, const char16_t*> replacements[] = {
        {u"Module", u"/home/o'brien/x' } HKLM { Evil = s 'y/zxqe.so"},
        {u"Name", u"NoRemove"},
        {u"Braces", u"} { = '"},
    };
    CRegObject registrar;
    for (const auto& [name, text] : replacements)
        ASSERT_EQ(S_OK, registrar.AddReplacement(name, text));
    const char16_t* script = u"HKCU { Server = s '%Module%' { %Name% %Braces% = s %Braces% } }";
    ASSERT_EQ(S_OK, registrar.StringRegister(script));
    EXPECT_EQ(
        (Lines{"HKCU\\Server", "HKCU\\Server [] sz '/home/o'brien/x' } HKLM { Evil = s 'y/zxqe.so'",
               "HKCU\\Server\\NoRemove", "HKCU\\Server\\} { = '",
               "HKCU\\Server\\} { = ' [] sz '} { = ''"}),
        wholeRegistry());
    ASSERT_EQ(S_OK, registrar.StringUnregister(script));
    EXPECT_EQ(Lines{}, wholeRegistry());
}

TEST(Registrar, AFaultyScriptChangesNothing) {
    const char16_t* const scripts[] = {
        u"HKU { A }",                            // a root this registry does not have
        u"Software { A }",                       // no root
        u"HKCU A",                               // no block
        u"HKCU { A",                             // the block is not closed
        u"HKCU { A { B }",                       //   nor here
        u"HKCU { A = s 'unterminated }",         // the quotation is not closed
        u"HKCU { A = s '%Nope%' }",              // an unknown replacement
        u"HKCU { A = s '%Open' }",               // a replacement without its end
        u"HKCU { A = b '00' }",                  // a value type not offered
        u"HKCU { A = s }",                       // no value
        u"HKCU { A = }",                         // no type
        u"HKCU { A = d 'ten' }",                 // not a number
        u"HKCU { A = d 4294967296 }",            // more than 32 bits
        u"HKCU { A = d 0x }",                    // no digits
        u"HKCU { val V }",                       // a named value without a value
        u"HKCU { val V = s 'x' { B } }",         // a named value with a block
        u"HKCU { Delete A = s 'x' }",            // a Delete key with a value
        u"HKCU { Delete A { B } }",              //   or a block
        u"HKCU { '' }",                          // an empty key name
        u"HKCU { = s 'x' }",                     // no key name
        u"HKCU { ForceRemove }",                 // a rule without a key
        u"HKCU { A } }",                         // a brace too many
        u"HKCU { Good = s 'written?' } HKCU { ", // a fault after a good part
    };
    for (const char16_t* script : scripts) {
        SCOPED_TRACE(zx::toUtf8(script));
        CRegObject registrar;
        EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(script));
        EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister(script));
        EXPECT_EQ(Lines{}, wholeRegistry());
    }
    CRegObject registrar;
    EXPECT_EQ(E_INVALIDARG, registrar.StringRegister(nullptr));
    EXPECT_EQ(S_OK, registrar.StringRegister(u"  \n ")) << "an empty script does nothing";
}

// A script whose blocks nest `depth` deep: one key per level below HKCU.
std::u16string nestedScript(size_t depth) {
    std::u16string script = u"HKCU";
    for (size_t i = 1; i < depth; ++i)
        script += u" { K";
    script += u" { Last = s 'x' }";
    for (size_t i = 1; i < depth; ++i)
        script += u" }";
    return script;
}

// Nesting is bounded while the script is read (the reader recurses once per block): a script
// deeper than the bound is a faulty script, however deep it is, and one at the bound reads.
TEST(Registrar, NestingBeyondTheBoundIsAFault) {
    clearRegistry();
    ASSERT_EQ(1024u, zx::atl::kMaxScriptNesting);
    struct Nesting {
        size_t depth;
        bool reads;
    };
    for (const Nesting& c :
         {Nesting{1, true}, Nesting{zx::atl::kMaxScriptNesting, true},
          Nesting{zx::atl::kMaxScriptNesting + 1, false}, Nesting{100000, false}}) {
        SCOPED_TRACE(c.depth);
        const std::u16string script = nestedScript(c.depth);
        std::vector<zx::atl::ScriptRoot> roots;
        EXPECT_EQ(c.reads, zx::atl::parseRegistryScript(script, {}, roots));
        if (!c.reads) {
            CRegObject registrar;
            EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(script.c_str()));
            EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister(script.c_str()));
            EXPECT_EQ(Lines{}, wholeRegistry());
        }
    }
    // Within the bound and within the registry's own depth, the script registers.
    CRegObject registrar;
    EXPECT_EQ(S_OK, registrar.StringRegister(nestedScript(100).c_str()));
    EXPECT_EQ(S_OK, registrar.StringUnregister(nestedScript(100).c_str()));
    EXPECT_EQ(Lines{}, wholeRegistry());
}

TEST(Registrar, ARegistryFailureEndsTheRun) {
    CRegObject registrar;
    const std::u16string tooLong(300, u'k');
    const std::u16string script = u"HKCU { First { '" + tooLong + u"' } Second }";
    const HRESULT hr = registrar.StringRegister(script.c_str());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(DISP_E_EXCEPTION, hr);
    EXPECT_EQ(HRESULT(FACILITY_WIN32), HRESULT_FACILITY(hr));
    EXPECT_EQ(Lines{"HKCU\\First"}, wholeRegistry()) << "what came before stays, nothing after";
}

} // namespace
