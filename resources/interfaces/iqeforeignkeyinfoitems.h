// IQEForeignKeyInfoItems: the foreign keys between two tables, read-only; Item is by zero-based
// position.
#ifndef ZXQE_IQEFOREIGNKEYINFOITEMS_H
#define ZXQE_IQEFOREIGNKEYINFOITEMS_H

#include "iqeforeignkeyinfo.h"
#include "qeforward.h"

// Offers its keys by position, through an enumerator or as a rowset. It has no Add or Remove.
struct IQEForeignKeyInfoItems : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    // A LONG and not a VARIANT, so a key cannot be asked for by name: with a count of 3 the
    // positions are 0, 1 and 2.
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IQEForeignKeyInfo** ppKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~IQEForeignKeyInfoItems() = default;
};

#endif
