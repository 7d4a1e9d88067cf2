// CQEFetchTableOptions: which tables the database explorer lists: the kinds of table included,
// the most tables a driver lists, and LIKE patterns for table and owner names. The explorer
// copies them into the request record of every table list it fetches. It holds its session.
#ifndef ZXQE_CATALOG_QEFETCHTABLEOPTIONS_H
#define ZXQE_CATALOG_QEFETCHTABLEOPTIONS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefetchtableoptions.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_types.h"

#include <array>
#include <cstdint>

class CQEFetchTableOptions : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CQEFetchTableOptions, &CLSID_QEFetchTableOptions>,
                             public ISupportErrorInfoImpl<&IID_IQEFetchTableOptions>,
                             public QEBaseImpl<IQEFetchTableOptions> {
public:
    BEGIN_COM_MAP(CQEFetchTableOptions)
    COM_INTERFACE_ENTRY(IQEFetchTableOptions)
    COM_INTERFACE_ENTRY2(IQEBase, IQEFetchTableOptions)
    COM_INTERFACE_ENTRY2(IDispatch, IQEFetchTableOptions)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // New options of the session (held with a reference) with the defaults: base tables, views
    // and stored procedures included, no limit, no patterns. One reference for the caller.
    static HRESULT CreateInstance(CQEFetchTableOptions** ppOptions, CQESession* session) noexcept;

    // Writes the options into a request record its initialiser prepared: the six flags as 0 or
    // 1, the limit, and new copies of both patterns (also empty ones), freeing the copies the
    // record held. The copies belong to the record.
    HRESULT toDbTableListOptions(DbTableListOptions* record) const noexcept;

    HRESULT STDMETHODCALLTYPE get_IncludeBaseTables(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeBaseTables(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_IncludeViews(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeViews(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_IncludeSystemTables(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeSystemTables(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_IncludeSynonyms(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeSynonyms(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_IncludeStoredProcedures(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeStoredProcedures(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_IncludeAliases(VARIANT_BOOL* pInclude) override;
    HRESULT STDMETHODCALLTYPE put_IncludeAliases(VARIANT_BOOL include) override;
    HRESULT STDMETHODCALLTYPE get_MaxNTables(LONG* pMaxNTables) override;
    HRESULT STDMETHODCALLTYPE put_MaxNTables(LONG maxNTables) override;
    HRESULT STDMETHODCALLTYPE get_MatchTableName(BSTR* pPattern) override;
    HRESULT STDMETHODCALLTYPE put_MatchTableName(BSTR pattern) override;
    HRESULT STDMETHODCALLTYPE get_MatchOwnerName(BSTR* pPattern) override;
    HRESULT STDMETHODCALLTYPE put_MatchOwnerName(BSTR pattern) override;

protected:
    CQEFetchTableOptions() noexcept = default;
    ~CQEFetchTableOptions() override = default;

private:
    // The include flags by table type (QETableType_BaseTable 1 ... QETableType_Alias 6).
    enum Flag : size_t { BaseTables, Views, SystemTables, Synonyms, StoredProcedures, Aliases };

    HRESULT getFlag(Flag flag, VARIANT_BOOL* pInclude) const noexcept;
    HRESULT putFlag(Flag flag, VARIANT_BOOL include) noexcept;
    HRESULT getPattern(const NQLib500::SWCharString& pattern, BSTR* pPattern) const noexcept;
    // The pattern cleared, then set to the text (a null text leaves it empty).
    HRESULT putPattern(NQLib500::SWCharString& pattern, BSTR text) noexcept;
    HRESULT raise(HRESULT hr) const noexcept;

    std::array<bool, 6> include{true, true, false, false, true, false};
    int32_t maxNTables = 0;
    NQLib500::SWCharString matchTableName;
    NQLib500::SWCharString matchOwnerName;
};

#endif
