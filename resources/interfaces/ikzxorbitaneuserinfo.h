// IKZXOrbitaneUserInfo: a report-server user, with the named values the report server stores
// for that user (the data-source credentials "DBUSER" and "DBPASS" among them).
#ifndef ZXQE_IKZXORBITANEUSERINFO_H
#define ZXQE_IKZXORBITANEUSERINFO_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXOrbitaneUserInfo : IDispatch {
    // The stored value of that name as a new BSTR; a failure when the user has none.
    virtual HRESULT STDMETHODCALLTYPE GetStoredValue(BSTR name, BSTR* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserName(BSTR* pUserName) = 0;

protected:
    ~IKZXOrbitaneUserInfo() = default;
};

#endif
