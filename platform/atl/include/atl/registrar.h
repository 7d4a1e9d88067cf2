// The registrar: runs a registry script, in the script language of the class library's
// registrar, against the registry, to register or unregister what the script describes.
//
// The language, as far as it is offered here:
//
//     HKCR                                  a root: HKCR, HKCU, HKLM or their long names
//     {                                     (HKEY_CLASSES_ROOT, ...)
//         NoRemove CLSID                    a key, kept on unregistration
//         {
//             ForceRemove %ClassUUID% = s '%HelpString%'
//             {                             removed whole before it is written
//                 InprocServer32 = s '%MODULE%'
//                 {
//                     val ThreadingModel = s 'Both'     a named value
//                 }
//             }
//         }
//         Delete 'Old.Name'                 a key removed on registration
//         Counter = d 1024                  a REG_DWORD default value
//     }
//
// - Names and values are bare words or text between single quotation marks, in which two
//   marks stand for one. Bare words end at white space and at { } = and '.
// - Value types: s (REG_SZ, stored with its terminator) and d (REG_DWORD, decimal or 0x
//   hexadecimal).
// - The words ForceRemove, NoRemove, Delete and val (any letter case) are keywords only as bare
//   words written in the script itself; quoted, or coming from a replacement, they are names.
// - %name% inside any name or value is replaced by the replacement of that name (names compare
//   without regard to case); %% stands for %. An unknown name is a fault. Replacement happens
//   inside the word or quoted text it stands in, after the script was split into words, so a
//   replacement text is always taken as data: quotation marks, braces or keywords in it never
//   change the script's structure (MODULE and MODULE_RAW are therefore the same text).
//
// Registration creates each key (opening it when it exists), first removing a ForceRemove key
// with everything below it, and sets the values; Delete keys are removed. Unregistration walks
// the same keys: named values are removed, ForceRemove keys with everything below them, NoRemove
// keys are kept, and any other key is removed when nothing is left below it (keys that others
// added stay). Missing keys and values are skipped, so unregistering twice is harmless.
//
// The whole script is read before the registry is touched: a script with a fault changes
// nothing and gives DISP_E_EXCEPTION. A registry call that fails ends the run with its Win32
// code as HRESULT; what was done before stays.
//
// A run is one transaction on each tree that its roots name (win/registry.h): read, changed and
// written once under the tree's lock. Runs in other threads and processes take turns, so runs
// of the same script at once all succeed and leave what one run leaves, and readers meanwhile
// see the tree as it was before a run or after it, never in between. A tree that cannot be
// locked (a registry folder this user may not write) fails the run before anything is done.
#ifndef ZX_ATL_REGISTRAR_H
#define ZX_ATL_REGISTRAR_H

#include "win/hresult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One replacement of a registration: %szKey% stands for szData. A map of them ends with an
// entry whose szKey is null.
struct AtlRegMapEntry {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

class CRegObject {
public:
    CRegObject() = default;
    CRegObject(const CRegObject&) = delete;
    CRegObject& operator=(const CRegObject&) = delete;

    // A later replacement of the same name takes the place of the earlier one. E_INVALIDARG
    // for a null or empty name or null data.
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
    HRESULT ClearReplacements();

    HRESULT StringRegister(LPCOLESTR script);
    HRESULT StringUnregister(LPCOLESTR script);

private:
    HRESULT run(LPCOLESTR script, bool doRegister);

    std::vector<std::pair<std::u16string, std::u16string>> replacements_;
};

#endif
