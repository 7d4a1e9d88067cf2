// ISupportErrorInfo for a class whose listed interfaces set error information: S_OK for each
// of them, S_FALSE for any other.
#ifndef ZX_ATL_ISUPPORTERRORINFOIMPL_H
#define ZX_ATL_ISUPPORTERRORINFOIMPL_H

#include "win/errorinfo.h"

template <const IID*... piids>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return ((riid == *piids) || ...) ? S_OK : S_FALSE;
    }

protected:
    ~ISupportErrorInfoImpl() = default;
};

#endif
