// IQEFetchTableOptions: which tables the database explorer lists under a connection or
// qualifier: the kinds of table, the most tables, and LIKE patterns for table and owner names.
#ifndef ZXQE_IQEFETCHTABLEOPTIONS_H
#define ZXQE_IQEFETCHTABLEOPTIONS_H

#include "iqebase.h"

struct IQEFetchTableOptions : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_IncludeBaseTables(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeBaseTables(VARIANT_BOOL include) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeViews(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeViews(VARIANT_BOOL include) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeSystemTables(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeSystemTables(VARIANT_BOOL include) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeSynonyms(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeSynonyms(VARIANT_BOOL include) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeStoredProcedures(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeStoredProcedures(VARIANT_BOOL include) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeAliases(VARIANT_BOOL* pInclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeAliases(VARIANT_BOOL include) = 0;
    // The most tables a driver lists; passed on unchecked.
    virtual HRESULT STDMETHODCALLTYPE get_MaxNTables(LONG* pMaxNTables) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MaxNTables(LONG maxNTables) = 0;
    // LIKE patterns ("_" one character, "%" any run, "\" escapes); empty matches every name.
    virtual HRESULT STDMETHODCALLTYPE get_MatchTableName(BSTR* pPattern) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MatchTableName(BSTR pattern) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MatchOwnerName(BSTR* pPattern) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MatchOwnerName(BSTR pattern) = 0;

protected:
    ~IQEFetchTableOptions() = default;
};

#endif
