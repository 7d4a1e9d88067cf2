#include "win/errorinfo.h"

#include <utility>

namespace {

// The calling thread's error information; the reference it holds is released when the thread
// ends. A release may itself store new error information, so the slot is emptied until it
// stays empty.
class ErrorInfoSlot {
public:
    constexpr ErrorInfoSlot() = default;
    ErrorInfoSlot(const ErrorInfoSlot&) = delete;
    ErrorInfoSlot& operator=(const ErrorInfoSlot&) = delete;
    ~ErrorInfoSlot() {
        while (IErrorInfo* held = take())
            held->Release();
    }

    IErrorInfo* exchange(IErrorInfo* info) { return std::exchange(info_, info); }
    IErrorInfo* take() { return exchange(nullptr); }

private:
    IErrorInfo* info_ = nullptr;
};

thread_local ErrorInfoSlot t_errorInfo;

} // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0)
        return E_INVALIDARG;
    if (info)
        info->AddRef();
    // The old object is released after the slot holds the new one: its release may run code
    // that looks at the slot.
    if (IErrorInfo* old = t_errorInfo.exchange(info))
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (reserved != 0 || !info)
        return E_INVALIDARG;
    *info = t_errorInfo.take();
    return *info ? S_OK : S_FALSE;
}

} // extern "C"
