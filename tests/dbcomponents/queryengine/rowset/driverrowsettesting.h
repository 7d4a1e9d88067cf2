// Test support for the driver rowset: node query infos made by hand (a command text, the query
// type and required fields, as the planner gives its nodes), rowsets over them on connections of
// the fake and of the SQLite driver, a recorder of the rowset's events, the rows a rowset
// returns as texts comparable with the rows of hand-written SQL, and fake tables with rows.
#ifndef ZX_TESTS_ROWSET_DRIVERROWSETTESTING_H
#define ZX_TESTS_ROWSET_DRIVERROWSETTESTING_H

#include "catalogtesting.h"
#include "qeconnection.h"
#include "qequeryinfo.h"
#include "qerowset.h"
#include "qerowsetbase.h"
#include "rowtext.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqelinknode.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "iqerowsetcolumn.h"
#include "iqerowsetcolumns.h"
#include "iqerowsetevents.h"
#include "win/ocidl.h"
#include "win/safearray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zxtest {

// One event the rowset fired: its name and status (-1 for the events without one).
struct RowsetEvent {
    std::string name;
    int status = -1;
    bool operator==(const RowsetEvent&) const = default;
};

inline void PrintTo(const RowsetEvent& event, std::ostream* out) {
    *out << event.name << "(" << event.status << ")";
}

class RowsetEventRecorder : public ComUnknownFake<_IQERowsetEvents> {
public:
    HRESULT STDMETHODCALLTYPE WillOpen(IQERowset*, VARIANT_BOOL*) override {
        return record("WillOpen");
    }
    HRESULT STDMETHODCALLTYPE OpenProgress(IQERowset*, LONG, LONG) override {
        return record("OpenProgress");
    }
    HRESULT STDMETHODCALLTYPE OpenComplete(IQERowset*, QEEventStatusEnum status) override {
        return record("OpenComplete", status);
    }
    HRESULT STDMETHODCALLTYPE WillMove(IQERowset*, QEMoveTypeEnum moveType,
                                       VARIANT_BOOL*) override {
        return record("WillMove", moveType);
    }
    HRESULT STDMETHODCALLTYPE MoveComplete(IQERowset*, QEMoveTypeEnum,
                                           QEEventStatusEnum status) override {
        return record("MoveComplete", status);
    }
    HRESULT STDMETHODCALLTYPE WillClose(IQERowset*) override { return record("WillClose"); }
    HRESULT STDMETHODCALLTYPE Closed(IQERowset*, QEEventStatusEnum status) override {
        return record("Closed", status);
    }

    // A new recorder advised on the rowset (which holds it too).
    static CComPtr<RowsetEventRecorder> adviseOn(IQERowset* rowset) {
        CComPtr<RowsetEventRecorder> recorder(new RowsetEventRecorder);
        adviseSink(rowset, IID__IQERowsetEvents, recorder);
        return recorder;
    }
    std::vector<RowsetEvent> take() { return std::exchange(events, {}); }

    std::vector<RowsetEvent> events;

private:
    HRESULT record(const char* name, int status = -1) {
        events.push_back({name, status});
        return S_OK;
    }
};

// One column of a fake table with its values, row by row (integers, or text; an empty
// optional text is a null).
struct FakeData {
    std::vector<FakeColumn> columns;
    std::vector<std::vector<std::u16string>> rows;
};

// Sets a child rowset's link to its parent as its lookups do: the link tree and the
// selection made of the parent's current values.
struct ChildLinks : CQERowsetBase {
    static void set(CQERowsetBase& rowset, IQELinkNode* tree, IQERangeInfoNode* selection) {
        rowset.*(&ChildLinks::parentRowsetLinkTree) = tree;
        rowset.*(&ChildLinks::parentLinkRangeInfo) = selection;
    }

private:
    ~ChildLinks() = default;
};

class DriverRowsetTest : public CatalogTest {
protected:
    static CQEQueryInfo* objectOf(IQEQueryInfo* query) { return static_cast<CQEQueryInfo*>(query); }
    static CQEConnection* objectOf(IQEConnection* connection) {
        return static_cast<CQEConnection*>(connection);
    }
    static CQERowset* objectOf(IQERowset* rowset) { return static_cast<CQERowset*>(rowset); }

