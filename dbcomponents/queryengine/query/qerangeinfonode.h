// CQERangeInfoNode: one node of a selection tree. An And or Or node combines its child nodes; a
// field range compares one field with a value by a range operator. A new node is a field range
// without a field. The node checks only its own shape: which properties its type offers and
// when its type may change.
//
// A node is kept alive by whoever references it; a parent keeps its children through its child
// collection. Trees are shared by reference, and appends share the criteria node.
#ifndef ZXQE_QUERY_QERANGEINFONODE_H
#define ZXQE_QUERY_QERANGEINFONODE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqerangeinfonode.h"
#include "iqerangeinfonodes.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"
#include "qetreedepth.h"

class QELoadState;
struct QEPersistTag;

class CQERangeInfoNode : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CQERangeInfoNode, &CLSID_QERangeInfoNode>,
                         public ISupportErrorInfoImpl<&IID_IQERangeInfoNode>,
                         public QEBaseImpl<IQERangeInfoNode>,
                         public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQERangeInfoNode)
    COM_INTERFACE_ENTRY(IQERangeInfoNode)
    COM_INTERFACE_ENTRY2(IQEBase, IQERangeInfoNode)
    COM_INTERFACE_ENTRY2(IDispatch, IQERangeInfoNode)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new field-range node of the session (held with a reference) with one reference for the
    // caller; E_OUTOFMEMORY raised when it cannot be made.
    static HRESULT CreateInstance(CQERangeInfoNode** ppNode, CQESession* session) noexcept;

    // IQERangeInfoNode. Field, Operator and Value exist on a field range only, ChildNodes on
    // And and Or nodes only (0x80049008 otherwise). The type cannot change while the node has
    // children, nor on the holder an append made (0x80049006).
    HRESULT STDMETHODCALLTYPE get_NodeType(QERangeNodeTypeEnum* pNodeType) override;
    HRESULT STDMETHODCALLTYPE put_NodeType(QERangeNodeTypeEnum nodeType) override;
    HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_Field(IQEField* field) override;
    HRESULT STDMETHODCALLTYPE get_Operator(QERangeOperatorEnum* pOperator) override;
    HRESULT STDMETHODCALLTYPE put_Operator(QERangeOperatorEnum rangeOperator) override;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override;
    // Stores a copy; with a field of a known type set, the copy is coerced to that type (a
    // failed coercion leaves the value empty and is returned).
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override;
    HRESULT STDMETHODCALLTYPE get_ChildNodes(IQERangeInfoNodes** ppChildNodes) override;
    HRESULT STDMETHODCALLTYPE AppendANDedCriteria(IQERangeInfoNode* criteria) override;
    HRESULT STDMETHODCALLTYPE AppendORedCriteria(IQERangeInfoNode* criteria) override;

    // Makes the node of `kind` (And or Or) hold the criteria: a node of another type first
    // moves its content into a holder, its first child; criteria of the same kind contribute
    // their children (as they are when the append starts), other criteria themselves.
    HRESULT appendCriteria(int32_t kind, IQERangeInfoNode* criteria);

    // Persistence: the tree's fields (parameters included) register before the node; the
    // node's record holds its children's records inside it. A tree deeper than the selection
    // trees' bound (one that contains itself) or a node of a type outside 1-3: E_UNEXPECTED.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A tree read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQERangeInfoNode** ppNode, CQESession* session,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQERangeInfoNode() noexcept = default;
    ~CQERangeInfoNode() override = default;

private:
    // Reads the node's record, the root at depth 1.
    void loadAtDepth(QELoadState& state, QERecordArchiveBase& archive, int depth);
    HRESULT raise(HRESULT hr, uint32_t messageId = 0) const noexcept;
    HRESULT refuseUnlessFieldRange() const noexcept;
    bool hasChildren() const noexcept;
    HRESULT ensureChildNodes() noexcept;
    // The node's field-range content back to a field range without a field.
    void clearFieldRange() noexcept;
    // A new node holding this node's content, for an append to a node of another type.
    HRESULT moveContentToHolder(CComPtr<IQERangeInfoNode>& holder) noexcept;

    // Compared only, never followed: the node whose type rules this node follows.
    const CQERangeInfoNode* ownerNode = this;
    // Any 32-bit numbers are taken for both.
    int32_t nodeType = QERange_FieldRangeNode;
    CComPtr<IQEField> field;
    int32_t rangeOperator = QESelectIfEqual;
    CComVariant value;
    CComPtr<IQERangeInfoNodes> childNodes;
};

// The wrapper record under the tag that a query info writes for each of its selection trees:
// "HasRangeInfo", then the root's record when there is a tree (null: none). A root that cannot
// be persisted: E_UNEXPECTED. Both throw a QEException on failure.
void SaveRangeInfo(IQERangeInfoNode* tree, QESaveState& state, const QEPersistTag& tag);
// Reads the wrapper; tree is the loaded root, or null when the wrapper holds none.
void LoadRangeInfo(CComPtr<IQERangeInfoNode>& tree, CQESession* session, QELoadState& state,
                   QERecordArchiveBase& archive, const QEPersistTag& tag);

#endif
