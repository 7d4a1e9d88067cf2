/*
 * Runs a tree of query nodes without the product's own joining: each node's query goes to its
 * driver, and the joins are then made in memory to give the rows as text. RunPlan drives a Runner
 * in a fixed order: read() fills the node map for the whole tree, then join() combines the stored
 * records for each root record, and project() picks the client fields from each joined row.
 * Selections that a node evaluates locally are tested while its records are read, and parent links
 * are tested during the join. The join returns no HRESULT, so its errors travel through the shared
 * failure text, which RunPlan checks at the end.
 */
#include "planrunner.h"

#include "enginedriver.h"
#include "matchrangevalue.h"
#include "qeconnection.h"
#include "qequeryinfo.h"
#include "qetabletodbtablemap.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqelinknode.h"
#include "iqeparameter.h"
#include "iqeparametervalues.h"
#include "iqerangeinfonodes.h"
#include "iqerangevalue.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_support.h"

#include <map>
#include <memory>
#include <vector>

namespace zxtest {

namespace {

using sqlitetest::EngineRowset;
using sqlitetest::u8;

// A required field with the type its cells are read as. Holding the field also keeps its identity
// pointer valid as a key of columnOf.
struct Column {
    CComPtr<IQEField> field;
    QEValueTypeEnum type = QEUnknownValue;
};

// One node's records as its driver gave them and its local test kept them.
struct NodeRows {
    const CQEQueryNode* node = nullptr;
    std::vector<Column> columns;
    // Field identity to column index.
    std::map<IUnknown*, size_t> columnOf;
    // Each record has one cell per entry of columns, in the same order. Joined rows point into
    // this vector, so it must not change once joining starts.
    std::vector<std::vector<EngineRowset::Cell>> rows;
};

// Pointers to different interfaces of one COM object may differ, but QueryInterface for IUnknown
// gives the same pointer each time. That makes the result fit for use as a map key. A null object
// gives null.
IUnknown* identityOf(IUnknown* object) {
    CComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity.p; // the object stays alive through its holder
}

// The records of a joined row: for each node, its record (null for an outer join's missing one).
using Joined = std::map<const CQEQueryNode*, const std::vector<EngineRowset::Cell>*>;

// Reads a plan's nodes and joins their records. The node tree must outlive it, since both the map
// and the joined rows use node addresses.
class Runner {
public:
    explicit Runner(const PlanRunOptions& options) : options_(options) {}

    // Reads the parent before its children. After the first failure the loop calls nothing more
    // and that HRESULT is returned.
    HRESULT read(CQEQueryNode& node) {
        HRESULT hr = readNode(node);
        for (const auto& child : node.getChildren())
            if (SUCCEEDED(hr))
                hr = read(*child);
        return hr;
    }

    // The joined rows of a node's record with its subtree.
    std::vector<Joined> join(const CQEQueryNode& node,
                             const std::vector<EngineRowset::Cell>* record) {
        // Starts with one row holding only this node, so a leaf returns exactly one row and every
        // child below multiplies or empties the set.
        std::vector<Joined> joined(1);
        joined[0][&node] = record;
        for (const auto& child : node.getChildren()) {
            std::vector<Joined> childRows;
            const NodeRows& rows = nodes_[child.get()];
            // Nested loops: each child record that satisfies the link brings in all the joined
            // rows of its own subtree. A missing parent record matches nothing, so the link is not
            // tested.
            if (record) {
                for (const auto& childRecord : rows.rows) {
                    if (!linkHolds(*child, *record, childRecord))
                        continue;
                    for (Joined& subtree : join(*child, &childRecord))
                        childRows.push_back(std::move(subtree));
                }
            }
            // With no match, an outer join still needs one row, in which the child and its whole
            // subtree are null. A null parent record forces the same for inner-joined children, or
            // the row made for the outer join above would vanish. Otherwise childRows stays empty
            // and the product below drops the parent's row, as an inner join does.
            if (childRows.empty() && (child->getDoOuterJoinWithParent() || !record))
                childRows = join(*child, nullptr);
            // Sibling children are independent, so their rows are crossed: if the first child
            // gives 2 rows and the second 3, the result has 6.
            std::vector<Joined> combined;
            for (const Joined& left : joined) {
                for (const Joined& right : childRows) {
                    Joined both = left;
                    // Sibling subtrees have different nodes as keys, so the insert does not meet
                    // an existing entry.
                    both.insert(right.begin(), right.end());
                    combined.push_back(std::move(both));
                }
            }
            joined = std::move(combined);
        }
        return joined;
    }

