// The error collection and its entries as objects: what they are made of, what they answer
// through IQEErrors, IQEError and IErrorInfo, and what they refuse.
#include "enginemodule.h"
#include "iqerowsetcolumns.h"
#include "mockcatalog.h"
#include "qeerrors.h"
#include "qeresultmaps.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using NQLib500::SWCharString;

// Takes over the BSTR and frees it, so the caller must not use the pointer afterwards.
// SysStringLen gives the length, which keeps embedded nulls. A null BSTR comes back as an empty
// string, so a test that has to tell null from empty must check the pointer first.
std::u16string textOf(BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

// Attaches the engine module first and then creates a session in it. The owner_ pointer is the
// same session seen as its class; it holds no reference and is valid only as long as session_
// keeps the object alive.
class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
    }
    // GetErrorInfo hands over the thread's pending error object and clears it, so an error raised
    // by one test cannot show up in the next one on this thread.
    void TearDown() override {
        CComPtr<IErrorInfo> pending;
        GetErrorInfo(0, &pending);
    }

    // Create returns a reference that belongs to the caller; Attach takes it over without another
    // AddRef, so the collection goes when the last CComPtr lets go. The check is an EXPECT because
    // a gtest ASSERT can only return from a void function.
    CComPtr<IQEErrors> make(HRESULT hr, const char16_t* message) {
        CQEErrors* errors = nullptr;
        EXPECT_EQ(S_OK, CQEErrors::Create(&errors, owner_, "QETest", 3, hr, message, false));
        CComPtr<IQEErrors> held;
        held.Attach(errors);
        return held;
    }
    // Only valid for a collection that really is a CQEErrors, since static_cast checks nothing at
    // run time. The tests need the class to reach Add, Remove, RemoveAll and GetDescription.
    static CQEErrors* objectOf(IQEErrors* errors) { return static_cast<CQEErrors*>(errors); }

    // Declared before session_ and therefore destroyed after it: the session is released while the
    // module is still attached.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
};

TEST_F(ErrorsTest, ACollectionForSuccessHasNoEntryButItsDescription) {
    CComPtr<IQEErrors> errors = make(S_OK, u"nothing wrong");
    LONG count = -1;
    EXPECT_EQ(S_OK, errors->get_Count(&count));
    EXPECT_EQ(0, count);
    BSTR description = nullptr;
    EXPECT_EQ(S_OK, objectOf(errors)->GetDescription(&description));
    EXPECT_EQ(u"nothing wrong", textOf(description));
}

TEST_F(ErrorsTest, ErrorInformationHasOnlyADescription) {
    CComPtr<IQEErrors> errors = make(E_FAIL, u"broken");
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, errors->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    // Starts with a GUID that is not zero, so the comparison below proves that the call wrote the
    // zeros. The help context starts at 7 for the same reason.
    GUID guid = IID_IUnknown;
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(GUID{}, guid);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, info->GetSource(&text));
    // Has to come before textOf, which would turn a null pointer into an empty string and hide the
    // difference.
    EXPECT_NE(nullptr, text) << "an empty string, not none";
    EXPECT_EQ(u"", textOf(text));
    EXPECT_EQ(S_OK, info->GetHelpFile(&text));
    EXPECT_EQ(u"", textOf(text));
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    EXPECT_EQ(u"broken", textOf(text));
    DWORD context = 7;
    EXPECT_EQ(S_OK, info->GetHelpContext(&context));
    EXPECT_EQ(0u, context);
    EXPECT_EQ(E_POINTER, info->GetGUID(nullptr));
    EXPECT_EQ(E_POINTER, info->GetSource(nullptr));
    EXPECT_EQ(E_POINTER, info->GetDescription(nullptr));
    EXPECT_EQ(E_POINTER, info->GetHelpFile(nullptr));
    EXPECT_EQ(E_POINTER, info->GetHelpContext(nullptr));
}

