// A rowset over a number of records in memory, for the tests of the rowset base and its
// columns, and fields to make columns of. Record n gives every column the value n * 10 plus
// the column's binding handle (or the value set for the test). The rowset moves backward, has
// bookmarks, uses a lookup cache, the joined table cache and batch lookups when asked, can
// fail its reads, and records its moves and events. A link node that answers nothing stands
// for the planner's link tree.
#ifndef ZX_TESTS_ROWSET_ROWSETTESTING_H
#define ZX_TESTS_ROWSET_ROWSETTESTING_H

#include "comfake.h"
#include "iqelinknode.h"
#include "mockcatalog.h"
#include "qerowsetbase.h"
#include "qerowsetcolumn.h"
#include "qesession.h"

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxtest {

class TestRowset;
// The COM object form, whose AddRef and Release serve every face.
using TestRowsetPtr = CComPtr<CComObject<TestRowset>>;
using ColumnPtr = CComPtr<CComObject<CQERowsetColumn>>;

class TestRowset : public CComObjectRootEx<CComMultiThreadModel>, public CQERowsetBase {
public:
    BEGIN_COM_MAP(TestRowset)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new open rowset of the session with one reference held by the pointer.
    static TestRowsetPtr make(CQESession* session, int32_t recordCount,
                              const char16_t* rowsetName = u"") {
        CComObject<TestRowset>* created = nullptr;
        EXPECT_EQ(S_OK, CComObject<TestRowset>::CreateInstance(&created));
        created->setQESession(session, true);
        created->records = recordCount;
        created->name = rowsetName;
        return TestRowsetPtr(created);
    }

    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override {
        ++fetches;
        if (fixedValue.vt != VT_EMPTY)
            return VariantCopy(value, &fixedValue);
        value->vt = VT_I4;
        value->lVal = position * 10 + LONG(column->getBindingHandle());
        return S_OK;
    }
    HRESULT closeRowset() override {
        state = QERowsetClosed;
        events.push_back("closeRowset");
        return closeResult;
    }
    void clearColumnValues() override { events.push_back("clearColumnValues"); }
    bool canMoveBackward() override { return backward; }
    bool supportsBookmarks() override { return bookmarks; }
    HRESULT readFirstRecord() override {
        if (FAILED(readFailure))
            return readFailure;
        if (records == 0) {
            lookupFoundNoRows = true;
            position = ROW_POS_PAST_END;
            return S_FALSE;
        }
        position = 1;
        return S_OK;
    }
    HRESULT readNextRecord(bool moveForward) override {
        if (moveForward) {
            if (position >= records || position == ROW_POS_PAST_END) {
                position = ROW_POS_PAST_END;
                return S_FALSE;
            }
            ++position;
            return S_OK;
        }
        if (position == ROW_POS_PAST_END) {
            position = records;
            return S_OK;
        }
        if (position <= 1) {
            position = ROW_POS_BEFORE_FIRST;
            return S_FALSE;
        }
        --position;
        return S_OK;
    }
    HRESULT readLastRecord() override {
        if (records == 0) {
            lookupFoundNoRows = true;
            return S_FALSE;
        }
        position = records;
        return S_OK;
    }
    HRESULT getBookmark(VARIANT* bookmark) override {
        bookmark->vt = VT_I4;
        bookmark->lVal = position;
        return S_OK;
    }
    HRESULT moveToBookmark(const VARIANT& bookmark) override {
        position = bookmark.lVal;
        return S_OK;
    }
    HRESULT fireWillMove(QEMoveTypeEnum moveType) override {
        events.push_back("WillMove " + std::to_string(moveType));
        return S_OK;
    }
    HRESULT fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) override {
        events.push_back("MoveComplete " + std::to_string(moveType) +
                         (succeeded ? " ok" : " failed"));
        return S_OK;
    }
    bool usesLookupCache() override { return lookupCache; }
    bool useJoinedTableCache() override { return joinedTableCache; }
    uint32_t getBatchLookupSize() override { return batchLookupSize; }
    void setRecordsCached(int32_t count) { numRecordsCached = count; }

    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override {
        *pState = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override {
        *pName = SysAllocString(name.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR newName) override {
        name = newName ? newName : u"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable**) override { return E_NOTIMPL; }

    int32_t records = 0;
    bool backward = false;
    bool bookmarks = false;
    QERowsetStateEnum state = QERowsetOpen;
    HRESULT readFailure = S_OK;
    HRESULT closeResult = S_OK;
    int fetches = 0;
    bool lookupCache = false;
    bool joinedTableCache = false;
    uint32_t batchLookupSize = 0;
    // What every column reads when it is not empty.
    CComVariant fixedValue;
    std::u16string name;
    std::vector<std::string> events;
};

// A link-condition node that answers nothing: the rowsets only hold and hand out their link
// tree.
class LinkNodeFake : public ComFake<IQELinkNode> {
public:
    HRESULT STDMETHODCALLTYPE get_LinkOperator(QELinkOperatorEnum*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_LinkOperator(QELinkOperatorEnum) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FromOperandType(QELinkOperandTypeEnum*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_FromOperandType(QELinkOperandTypeEnum) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ToOperandType(QELinkOperandTypeEnum*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ToOperandType(QELinkOperandTypeEnum) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_FromField(IQEField**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FromField(IQEField*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToField(IQEField**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToField(IQEField*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FromValue(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FromValue(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToValue(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToValue(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FromSubTree(IQELinkNode**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FromSubTree(IQELinkNode*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToSubTree(IQELinkNode**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToSubTree(IQELinkNode*) override { return E_NOTIMPL; }
};

// A field that answers its names, its type and its kind.
inline CComPtr<MockField> makeField(const char16_t* name, const char16_t* fullName,
                                    QEValueTypeEnum type = QEInt32sValue) {
    using ::testing::_;
    using ::testing::DoAll;
    using ::testing::Return;
    using ::testing::SetArgPointee;
    CComPtr<MockField> field(new ::testing::NiceMock<MockField>);
    ON_CALL(*field, get_Name(_)).WillByDefault(textOf(name));
    ON_CALL(*field, get_FullName(_)).WillByDefault(textOf(fullName));
    ON_CALL(*field, get_DataType(_)).WillByDefault(DoAll(SetArgPointee<0>(type), Return(S_OK)));
    ON_CALL(*field, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Database), Return(S_OK)));
    return field;
}

// A column of the rowset for the field, held by the pointer (it has no parent: the last
// release deletes it).
inline ColumnPtr makeColumn(CQESession* session, CQERowsetBase* rowset, IQEField* field,
                            uintptr_t ordinal = 0) {
    CQERowsetColumn* created = nullptr;
    EXPECT_EQ(S_OK, CQERowsetColumn::CreateInstance(&created, session, rowset, field));
    ColumnPtr column(static_cast<CComObject<CQERowsetColumn>*>(created));
    if (column)
        column->setBindingHandle(ordinal);
    return column;
}

} // namespace zxtest

#endif