    const NodeRows& rowsOf(const CQEQueryNode& node) { return nodes_[&node]; }

    // The text of a client field in a joined row: from the node that reads it.
    bool project(IQEField* field, const Joined& joined, std::string& text) {
        IUnknown* identity = identityOf(field);
        // A node that reads the field answers even when its record is missing, with the text NULL.
        // False therefore means that no node in the row has the field as a column.
        for (const auto& [node, record] : joined) {
            const NodeRows& rows = nodes_[node];
            auto found = rows.columnOf.find(identity);
            if (found == rows.columnOf.end())
                continue;
            text = record ? (*record)[found->second].text : "NULL";
            return true;
        }
        return false;
    }

    // The first failure's text; empty as long as nothing has failed.
    std::string failure;
    // Counts nodes whose selection is tested here, not the records tested.
    int localTests = 0;

private:
    // Keeps the earliest message, as later ones tend to be consequences. The result is a failure
    // even if hr is not: a call that returned S_OK but left a null definition comes back as
    // E_FAIL.
    HRESULT fail(HRESULT hr, const std::string& what) {
        if (failure.empty())
            failure = what;
        return FAILED(hr) ? hr : E_FAIL;
    }

    HRESULT readNode(CQEQueryNode& node) {
        // References into a std::map survive later insertions, so this one stays good while other
        // nodes are added.
        NodeRows& rows = nodes_[&node];
        rows.node = &node;
        CQEQueryInfo* info = node.getQueryInfo();
        auto* connection = static_cast<CQEConnection*>(node.getConnection());
        if (!info || !connection || !connection->getDbDll())
            return fail(E_UNEXPECTED, "a node without a query info or a logged-on connection");
        const bool local = info->getEvaluateSelectionLocally();
        // The driver gets the selection unless the node evaluates it locally; sendSelection sends
        // it in that case too. The local test below depends only on local, so it then runs on
        // records the driver has already been asked to filter.
        const bool includeSelection = options_.sendSelection || !local;
        DbQueryDefinition* definition = nullptr;
        QETableToDbTableMap tableMap;
        HRESULT hr = info->buildQueryDefinition(&definition, tableMap, includeSelection);
        if (FAILED(hr) || !definition)
            return fail(hr, "buildQueryDefinition");
        // Frees the definition's contents and then the struct itself on every return path. It is
        // declared before the rowset, which is given the definition, so the rowset is destroyed
        // first.
        std::unique_ptr<DbQueryDefinition, void (*)(DbQueryDefinition*)> owned(
            definition, [](DbQueryDefinition* d) {
                FreeDbQueryDefinition(d);
                std::free(d);
            });
        std::vector<CComPtr<IQEField>> fields;
        hr = info->getRequiredFieldList(fields, info->getQueryType() == QueryType_Tables);
        // Fields, definition entries and bindings are matched by position from here on, so a
        // different count would pair values with the wrong fields.
        if (FAILED(hr) || fields.size() != definition->nRequiredFields)
            return fail(hr, "the required fields differ from the definition's");
        for (size_t i = 0; i < fields.size(); ++i) {
            // Read as the rowsets' columns read: with the field's own type (a summary's record
            // carries its summarised field's).
            QEValueTypeEnum type = QEValueTypeEnum(definition->requiredFields[i]->valueType);
            // The definition's type stays in use when the field cannot give a type or gives
            // QEUnknownValue.
            QEValueTypeEnum fieldType = QEUnknownValue;
            if (SUCCEEDED(fields[i]->get_DataType(&fieldType)) && fieldType != QEUnknownValue)
                type = fieldType;
            rows.columns.push_back({fields[i], type});
            rows.columnOf.emplace(identityOf(fields[i]), i);
        }
        const DbQueryOptions& queryOptions = info->getDbQueryOptions(true);
        EngineRowset rowset(*connection->getDbDll(), connection->getDllServerHandle(),
                            info->getQueryType(), definition, &queryOptions);
        if (!rowset.ok())
            return fail(E_FAIL,
                        "the driver refused the node's query: " + u8(rowset.outcome().message));
        std::vector<DbFieldBinding> bindings;
        // Bindings are numbered from 1 while columns are indexed from 0: columns[0] uses binding
        // 1.
        for (size_t i = 0; i < fields.size(); ++i)
            bindings.push_back(rowset.bind(uint32_t(i + 1)));
        CComPtr<IQERangeInfoNode> selection = info->getRangeInfo();
        if (local && selection)
            ++localTests;
        // The first pass asks for the first record and later passes for the next one. Errors leave
        // the loop with break rather than return, so that the bindings are still freed below.
        for (uint32_t direction = DbRead_First;; direction = DbRead_Next) {
            const sqlitetest::Outcome outcome = rowset.read(direction);
            if (outcome.code == DbErr_EndOfData)
                break;
            if (outcome.code != DbErr_NoError) {
                hr = fail(E_FAIL, "reading a record: " + u8(outcome.message));
                break;
            }
            std::vector<EngineRowset::Cell> record;
            for (size_t i = 0; i < fields.size(); ++i)
                record.push_back(rowset.cell(bindings[i], rows.columns[i].type));
            // Without a local selection every record is kept.
            bool keep = true;
            if (local && selection) {
                hr = matches(*info, rows, selection, record, keep);
                if (FAILED(hr)) {
                    fail(hr, "the local range test");
                    break;
                }
            }
            if (keep)
                rows.rows.push_back(std::move(record));
        }
        // Reached after the end of data and after an error alike; hr still carries the loop's
        // outcome.
        for (DbFieldBinding binding : bindings)
            rowset.dll().freeFieldBinding(binding);
        return hr;
    }

