// CQEExpressionField: a field whose value the database server computes from an expression text
// over tables of one connection. It holds its connection (whose driver parses the text) and the
// list of the tables the expression refers to. Its type, size, attributes and precision come
// from its creator or from the driver's parse; while they are not known, each read of the type
// or the size asks the driver again.
#ifndef ZXQE_CATALOG_QEEXPRESSIONFIELD_H
#define ZXQE_CATALOG_QEEXPRESSIONFIELD_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeconnection.h"
#include "iqeexpressionfield.h"
#include "nqlib/swcharstring.h"
#include "qebasewithdependenciesimpl.h"
#include "qepersistimpl.h"

#include <cstdint>

class CQEConnection;
class CSimpleQETables;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

class CQEExpressionField : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CQEExpressionField, &CLSID_QEExpressionField>,
                           public ISupportErrorInfoImpl<&IID_IQEExpressionField>,
                           public QEBaseWithDependenciesImpl<IQEExpressionField>,
                           public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEExpressionField)
    COM_INTERFACE_ENTRY(IQEExpressionField)
    COM_INTERFACE_ENTRY2(IQEField, IQEExpressionField)
    COM_INTERFACE_ENTRY2(IQEBase, IQEExpressionField)
    COM_INTERFACE_ENTRY2(IDispatch, IQEExpressionField)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new field of the connection, holding its session and the connection, with one
    // reference for the caller. It counts as parsed when the type is known and the size is
    // not 0. A null connection: E_POINTER, an empty text: E_INVALIDARG (both raised).
    static HRESULT Create(CQEExpressionField** ppField, CQESession* session,
                          CQEConnection* connection, const NQLib500::SWCharString& expressionText,
                          const NQLib500::SWCharString& name, QEValueTypeEnum dataType,
                          uint32_t fieldSize, int32_t attributes, int32_t precision) noexcept;

    // The table list, made empty (writable, duplicates allowed) when there is none.
    HRESULT ensureTables() noexcept;

    // IQEField
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE get_IsConstant(VARIANT_BOOL* pIsConstant) override;
    // Both parse first while the field is not parsed (the parse's failure is not reported).
    HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) override;
    HRESULT STDMETHODCALLTYPE get_FieldSize(LONG* pFieldSize) override;
    HRESULT STDMETHODCALLTYPE get_FieldKind(QEFieldKindEnum* pFieldKind) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pFullName) override;
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) override;
    HRESULT STDMETHODCALLTYPE get_Precision(LONG* pPrecision) override;
    HRESULT STDMETHODCALLTYPE get_Id(BSTR* pId) override;
    HRESULT STDMETHODCALLTYPE get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE get_FieldLineage(ULONG* pFieldLineage) override;
    HRESULT STDMETHODCALLTYPE reserved3() override;
    HRESULT STDMETHODCALLTYPE reserved2() override;
    HRESULT STDMETHODCALLTYPE reserved1() override;

    // IQEExpressionField
    HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) override;
    HRESULT STDMETHODCALLTYPE get_Tables(IQETables** ppTables) override;
    HRESULT STDMETHODCALLTYPE get_ExpressionText(BSTR* pExpressionText) override;
    HRESULT STDMETHODCALLTYPE get_IsParsed(VARIANT_BOOL* pIsParsed) override;
    // The driver's DbParseExpressionOnServer over the expression and the listed tables. The type
    // information is reset first, so a rejected expression leaves the field unparsed (type
    // 255, size 0) with the driver's error raised. Without a driver E_UNEXPECTED, without a
    // driver connection 0x80049014 (message 124), raised.
    HRESULT STDMETHODCALLTYPE Parse() override;


    // ---- Saved data: the record "ExpressionField" -------------------------------------------------

    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A new expressionfield of the owner read from the next record, offline, the owner's child; null and
    // the failure (raised for the session) when the record does not load.
    static HRESULT CreateFromArchive(CQEExpressionField** ppObject, CQESession* session, CQEConnection& owner,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    // Reads the record into this object; failures are thrown.
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEExpressionField() noexcept = default;
    ~CQEExpressionField() override;

private:
    HRESULT init(CQESession* session, CQEConnection* owner, const NQLib500::SWCharString& text,
                 const NQLib500::SWCharString& fieldName, QEValueTypeEnum type, uint32_t size,
                 int32_t fieldAttributes, int32_t fieldPrecision);
    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept;

    CComPtr<IQEConnection> connection;
    CQEConnection* connectionObject = nullptr;
    NQLib500::SWCharString id;
    NQLib500::SWCharString name;
    NQLib500::SWCharString expressionText;
    QEValueTypeEnum dataType = QEUnknownValue;
    uint32_t fieldSize = 0;
    int32_t attributes = 0;
    int32_t precision = 0;
    bool isParsed = false;
    // One reference, made on first use.
    CSimpleQETables* tables = nullptr;
};

#endif
