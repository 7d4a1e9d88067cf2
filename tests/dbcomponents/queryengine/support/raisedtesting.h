// What the engine's raising path left on the calling thread: the HRESULT and the message of the
// failure, read off (and so cleared from) the thread's error information.
#ifndef ZX_TESTS_RAISEDTESTING_H
#define ZX_TESTS_RAISEDTESTING_H

#include "iqeerrors.h"

#include "atl/comptr.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"

#include <string>

namespace zxtest {

// The text of a BSTR, which is freed.
inline std::u16string takeText(BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

struct Raised {
    bool present = false;
    HRESULT code = S_OK;
    std::u16string message;
};

// The thread's error information, taken: present is false when there was none.
inline Raised takeRaised() {
    Raised raised;
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return raised;
    raised.present = true;
    BSTR text = nullptr;
    info->GetDescription(&text);
    raised.message = takeText(text);
    CComQIPtr<IQEErrors> errors(info.p);
    CComPtr<IQEError> first;
    if (errors && SUCCEEDED(errors->get_Item(0, &first)) && first)
        first->get_ErrorCode(&raised.code);
    return raised;
}

} // namespace zxtest

#endif