    // The current value of a field of the node's record.
    static HRESULT valueOf(const NodeRows& rows, const std::vector<EngineRowset::Cell>& record,
                           IQEField* field, VARIANT& value) {
        // A field this node does not read gives E_UNEXPECTED, which operandValue uses as the sign
        // to look in the other node.
        auto found = rows.columnOf.find(identityOf(field));
        if (found == rows.columnOf.end())
            return E_UNEXPECTED;
        return VariantCopy(&value, &record[found->second].value);
    }

    // The operand with the record's values for its field references and the node's values for
    // its parameters.
    static HRESULT resolve(CQEQueryInfo& info, const NodeRows& rows,
                           const std::vector<EngineRowset::Cell>& record, CComVariant& operand) {
        // The object may be a parameter, a field or a range value, tested in that order; any other
        // object is left as it is.
        if (operand.vt == VT_UNKNOWN || operand.vt == VT_DISPATCH) {
            IUnknown* object = operand.punkVal;
            // A parameter answers IQEField too: its value is the node's, not the record's.
            if (CComQIPtr<IQEParameter> parameter{object}) {
                CComPtr<IQEParameterValues> values;
                HRESULT hr = info.get_ParameterInputValues(&values);
                if (FAILED(hr))
                    return hr;
                CComVariant value;
                hr = values->get_Value(CComVariant(static_cast<IUnknown*>(parameter.p)), &value);
                if (FAILED(hr))
                    return hr;
                // The value may itself be a field, a range or an array, so it is resolved again.
                // The assignment drops the operand's reference to the object, and the smart
                // pointer keeps the parameter alive until the return.
                operand = value;
                return resolve(info, rows, record, operand);
            }
            if (CComQIPtr<IQEField> field{object}) {
                CComVariant value;
                HRESULT hr = valueOf(rows, record, field, value);
                operand = value;
                return hr;
            }
            if (CComQIPtr<IQERangeValue> range{object}) {
                // Either bound may be a parameter or a field reference, so each is resolved as an
                // operand of its own before the new range is made.
                CComVariant start, end;
                range->get_StartValue(&start);
                range->get_EndValue(&end);
                HRESULT hr = resolve(info, rows, record, start);
                if (SUCCEEDED(hr))
                    hr = resolve(info, rows, record, end);
                if (FAILED(hr))
                    return hr;
                // A range of its own, so that the tree's range value stays as it is.
                VARIANT_BOOL startInclusive = VARIANT_TRUE, endInclusive = VARIANT_TRUE;
                range->get_StartInclusive(&startInclusive);
                range->get_EndInclusive(&endInclusive);
                return resolveRange(info, start, startInclusive, end, endInclusive, operand);
            }
            return S_OK;
        }
        // Works on an array of VARIANTs, whose elements can change type when a reference becomes a
        // value. The operand is replaced only after every element is resolved, so a failure leaves
        // it unchanged.
        if (operand.vt & VT_ARRAY) {
            CComVariant elements;
            HRESULT hr = VariantChangeType(&elements, &operand, 0, VT_ARRAY | VT_VARIANT);
            if (FAILED(hr))
                return hr;
            // The bounds are inclusive: 0 and 2 mean three elements. The starting values 0 and -1
            // make the loop run zero times if the bounds cannot be read.
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(elements.parray, 1, &lower);
            SafeArrayGetUBound(elements.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant element;
                // SafeArrayGetElement hands out a copy, so the resolved element has to be put back
                // to take effect.
                if (FAILED(hr = SafeArrayGetElement(elements.parray, &i, &element)))
                    return hr;
                if (FAILED(hr = resolve(info, rows, record, element)))
                    return hr;
                if (FAILED(hr = SafeArrayPutElement(elements.parray, &i, &element)))
                    return hr;
            }
            operand = elements;
        }
        return S_OK;
    }