TEST_F(ErrorsTest, OneObjectAnswersTheCollectionAndTheErrorInformation) {
    CComPtr<IQEErrors> errors = make(E_FAIL, u"x");
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, errors->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    // COM identity: whichever interface is asked, QueryInterface for IUnknown must return the same
    // pointer. Each face is therefore compared by its IUnknown, not by its own address, which may
    // differ.
    for (const IID* iid :
         {&IID_IQEErrors, &IID_IQEBase, &IID_IDispatch, &IID_IErrorInfo, &IID_ISupportErrorInfo}) {
        CComPtr<IUnknown> face;
        ASSERT_EQ(S_OK, errors->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
        CComPtr<IUnknown> same;
        ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)));
        EXPECT_EQ(identity.p, same.p);
    }
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK,
              errors->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IQEErrors));
    // The object answers QueryInterface for these two, yet it reports error information for
    // IQEErrors and not for them.
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQEBase));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
}

TEST_F(ErrorsTest, TheCollectionIsReadOnly) {
    CComPtr<IQEErrors> errors = make(E_FAIL, u"x");
    CQEErrors* object = objectOf(errors);
    CComPtr<IQEError> entry;
    ASSERT_EQ(S_OK, errors->get_Item(0, &entry));

    // A refused change also leaves an error object on the calling thread, which is where the
    // message below is read from.
    EXPECT_EQ(HRESULT(0x80049006u), object->Add(entry));
    CComPtr<IErrorInfo> raised;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &raised));
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, raised->GetDescription(&text));
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              textOf(text));
    EXPECT_EQ(HRESULT(0x80049006u), object->RemoveAll());
    // Position 0 does exist, so the refusal comes from the read-only state and not from a bad
    // index.
    CComVariant first(int32_t(0));
    EXPECT_EQ(HRESULT(0x80049006u), object->Remove(first));
    LONG count = 0;
    EXPECT_EQ(S_OK, errors->get_Count(&count));
    EXPECT_EQ(1, count);
}

TEST_F(ErrorsTest, EntriesAreReachedByPositionAndByEnumeration) {
    CComPtr<IQEErrors> errors = make(E_FAIL, u"x");
    CComPtr<IQEError> entry;
    // With one entry the only valid position is 0: 1 is just past the end and -1 lies before the
    // start.
    EXPECT_EQ(DISP_E_BADINDEX, errors->get_Item(1, &entry));
    EXPECT_EQ(DISP_E_BADINDEX, errors->get_Item(-1, &entry));
    EXPECT_EQ(E_POINTER, errors->get_Item(0, nullptr));
    ASSERT_EQ(S_OK, errors->get_Item(0, &entry));

    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, errors->get__NewEnum(&unknown));
    CComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(S_OK,
              unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)));
    CComVariant element;
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, enumerator->Next(1, &element, &fetched));
    EXPECT_EQ(VT_DISPATCH, element.vt);
    // The enumerator hands out the very object that get_Item returned, not a copy, so the
    // IDispatch pointers match.
    EXPECT_EQ(static_cast<IDispatch*>(entry.p), element.pdispVal);
    // Releases the entry held by the variant before the variant is passed to Next again as an
    // output.
    element.Clear();
    EXPECT_EQ(S_FALSE, enumerator->Next(1, &element, &fetched));
    EXPECT_EQ(0u, fetched);
}

TEST_F(ErrorsTest, TheSchemaRowsetNeedsAConnectionOfTheLiveSession) {
    CComPtr<IQEErrors> errors = make(E_FAIL, u"x");
    CComPtr<zxtest::MockConnection> stranger(new testing::NiceMock<zxtest::MockConnection>);
    IQERowset* rowset = nullptr;
    EXPECT_EQ(E_POINTER, errors->BuildSchemaRowset(nullptr, &rowset));
    EXPECT_EQ(E_POINTER, errors->BuildSchemaRowset(stranger, nullptr));
    EXPECT_EQ(E_UNEXPECTED, errors->BuildSchemaRowset(stranger, &rowset));
    EXPECT_EQ(nullptr, rowset);
    // Cleared before the session's reference is dropped, so that no plain pointer to it is left
    // behind. The collection itself stays alive through errors.
    owner_ = nullptr;
    session_ = nullptr;
    EXPECT_EQ(E_UNEXPECTED, errors->BuildSchemaRowset(stranger, &rowset))
        << "a collection that outlived its session does not reach it";
    EXPECT_EQ(nullptr, rowset);
}