    // A node query info of the given type and command text.
    CComPtr<IQEQueryInfo> nodeQuery(uint32_t queryType, const std::u16string& commandText = {}) {
        CComPtr<IQEQueryInfo> query;
        EXPECT_EQ(S_OK, session_->CreateQueryInfo(&query));
        if (query) {
            objectOf(query)->setQueryType(queryType);
            objectOf(query)->setCommandText(NQLib500::SWCharString(commandText));
        }
        return query;
    }
    // A node query info over tables: the required fields, in order.
    CComPtr<IQEQueryInfo> tablesQuery(const std::vector<IQEField*>& required,
                                      uint32_t queryType = QueryType_Tables) {
        CComPtr<IQEQueryInfo> query = nodeQuery(queryType);
        CComPtr<IQEFields> fields;
        EXPECT_EQ(S_OK, query->get_RequiredFields(&fields));
        for (IQEField* field : required)
            EXPECT_EQ(S_OK, fields->Add(field)) << utf8Of(takeRaised().message);
        return query;
    }
    // The field of that name of a table of the connection.
    CComPtr<IQEField> fieldOf(IQEConnection* connection, const char16_t* table,
                              const char16_t* name) {
        CComPtr<IQEField> field;
        EXPECT_EQ(S_OK, fieldsOf(tableOf(connection, table))->get_Item(CComVariant(name), &field))
            << utf8Of(name);
        return field;
    }
    CComPtr<IQEQueryInfo> commandQuery(const std::u16string& commandText) {
        return nodeQuery(QueryType_CommandText, commandText);
    }
    // A new rowset over the query on the connection, not executed; null on failure, whose
    // result goes to *failure.
    CComPtr<IQERowset> makeRowset(IQEConnection* connection, IQEQueryInfo* query,
                                  HRESULT* failure = nullptr) {
        CQERowset* made = nullptr;
        const HRESULT hr =
            CQERowset::CreateInstance(&made, owner(), connection ? objectOf(connection) : nullptr,
                                      query ? objectOf(query) : nullptr);
        if (failure)
            *failure = hr;
        else
            EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        CComPtr<IQERowset> rowset;
        if (made)
            rowset.Attach(made->rowsetFace());
        return rowset;
    }
    // A comparison link from one field to another.
    CComPtr<IQELinkNode> link(IQEField* from, QELinkOperatorEnum op, IQEField* to) {
        CComPtr<IQELinkNode> node;
        EXPECT_EQ(S_OK, session_->CreateLinkNode(&node));
        EXPECT_EQ(S_OK, node->put_LinkOperator(op));
        EXPECT_EQ(S_OK, node->put_FromOperandType(QELinkFieldOperand));
        EXPECT_EQ(S_OK, node->put_FromField(from));
        EXPECT_EQ(S_OK, node->put_ToOperandType(QELinkFieldOperand));
        EXPECT_EQ(S_OK, node->put_ToField(to));
        return node;
    }
    // A new rowset over the query made a child whose parent's current values give the link
    // selection, not executed.
    CComPtr<IQERowset> childRowset(IQEConnection* connection, IQEQueryInfo* query,
                                   IQERangeInfoNode* linkSelection) {
        CComPtr<IQERowset> rowset = makeRowset(connection, query);
        CComPtr<IQELinkNode> link;
        EXPECT_EQ(S_OK, session_->CreateLinkNode(&link));
        if (rowset)
            ChildLinks::set(*objectOf(rowset), link, linkSelection);
        return rowset;
    }
    // A rowset made and executed.
    CComPtr<IQERowset> openRowset(IQEConnection* connection, IQEQueryInfo* query) {
        CComPtr<IQERowset> rowset = makeRowset(connection, query);
        if (rowset) {
            EXPECT_EQ(S_OK, objectOf(rowset)->execute()) << utf8Of(takeRaised().message);
        }
        return rowset;
    }