    // Builds a new range value through the query's session from bounds that are already resolved.
    // Without a session it fails with E_UNEXPECTED and leaves the operand alone.
    static HRESULT resolveRange(CQEQueryInfo& info, const CComVariant& start,
                                VARIANT_BOOL startInclusive, const CComVariant& end,
                                VARIANT_BOOL endInclusive, CComVariant& operand) {
        CComPtr<IQERangeValue> made;
        CQESession* session = info.getQESession();
        HRESULT hr = session ? session->CreateRangeValue(&made) : E_UNEXPECTED;
        if (FAILED(hr))
            return hr;
        made->put_StartValue(start);
        made->put_EndValue(end);
        made->put_StartInclusive(startInclusive);
        made->put_EndInclusive(endInclusive);
        // The variant takes a reference of its own, so the range outlives the local pointer.
        operand = CComVariant(static_cast<IDispatch*>(made.p));
        return S_OK;
    }

    // The local range test of a record, as the rowsets make it.
    static HRESULT matches(CQEQueryInfo& info, const NodeRows& rows, IQERangeInfoNode* node,
                           const std::vector<EngineRowset::Cell>& record, bool& result) {
        // True is the answer for a missing node, and also the value that the early return of an Or
        // node relies on.
        result = true;
        if (!node)
            return S_OK;
        QERangeNodeTypeEnum type = QERange_AndNode;
        // A node whose type cannot be read is handled as an And node.
        if (FAILED(node->get_NodeType(&type)))
            type = QERange_AndNode;
        if (type == QERange_AndNode || type == QERange_OrNode) {
            CComPtr<IQERangeInfoNodes> children;
            HRESULT hr = node->get_ChildNodes(&children);
            LONG count = 0;
            if (SUCCEEDED(hr))
                hr = children->get_Count(&count);
            if (FAILED(hr))
                return hr;
            for (LONG i = 0; i < count; ++i) {
                CComPtr<IQERangeInfoNode> child;
                if (FAILED(hr = children->get_Item(i, &child)))
                    return hr;
                bool childMatches = false;
                if (FAILED(hr = matches(info, rows, child, record, childMatches)))
                    return hr;
                // Both kinds stop at the first child that decides: a match for Or, a mismatch for
                // And. Later children are not evaluated, so their errors do not surface.
                if (type == QERange_OrNode && childMatches)
                    return S_OK;
                if (type == QERange_AndNode && !childMatches) {
                    result = false;
                    return S_OK;
                }
            }
            // No child decided, so And holds and Or does not. With zero children this gives true
            // for And and false for Or.
            result = type == QERange_AndNode;
            return S_OK;
        }
        if (type != QERange_FieldRangeNode)
            return E_UNEXPECTED;
        CComPtr<IQEField> field;
        HRESULT hr = node->get_Field(&field);
        QEValueTypeEnum dataType = QEUnknownValue;
        if (SUCCEEDED(hr))
            hr = field->get_DataType(&dataType);
        CComVariant operand;
        if (SUCCEEDED(hr))
            hr = node->get_Value(&operand);
        // The record's own value is the left side and the resolved operand the right. Each step
        // runs only if the earlier ones succeeded, so the check below covers them all.
        CComVariant value;
        if (SUCCEEDED(hr))
            hr = valueOf(rows, record, field, value);
        if (SUCCEEDED(hr))
            hr = resolve(info, rows, record, operand);
        if (FAILED(hr))
            return hr;
        // Equality is the operator used when the node cannot give one.
        QERangeOperatorEnum op = QESelectIfEqual;
        if (FAILED(node->get_Operator(&op)))
            op = QESelectIfEqual;
        return MatchRangeValue(value, operand, dataType, op, info.isCaseSensitive(), result);
    }

