// Test support for opened queries: the rows a query's rowsets give for the client's fields, read
// from one flat rowset, or from a tree of driver rowsets by hand: each parent record takes the
// records its child rowsets find for it, the children of a rowset in all combinations, an
// outer-joined child without records giving nulls. Values are texts comparable with the rows of
// hand-written SQL.
#ifndef ZX_TESTS_OPENROWSETTESTING_H
#define ZX_TESTS_OPENROWSETTESTING_H

#include "../rowset/driverrowsettesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefields.h"
#include "iqerowsethierarchy.h"
#include "iqerowsets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zxtest {

class OpenRowsetTest : public DriverRowsetTest {
protected:
    // The rows read, or what stopped the reading.
    struct ReadRows {
        HRESULT hr = S_OK;
        std::string failure;
        sqlitetest::Rows rows;
    };

    static IUnknown* identityOf(IUnknown* object) {
        CComPtr<IUnknown> identity;
        if (object)
            object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        return identity.p; // alive through its holder
    }

    // A column's value as rowText gives it, dates as the hand-written SQL's rows give them by the
    // field's type: "YYYY-MM-DD", "HH:MM:SS" or both (seconds truncated).
    static std::string columnText(const VARIANT& value, int32_t fieldType) {
        SYSTEMTIME time{};
        if (value.vt != VT_DATE || FAILED(CQERowset::dateToSystemTime(value.date, time)))
            return rowText(value);
        char date[32];
        char clock[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", int(time.wYear), int(time.wMonth),
                      int(time.wDay));
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", int(time.wHour), int(time.wMinute),
                      int(time.wSecond));
        if (fieldType == QETimeValue)
            return clock;
        if (fieldType == QEDateValue)
            return date;
        return std::string(date) + " " + clock;
    }
    static int32_t typeOf(IQEField* field) {
        QEValueTypeEnum type = QEUnknownValue;
        if (field)
            field->get_DataType(&type);
        return int32_t(type);
    }

    // The client's required fields, in order.
    static std::vector<CComPtr<IQEField>> clientFields(IQEQueryInfo* query) {
        std::vector<CComPtr<IQEField>> list;
        CComPtr<IQEFields> fields;
        LONG count = 0;
        EXPECT_EQ(S_OK, query->get_RequiredFields(&fields));
        EXPECT_EQ(S_OK, fields->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> field;
            EXPECT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(i)), &field));
            list.push_back(field);
        }
        return list;
    }

    // The query info of the plan node a driver rowset reads; null for another rowset.
    static CQEQueryInfo* nodeQueryOf(IQERowset* rowset) {
        auto* driverRowset = dynamic_cast<CQERowset*>(rowset);
        return driverRowset ? driverRowset->getQueryInfo() : nullptr;
    }

    // The child rowsets of a rowset, in order.
    static std::vector<CComPtr<IQERowset>> childrenOf(IQERowset* rowset) {
        std::vector<CComPtr<IQERowset>> list;
        CComPtr<IQERowsets> children;
        LONG count = 0;
        EXPECT_EQ(S_OK, rowset->get_ChildRowsets(&children));
        if (children) {
            EXPECT_EQ(S_OK, children->get_Count(&count));
        }
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQERowset> child;
            EXPECT_EQ(S_OK, children->get_Item(CComVariant(int32_t(i)), &child));
            list.push_back(child);
        }
        return list;
    }

    // Every record of a flat rowset from the first on (the position it has is left), the
    // client's fields projected by the identity of the columns' fields.
    static ReadRows flatRows(IQERowset* rowset, const std::vector<CComPtr<IQEField>>& fields) {
        ReadRows read;
        std::map<IUnknown*, CComPtr<IQERowsetColumn>> columns;
        for (IQERowsetColumn* column : columnList(rowset)) {
            CComPtr<IQEField> field;
            column->get_Field(&field);
            columns.emplace(identityOf(field), column);
        }
        std::vector<IQERowsetColumn*> projected;
        std::vector<int32_t> types;
        for (IQEField* field : fields) {
            types.push_back(typeOf(field));
            auto found = columns.find(identityOf(field));
            if (found == columns.end()) {
                read.hr = E_FAIL;
                read.failure = "a client field without a column";
                return read;
            }
            projected.push_back(found->second);
        }
        HRESULT hr = rowset->MoveFirst();
        if (hr == CQERowsetBase::kRowsetEmpty || hr == CQERowsetBase::kLinkValueNull) {
            takeRaised();
            return read;
        }
        while (hr == S_OK) {
            std::vector<std::string> row;
            for (size_t i = 0; i < projected.size(); ++i) {
                CComVariant value;
                hr = projected[i]->get_Value(&value);
                if (FAILED(hr))
                    break;
                row.push_back(columnText(value, types[i]));
            }
            if (FAILED(hr))
                break;
            read.rows.push_back(std::move(row));
            hr = rowset->MoveNext();
        }
        if (hr != S_FALSE) {
            read.hr = FAILED(hr) ? hr : E_FAIL;
            read.failure = "reading the rowset: " + utf8Of(takeRaised().message);
        }
        return read;
    }

    // The joined rows of a tree of driver rowsets under the root, read by hand, the client's
    // fields projected from the rowset that reads each.
    static ReadRows treeRows(IQERowset* root, const std::vector<CComPtr<IQEField>>& fields) {
        ReadRows read;
        TreeReader reader;
        reader.describe(root);
        std::vector<Joined> joined;
        read.hr = reader.rowsOf(reader.nodes.front(), joined);
        if (FAILED(read.hr)) {
            read.failure = reader.failure;
            return read;
        }
        for (const Joined& one : joined) {
            std::vector<std::string> row;
            for (IQEField* field : fields) {
                IUnknown* identity = identityOf(field);
                if (!reader.known.count(identity)) {
                    read.hr = E_FAIL;
                    read.failure = "a client field without a column";
                    return read;
                }
                auto found = one.find(identity);
                row.push_back(found == one.end() ? "NULL" : found->second);
            }
            read.rows.push_back(std::move(row));
        }
        return read;
    }