    static CComPtr<IQERowsetColumns> columnsOf(IQERowset* rowset) {
        CComPtr<IQERowsetColumns> columns;
        EXPECT_EQ(S_OK, rowset->get_Columns(&columns)) << utf8Of(takeRaised().message);
        return columns;
    }
    static std::vector<CComPtr<IQERowsetColumn>> columnList(IQERowset* rowset) {
        std::vector<CComPtr<IQERowsetColumn>> list;
        CComPtr<IQERowsetColumns> columns = columnsOf(rowset);
        LONG count = 0;
        if (columns) {
            EXPECT_EQ(S_OK, columns->get_Count(&count));
        }
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowsetColumn> column;
            EXPECT_EQ(S_OK, columns->get_Item(CComVariant(int32_t(i)), &column));
            list.push_back(column);
        }
        return list;
    }
    // The field names of the columns, in the collection's order.
    static std::vector<std::u16string> columnNames(IQERowset* rowset) {
        std::vector<std::u16string> names;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComPtr<IQEField> field;
            EXPECT_EQ(S_OK, column->get_Field(&field));
            names.push_back(field ? textOf<IQEField>(field, &IQEField::get_Name) : u"");
        }
        return names;
    }
    // The values of the current record.
    static std::vector<std::string> currentRow(IQERowset* rowset) {
        std::vector<std::string> row;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComVariant value;
            EXPECT_EQ(S_OK, column->get_Value(&value)) << utf8Of(takeRaised().message);
            row.push_back(rowText(value));
        }
        return row;
    }
    // Every record from the first on, read forward, each as readRow gives it.
    template <class ReadRow>
    static auto readForward(IQERowset* rowset, ReadRow readRow) {
        std::vector<decltype(readRow(rowset))> rows;
        HRESULT hr = rowset->MoveFirst();
        if (hr == ZX_HR(0x80049010u)) {
            takeRaised();
            return rows;
        }
        EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        while (hr == S_OK) {
            rows.push_back(readRow(rowset));
            hr = rowset->MoveNext();
        }
        EXPECT_EQ(S_FALSE, hr) << utf8Of(takeRaised().message);
        return rows;
    }
    static sqlitetest::Rows allRows(IQERowset* rowset) { return readForward(rowset, currentRow); }
    // Every record from the last back to the first.
    static sqlitetest::Rows allRowsBackward(IQERowset* rowset) {
        sqlitetest::Rows rows;
        HRESULT hr = rowset->MoveLast();
        EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        while (hr == S_OK) {
            rows.push_back(currentRow(rowset));
            hr = rowset->MovePrevious();
        }
        EXPECT_EQ(S_FALSE, hr) << utf8Of(takeRaised().message);
        return rows;
    }
    // A VARIANT array of the objects, as client binding information comes.
    static CComVariant arrayOf(const std::vector<IUnknown*>& objects) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(objects.size()));
        for (LONG i = 0; i < LONG(objects.size()); ++i) {
            CComVariant element(objects[size_t(i)]);
            EXPECT_EQ(S_OK, SafeArrayPutElement(array, &i, &element));
        }
        CComVariant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return value;
    }
    static QERowsetStateEnum stateOf(IQERowset* rowset) {
        QERowsetStateEnum state = QERowsetOpening;
        EXPECT_EQ(S_OK, rowset->get_State(&state));
        return state;
    }

    // A table of the fake with its rows: integer columns take their text as a number, text
    // columns as it is; an empty text in a column is a null.
    static void addFakeRows(const FakeDriver& fake, const std::u16string& name,
                            const FakeData& data) {
        std::vector<ZxFakeField> fields;
        for (const FakeColumn& column : data.columns)
            fields.push_back({column.name.c_str(), column.valueType, column.fieldSize, 0, 0});
        std::vector<ZxFakeValue> cells;
        for (const std::vector<std::u16string>& row : data.rows)
            for (size_t i = 0; i < data.columns.size(); ++i) {
                ZxFakeValue cell{};
                cell.valueType = data.columns[i].valueType;
                const std::u16string& text = row[i];
                cell.isNull = text.empty() ? 1 : 0;
                if (cell.valueType == QEStringValue || cell.valueType == QEMemoValue)
                    cell.text = text.c_str();
                else if (!text.empty())
                    cell.integer = std::stoll(utf8Of(text));
                cells.push_back(cell);
            }
        ZxFakeTable table{};
        table.name = name.c_str();
        table.tableType = QETableType_BaseTable;
        table.nFields = uint32_t(fields.size());
        table.fields = fields.data();
        table.nRows = uint32_t(data.rows.size());
        table.cells = cells.data();
        ASSERT_TRUE(fake.addTable(table));
    }

    // Selections: a field range (without a value for the null tests), an And or Or node over
    // children, a range value from low up to high (exclusive) and an integer input parameter
    // ("lowest"), whose value goes into the query info when one is given.
    CComPtr<IQERangeInfoNode> range(IQEField* field, QERangeOperatorEnum op,
                                    const VARIANT& value = CComVariant()) {
        CComPtr<IQERangeInfoNode> node;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
        EXPECT_EQ(S_OK, node->put_NodeType(QERange_FieldRangeNode));
        EXPECT_EQ(S_OK, node->put_Field(field));
        EXPECT_EQ(S_OK, node->put_Operator(op));
        if (value.vt != VT_EMPTY) {
            EXPECT_EQ(S_OK, node->put_Value(value)) << utf8Of(takeRaised().message);
        }
        return node;
    }
    CComPtr<IQERangeInfoNode> combine(QERangeNodeTypeEnum type,
                                      std::vector<CComPtr<IQERangeInfoNode>> children) {
        CComPtr<IQERangeInfoNode> node;
        EXPECT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
        EXPECT_EQ(S_OK, node->put_NodeType(type));
        CComPtr<IQERangeInfoNodes> list;
        EXPECT_EQ(S_OK, node->get_ChildNodes(&list));
        for (IQERangeInfoNode* child : children)
            EXPECT_EQ(S_OK, type == QERange_AndNode ? node->AppendANDedCriteria(child)
                                                    : node->AppendORedCriteria(child));
        return node;
    }
    CComVariant between(int32_t low, int32_t high) {
        CComPtr<IQERangeValue> value;
        EXPECT_EQ(S_OK, session_->CreateRangeValue(&value));
        EXPECT_EQ(S_OK, value->put_StartValue(CComVariant(low)));
        EXPECT_EQ(S_OK, value->put_EndValue(CComVariant(high)));
        EXPECT_EQ(S_OK, value->put_EndInclusive(VARIANT_FALSE));
        return CComVariant(static_cast<IDispatch*>(value.p));
    }
    CComVariant parameter(IQEQueryInfo* query, const VARIANT& value) {
        CComPtr<IQEParameters> parameters;
        EXPECT_EQ(S_OK, session_->CreateParameters(&parameters));
        CComPtr<IQEParameter> made;
        EXPECT_EQ(S_OK, parameters->MakeParameterWithId(
                            nullptr, CComBSTR(u"p1"), CComBSTR(u"lowest"), CComBSTR(u""),
                            QEInputParameter, QEInt32sValue, 4, 0, VARIANT_TRUE, VARIANT_FALSE,
                            VARIANT_FALSE, CComVariant(), &made));
        if (value.vt != VT_EMPTY) {
            CComPtr<IQEParameterValues> values;
            EXPECT_EQ(S_OK, query->get_ParameterInputValues(&values));
            EXPECT_EQ(S_OK, values->Add(made, value));
        }
        return CComVariant(static_cast<IDispatch*>(made.p));
    }
    // A stored procedure of the fake with its parameters and one row of one integer field Id.
    static void addFakeProcedure(const FakeDriver& fake, const char16_t* name,
                                 const std::vector<ZxFakeParameter>& parameters, int64_t id) {
        const std::vector<ZxFakeField> fields = {{u"Id", QEInt32sValue, 4, 0, 0}};
        const std::vector<ZxFakeValue> cells = {{QEInt32sValue, 0, id, 0, nullptr, {}, nullptr, 0}};
        ZxFakeTable table{};
        table.name = name;
        table.tableType = QETableType_StoredProc;
        table.nFields = uint32_t(fields.size());
        table.fields = fields.data();
        table.nRows = 1;
        table.cells = cells.data();
        table.nParameters = uint32_t(parameters.size());
        table.parameters = parameters.data();
        ASSERT_TRUE(fake.addTable(table));
    }
    // The sample table "T" of the fake: Id and Name, three rows.
    void addSampleFakeTable(const FakeDriver& fake) {
        addFakeRows(fake, u"T",
                    {{{u"Id", QEInt32sValue, 4}, {u"Name", QEStringValue, 40}},
                     {{u"1", u"one"}, {u"2", u"two"}, {u"3", u""}}});
    }
};

// Rowsets on a connection to the sample database (ZXSQLITE_SAMPLE_DB).
class SampleRowsetTest : public DriverRowsetTest {
public:
    void SetUp() override {
        DriverRowsetTest::SetUp();
        sample_ = openSqlite();
    }
    void TearDown() override {
        sample_ = nullptr;
        DriverRowsetTest::TearDown();
    }

protected:
    CComPtr<IQEConnection> sample_;
};

} // namespace zxtest

#endif