    // The comparisons of a link between the parent's and the child's records.
    bool linkHolds(const CQEQueryNode& child, const std::vector<EngineRowset::Cell>& parentRecord,
                   const std::vector<EngineRowset::Cell>& childRecord) {
        CComPtr<IQELinkNode> link = child.getParentLink();
        // A child without a parent link pairs with every parent record, which is a cross join.
        if (!link)
            return true;
        const NodeRows& parentRows = nodes_[child.getParent()];
        const NodeRows& childRows = nodes_[&child];
        bool holds = false;
        // A failed test counts as no match so that the join can go on; the recorded failure makes
        // RunPlan report E_FAIL afterwards.
        if (FAILED(linkTest(link, parentRows, parentRecord, childRows, childRecord,
                            child.getQueryInfo()->isCaseSensitive(), holds))) {
            fail(E_FAIL, "the parent link cannot be tested");
            return false;
        }
        return holds;
    }

    // Fetches one side of a comparison. The link's from and to sides are not tied to parent and
    // child, so the field is looked up in the parent's columns first and then in the child's; if
    // neither has it, the result is E_UNEXPECTED.
    static HRESULT operandValue(IQELinkNode* link, bool from, const NodeRows& parentRows,
                                const std::vector<EngineRowset::Cell>& parentRecord,
                                const NodeRows& childRows,
                                const std::vector<EngineRowset::Cell>& childRecord,
                                CComVariant& value, QEValueTypeEnum& type) {
        CComPtr<IQEField> field;
        HRESULT hr = from ? link->get_FromField(&field) : link->get_ToField(&field);
        if (FAILED(hr) || !field)
            return E_UNEXPECTED;
        field->get_DataType(&type);
        if (SUCCEEDED(valueOf(parentRows, parentRecord, field, value)))
            return S_OK;
        return valueOf(childRows, childRecord, field, value);
    }

