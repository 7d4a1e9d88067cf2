// IKZXConnectionInfo: the report model's data-definition description of a connection: a kind
// number (5 marks one the engine made), an attributes property bag (the driver module, the logon
// properties and the connection's properties in nested bags), a user id and a password. Newer
// connection informations also answer IKZXConnectionInfo2, whose stored password is the one to read.
#ifndef ZXQE_IKZXCONNECTIONINFO_H
#define ZXQE_IKZXCONNECTIONINFO_H

#include "idatadefpropertybag.h"
#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXConnectionInfo : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Kind(LONG* pKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Kind(LONG kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(IDataDefPropertyBag** ppAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_Attributes(IDataDefPropertyBag* pAttributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* pUserID) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR userID) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR* pPassword) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Password(BSTR password) = 0;

protected:
    ~IKZXConnectionInfo() = default;
};

struct IKZXConnectionInfo2 : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_StoredPassword(BSTR* pPassword) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_StoredPassword(BSTR password) = 0;

protected:
    ~IKZXConnectionInfo2() = default;
};

#endif