// A driver error record on the C heap, as the driver layer hands chains over.
DbErrorInfo* driverError(uint32_t code, const char16_t* message, uint32_t native,
                         DbErrorInfo* next = nullptr) {
    // malloc leaves the memory unset, so InitDbErrorInfo has to run before the native code and the
    // link are filled in.
    auto* record = static_cast<DbErrorInfo*>(std::malloc(sizeof(DbErrorInfo)));
    InitDbErrorInfo(record, code, message);
    record->nativeError = native;
    record->next = next;
    return record;
}

TEST_F(ErrorsTest, TheSchemaRowsetListsADriverChainInOrder) {
    DbErrorInfo* chain =
        driverError(3, u"first", 11, driverError(5, u"second", 22, driverError(9, u"third", 33)));
    CQEErrors* created = nullptr;
    ASSERT_EQ(S_OK, CQEErrors::CreateFromDbError(&created, owner_, "QETest", 4, 3, chain));
    CComPtr<IQEErrors> errors;
    errors.Attach(created);
    // The chain is gone before anything is read from the collection, so the rows below must come
    // from the collection's own copies. The head record is freed last, because FreeDbErrorInfo
    // still needs it.
    FreeDbErrorInfo(chain);
    std::free(chain);

    CComPtr<IQEConnection> connection;
    ASSERT_EQ(S_OK, session_->CreateConnection(&connection));
    CComPtr<IQERowset> rowset;
    ASSERT_EQ(S_OK, errors->BuildSchemaRowset(connection, &rowset));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, rowset->get_Name(&name));
    EXPECT_EQ(u"QEErrors", textOf(name));

    CComPtr<IQERowsetColumns> columns;
    ASSERT_EQ(S_OK, rowset->get_Columns(&columns));
    // The column objects are fetched once and follow the rowset's position: after MoveNext the
    // same three objects give the values of the next row.
    std::vector<CComPtr<IQERowsetColumn>> byName;
    for (const char16_t* column : {u"ErrorCode", u"ErrorMessage", u"NativeError"}) {
        CComPtr<IQERowsetColumn> found;
        ASSERT_EQ(S_OK, columns->get_Item(CComVariant(column), &found));
        byName.push_back(found);
    }
    using Row = std::tuple<HRESULT, std::u16string, LONG>;
    std::vector<Row> rows;
    VARIANT_BOOL atEnd = VARIANT_FALSE;
    // A failing get_EOF ends the loop too; the missing rows then show up in the comparison below.
    while (SUCCEEDED(rowset->get_EOF(&atEnd)) && atEnd == VARIANT_FALSE) {
        CComVariant code, message, native;
        ASSERT_EQ(S_OK, byName[0]->get_Value(&code));
        ASSERT_EQ(S_OK, byName[1]->get_Value(&message));
        ASSERT_EQ(S_OK, byName[2]->get_Value(&native));
        // The types are checked first because lVal and bstrVal share one union and reading the
        // wrong member would be meaningless.
        ASSERT_EQ(VT_I4, code.vt);
        ASSERT_EQ(VT_BSTR, message.vt);
        ASSERT_EQ(VT_I4, native.vt);
        rows.emplace_back(code.lVal, message.bstrVal, native.lVal);
        ASSERT_EQ(S_OK, rowset->MoveNext());
    }
    // Each code arrives converted by DbErrToHResult while the native number is passed on
    // unchanged: code 5 with native 22 gives DbErrToHResult(5) and 22.
    EXPECT_EQ((std::vector<Row>{{DbErrToHResult(3), u"first", 11},
                                {DbErrToHResult(5), u"second", 22},
                                {DbErrToHResult(9), u"third", 33}}),
              rows);
}

TEST_F(ErrorsTest, TheSessionHandsOutANewEmptyCollectionBeforeTheFirstError) {
    CComPtr<IQEErrors> first;
    CComPtr<IQEErrors> second;
    ASSERT_EQ(S_OK, session_->get_Errors(&first));
    ASSERT_EQ(S_OK, session_->get_Errors(&second));
    ASSERT_NE(nullptr, first.p);
    // Both collections are held at once, so the second cannot have reused the address of a
    // released first one.
    EXPECT_NE(first.p, second.p) << "each call makes another one";
    LONG count = -1;
    EXPECT_EQ(S_OK, first->get_Count(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, owner_->getErrors().p) << "it is not kept";
}

} // namespace