    // Evaluates a link tree for one pair of records, calling itself for And and Or nodes and
    // comparing two field values at the leaves.
    static HRESULT linkTest(IQELinkNode* link, const NodeRows& parentRows,
                            const std::vector<EngineRowset::Cell>& parentRecord,
                            const NodeRows& childRows,
                            const std::vector<EngineRowset::Cell>& childRecord, bool caseSensitive,
                            bool& holds) {
        QELinkOperatorEnum op = QEUnknownLink;
        HRESULT hr = link->get_LinkOperator(&op);
        if (FAILED(hr))
            return hr;
        if (op == QEAndLink || op == QEOrLink) {
            CComPtr<IQELinkNode> left, right;
            link->get_FromSubTree(&left);
            link->get_ToSubTree(&right);
            // A missing subtree must not affect the outcome, so it counts as true under And and
            // false under Or: an And with only a left side equals that left side. An Or with
            // neither side is false.
            bool leftHolds = op == QEAndLink, rightHolds = op == QEAndLink;
            if (left && FAILED(hr = linkTest(left, parentRows, parentRecord, childRows, childRecord,
                                             caseSensitive, leftHolds)))
                return hr;
            // The right side is evaluated even if the left has already decided, so an error there
            // is still reported.
            if (right && FAILED(hr = linkTest(right, parentRows, parentRecord, childRows,
                                              childRecord, caseSensitive, rightHolds)))
                return hr;
            holds = op == QEAndLink ? leftHolds && rightHolds : leftHolds || rightHolds;
            return S_OK;
        }
        // Links are compared with the same function as range tests, so the operator is translated.
        // The inclusive ones become negations: less than or equal turns into not greater than, and
        // greater than or equal into not less than.
        QERangeOperatorEnum rangeOp;
        switch (op) {
        case QEEqualLink:
            rangeOp = QESelectIfEqual;
            break;
        case QENotEqualLink:
            rangeOp = QESelectIfNotEqual;
            break;
        case QELessThanLink:
            rangeOp = QESelectIfLessThan;
            break;
        case QELessThanOrEqualLink:
            rangeOp = QESelectIfNotGreaterThan;
            break;
        case QEGreaterThanLink:
            rangeOp = QESelectIfGreaterThan;
            break;
        case QEGreaterThanOrEqualLink:
            rangeOp = QESelectIfNotLessThan;
            break;
        case QEUnknownLink:
            // The node that stands for no condition.
            holds = true;
            return S_OK;
        // Other link operators are refused rather than taken as a match.
        default:
            return E_UNEXPECTED;
        }
        CComVariant left, right;
        QEValueTypeEnum leftType = QEUnknownValue, rightType = QEUnknownValue;
        if (FAILED(hr = operandValue(link, true, parentRows, parentRecord, childRows, childRecord,
                                     left, leftType)) ||
            FAILED(hr = operandValue(link, false, parentRows, parentRecord, childRows, childRecord,
                                     right, rightType)))
            return hr;
        // A null on either side joins nothing, as in SQL.
        if (right.vt == VT_EMPTY || right.vt == VT_NULL) {
            holds = false;
            return S_OK;
        }
        // The left field's type governs the comparison, with the operands in link order: left,
        // operator, right.
        return MatchRangeValue(left, right, leftType, rangeOp, caseSensitive, holds);
    }

    PlanRunOptions options_;
    // An entry is created by the first lookup of a node, so a node that was never read appears as
    // one without columns or records.
    std::map<const CQEQueryNode*, NodeRows> nodes_;
};

} // namespace

// Returns the rows in the order of the root's records, each with one text per client field in the
// order of clientFields. Rows count as a result only when hr is a success.
PlanRun RunPlan(CQEQueryNode& root, IQEFields* clientFields, const PlanRunOptions& options) {
    PlanRun run;
    Runner runner(options);
    run.hr = runner.read(root);
    // Copied before the failure check, so the count is filled in even when reading fails.
    run.localTests = runner.localTests;
    if (FAILED(run.hr)) {
        run.failure = runner.failure;
        return run;
    }
    std::vector<CComPtr<IQEField>> fields;
    LONG count = 0;
    // Without client fields the count stays 0, and each joined row gives an empty text row; the
    // number of rows is still right.
    if (clientFields)
        clientFields->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        clientFields->get_Item(CComVariant(int32_t(i)), &field);
        fields.push_back(field);
    }
    for (const auto& record : runner.rowsOf(root).rows) {
        for (const auto& joined : runner.join(root, &record)) {
            std::vector<std::string> row;
            for (const auto& field : fields) {
                std::string text;
                // Ends the run at once; rows added before this one stay in the result beside the
                // failure.
                if (!runner.project(field, joined, text)) {
                    run.hr = E_FAIL;
                    run.failure = "a client field that no node reads";
                    return run;
                }
                row.push_back(std::move(text));
            }
            run.rows.push_back(std::move(row));
        }
    }
    // Catches link tests that failed inside join(), which itself just leaves out the pair. The
    // rows may then be incomplete, so hr is turned into a failure.
    if (!runner.failure.empty()) {
        run.hr = E_FAIL;
        run.failure = runner.failure;
    }
    return run;
}

} // namespace zxtest