private:
    // The texts of a joined row by field identity; a field of a missing record is absent.
    using Joined = std::map<IUnknown*, std::string>;

    struct TreeReader {
        struct Node {
            CComPtr<IQERowset> rowset;
            bool outer = false;
            std::vector<CComPtr<IQERowsetColumn>> columns;
            std::vector<IUnknown*> fields;
            std::vector<int32_t> types;
            std::vector<size_t> children;
        };
        std::vector<Node> nodes;
        std::map<IUnknown*, bool> known;
        std::string failure;

        size_t describe(IQERowset* rowset) {
            const size_t index = nodes.size();
            nodes.emplace_back();
            nodes[index].rowset = rowset;
            CComQIPtr<IQERowsetHierarchy> hierarchy(rowset);
            VARIANT_BOOL outer = VARIANT_FALSE;
            if (hierarchy)
                hierarchy->get_DoOuterJoinWithParent(&outer);
            nodes[index].outer = outer != VARIANT_FALSE;
            for (IQERowsetColumn* column : columnList(rowset)) {
                CComPtr<IQEField> field;
                column->get_Field(&field);
                nodes[index].columns.push_back(column);
                nodes[index].fields.push_back(identityOf(field));
                nodes[index].types.push_back(typeOf(field));
                known[identityOf(field)] = true;
            }
            for (IQERowset* child : childrenOf(rowset)) {
                const size_t made = describe(child);
                nodes[index].children.push_back(made);
            }
            return index;
        }

        HRESULT fail(HRESULT hr, const char* what) {
            failure = what;
            failure += ": ";
            failure += utf8Of(takeRaised().message);
            return FAILED(hr) ? hr : E_FAIL;
        }

        // The records the rowset finds now (for its parent's current record) with their
        // subtrees.
        HRESULT rowsOf(const Node& node, std::vector<Joined>& rows) {
            HRESULT hr = node.rowset->MoveFirst();
            if (hr == CQERowsetBase::kRowsetEmpty || hr == CQERowsetBase::kLinkValueNull) {
                takeRaised();
                return S_OK;
            }
            while (hr == S_OK) {
                Joined record;
                for (size_t i = 0; i < node.columns.size(); ++i) {
                    CComVariant value;
                    hr = node.columns[i]->get_Value(&value);
                    if (FAILED(hr))
                        return fail(hr, "reading a value");
                    record[node.fields[i]] = columnText(value, node.types[i]);
                }
                std::vector<Joined> joined{record};
                for (size_t child : node.children) {
                    std::vector<Joined> childRows;
                    hr = rowsOf(nodes[child], childRows);
                    if (FAILED(hr))
                        return hr;
                    if (childRows.empty() && nodes[child].outer)
                        childRows.emplace_back();
                    std::vector<Joined> combined;
                    for (const Joined& left : joined)
                        for (const Joined& right : childRows) {
                            Joined both = left;
                            both.insert(right.begin(), right.end());
                            combined.push_back(std::move(both));
                        }
                    joined = std::move(combined);
                }
                for (Joined& one : joined)
                    rows.push_back(std::move(one));
                hr = node.rowset->MoveNext();
            }
            if (hr != S_FALSE)
                return fail(hr, "moving a rowset");
            return S_OK;
        }
    };
};

} // namespace zxtest

#endif
