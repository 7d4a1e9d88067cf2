// CQETopNInfo: a request for the top (or bottom) groups of a grouped query, ranked by a
// summary: the group field, the summary field, how many groups, and whether ties and the other
// groups are included. A plain value object; nothing checks the number or the two fields.
#ifndef ZXQE_QUERY_QETOPNINFO_H
#define ZXQE_QUERY_QETOPNINFO_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefield.h"
#include "iqesummaryfield.h"
#include "iqetopninfo.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

#include <cstdint>

class CQETopNInfo : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CQETopNInfo, &CLSID_QETopNInfo>,
                    public ISupportErrorInfoImpl<&IID_IQETopNInfo>,
                    public QEBaseImpl<IQETopNInfo>,
                    public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQETopNInfo)
    COM_INTERFACE_ENTRY(IQETopNInfo)
    COM_INTERFACE_ENTRY2(IQEBase, IQETopNInfo)
    COM_INTERFACE_ENTRY2(IDispatch, IQETopNInfo)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new setting of the session (held with a reference): the top groups, all of them (-1),
    // without ties or others, no fields. One reference for the caller.
    static HRESULT CreateInstance(CQETopNInfo** ppInfo, CQESession* session) noexcept;

    // IQETopNInfo. A field that is not set reads as E_FAIL; a null field put clears it. The
    // three flags store true only for VARIANT_TRUE.
    HRESULT STDMETHODCALLTYPE get_GroupField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_GroupField(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_SummaryField(IQESummaryField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_SummaryField(IQESummaryField* field) override;
    HRESULT STDMETHODCALLTYPE get_DoTopN(VARIANT_BOOL* pDoTopN) override;
    HRESULT STDMETHODCALLTYPE put_DoTopN(VARIANT_BOOL doTopN) override;
    HRESULT STDMETHODCALLTYPE get_NumberToDo(LONG* pNumber) override;
    HRESULT STDMETHODCALLTYPE put_NumberToDo(LONG number) override;
    HRESULT STDMETHODCALLTYPE get_IncludeTies(VARIANT_BOOL* pIncludeTies) override;
    HRESULT STDMETHODCALLTYPE put_IncludeTies(VARIANT_BOOL includeTies) override;
    HRESULT STDMETHODCALLTYPE get_IncludeOthers(VARIANT_BOOL* pIncludeOthers) override;
    HRESULT STDMETHODCALLTYPE put_IncludeOthers(VARIANT_BOOL includeOthers) override;

    // Persistence: the setting registers after its fields, which its record
    // names by their save ids.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A setting read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQETopNInfo** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQETopNInfo() noexcept = default;
    ~CQETopNInfo() override = default;

private:
    HRESULT getFlag(bool flag, VARIANT_BOOL* out) const;

    CComPtr<IQEField> groupField;
    CComPtr<IQESummaryField> summaryField;
    bool doTopN = true;
    int32_t numberToDo = -1;
    bool includeTies = false;
    bool includeOthers = false;
};

#endif
