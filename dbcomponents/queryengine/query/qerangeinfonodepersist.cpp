// The saved records of a selection tree: each node's record holds its type and, for And and Or,
// its children's records in order, for a field range its field as its save id, its operator and
// its value element. Children get no save ids of their own.
#include "qerangeinfonode.h"

#include "iqerangeinfonodes.h"
#include "qeenumnumber.h"
#include "qepersisthelpers.h"
#include "qequerycollectors.h"
#include "qerecordio.h"
#include "rangeinfotree.h"

#include <vector>

namespace {

// Written into node records, child collections and the wrapping record of SaveRangeInfo, and
// handed to the value reader on load, so the writing and reading sides share this one number.
constexpr uint16_t kRecordVersion = 2304;

// Accepts each number from the And type to the field range type, so it relies on the node types
// being numbered without gaps between those two. Saving and loading both apply it.
bool knownType(int32_t type) noexcept {
    return type >= QERange_AndNode && type <= QERange_FieldRangeNode;
}

// Writes the node's record through its interface, so that any node of a tree is written alike.
void saveNode(IQERangeInfoNode& node, CQESession* session, QESaveState& state,
              QERecordArchiveBase& archive, int depth) {
    int32_t type = QERange_UnspecifiedNode;
    ThrowIfFailed(GetEnumNumber(node, &IQERangeInfoNode::get_NodeType, type));
    // The root counts as depth 1, so a tree of exactly kRangeInfoTreeMaxDepth levels is saved and
    // one more level throws. The test comes before the node's record is begun, so nothing of a
    // refused node is written, though the records of its parents are already open.
    if (!knownType(type) || depth > kRangeInfoTreeMaxDepth)
        throw QEException(E_UNEXPECTED);
    CComQIPtr<IQEPersist> persist(&node);
    BeginSavedRecord(archive, state, kQETagRangeInfoNode, persist, kRecordVersion);
    archive.writeEnum(u"NodeType", type, nullptr);
    if (type == QERange_FieldRangeNode) {
        CComPtr<IQEField> field;
        // A field that cannot be read does not stop the save: the pointer is cleared and the
        // record is written for a null field. A failing operator or value does stop it.
        if (FAILED(node.get_Field(&field)))
            field.Release();
        int32_t rangeOperator = QESelectIfEqual;
        ThrowIfFailed(GetEnumNumber(node, &IQERangeInfoNode::get_Operator, rangeOperator));
        CComVariant value;
        ThrowIfFailed(node.get_Value(&value));
        // loadAtDepth reads field, operator and value in this same order; a change here needs the
        // same change there.
        archive.writeUInt32(u"Field", zx::qe::referenceId(field, state));
        archive.writeEnum(u"Operator", rangeOperator, nullptr);
        QERecordWriter(archive, &state, session).value(kQETagValue, value);
    } else {
        CComPtr<IQERangeInfoNodes> children;
        ThrowIfFailed(node.get_ChildNodes(&children));
        // Stays 0 when the node has no child collection, which then saves as an empty one.
        LONG count = 0;
        if (children)
            ThrowIfFailed(children->get_Count(&count));
        // The count goes ahead of the children and loadAtDepth reads exactly that many records: an
        // And node with three children writes 3 and then three nested node records.
        archive.beginCollection(kQETagRangeInfoNodes, uint32_t(count), kRecordVersion);
        // A null child ends the walk with E_UNEXPECTED, which ThrowIfFailed turns into an
        // exception, since skipping it would leave fewer records than the count already written.
        ThrowIfFailed(ForEachRangeInfoChild(node, [&](IQERangeInfoNode* child) {
            if (!child)
                return E_UNEXPECTED;
            saveNode(*child, session, state, archive, depth + 1);
            return S_OK;
        }));
        archive.endCollection();
    }
    archive.endRecord();
}

// A node read from the archive's next record at the depth.
template <class Load>
HRESULT createNode(CQERangeInfoNode** ppNode, CQESession* session, Load&& load) noexcept {
    CQERangeInfoNode* made = nullptr;
    HRESULT hr = CQERangeInfoNode::CreateInstance(&made, session);
    if (FAILED(hr))
        return hr;
    // The load reports its failures by throwing while this function is noexcept, so it runs inside
    // RunPersistStep and its outcome is handled as an HRESULT.
    hr = RunPersistStep(session, [&] {
        load(*made);
        return S_OK;
    });
    if (FAILED(hr)) {
        // Gives up the reference from CreateInstance, and with it the half-read node. The caller's
        // pointer has not been written at this point.
        static_cast<IQEPersist*>(made)->Release();
        return hr;
    }
    *ppNode = made;
    return S_OK;
}

} // namespace

// Gathers the fields used in the tree and registers this node with them as the objects that come
// before it, because the records written by saveNode name their fields by save id. Only the node
// this is called on registers, on behalf of its whole tree.
HRESULT CQERangeInfoNode::prepareToSave(QESaveState& state) {
    QEFieldList fields;
    HRESULT hr = CollectRangeInfoFields(this, fields, true);
    if (FAILED(hr))
        return hr;
    const std::vector<IQEPersist*> before = PersistablesOf(fields);
    return state.registerObject(this, before);
}

// Starts the recursion at depth 1. Failures leave as exceptions from saveNode, so the only value
// returned is S_OK.
HRESULT CQERangeInfoNode::saveObject(QESaveState& state, QERecordArchiveBase& archive) {
    saveNode(*this, getQESession(), state, archive, 1);
    return S_OK;
}

HRESULT CQERangeInfoNode::CreateFromArchive(CQERangeInfoNode** ppNode, CQESession* session,
                                            QELoadState& state,
                                            QERecordArchiveBase& archive) noexcept {
    if (!ppNode)
        return E_POINTER;
    *ppNode = nullptr;
    return createNode(ppNode, session,
                      [&](CQERangeInfoNode& made) { made.loadAtDepth(state, archive, 1); });
}

void CQERangeInfoNode::load(QELoadState& state, QERecordArchiveBase& archive) {
    loadAtDepth(state, archive, 1);
}

// Reads one node and, through createNode, its children, each one level deeper. The depth is tested
// before the record is opened, so an archive nested beyond the limit ends in an exception and not
// in unbounded recursion.
void CQERangeInfoNode::loadAtDepth(QELoadState& state, QERecordArchiveBase& archive, int depth) {
    setIsOffline(true);
    if (depth > kRangeInfoTreeMaxDepth)
        throw QEException(E_UNEXPECTED);
    BeginLoadedRecord(archive, state, kQETagRangeInfoNode, this);
    int32_t type = QERange_UnspecifiedNode;
    archive.readEnum(u"NodeType", type, nullptr);
    // Checked before it is stored, so that nodeType does not take a number outside the known
    // types.
    if (!knownType(type))
        throw QEException(E_UNEXPECTED);
    nodeType = type;
    if (type == QERange_FieldRangeNode) {
        uint32_t fieldId = 0;
        archive.readUInt32(u"Field", fieldId);
        field = zx::qe::optionalReference<IQEField>(state, fieldId);
        archive.readEnum(u"Operator", rangeOperator, nullptr);
        // Straight into the value, without the coercion Value put applies.
        QERecordReader(archive, kRecordVersion, &state, getQESession()).value(kQETagValue, value);
    } else {
        // The collection is made before the count is read, so an And or Or node saved with no
        // children still has one, and the Add below has a target.
        ThrowIfFailed(ensureChildNodes());
        const uint32_t count = archive.readCollection(kQETagRangeInfoNodes);
        for (uint32_t i = 0; i < count; ++i) {
            CQERangeInfoNode* child = nullptr;
            ThrowIfFailed(createNode(&child, getQESession(), [&](CQERangeInfoNode& made) {
                made.loadAtDepth(state, archive, depth + 1);
            }));
            CComPtr<IQERangeInfoNode> held;
            // Attach takes over the creation reference without adding another. When held goes out
            // of scope the collection's own reference keeps the child, and if Add fails the child
            // is released.
            held.Attach(static_cast<IQERangeInfoNode*>(child));
            ThrowIfFailed(childNodes->Add(held));
        }
        archive.endReadCollection();
    }
    archive.endReadRecord();
}

// Wraps an optional tree in a record of its own: a null tree still gives a complete record,
// holding HasRangeInfo as false and nothing after it. LoadRangeInfo is the counterpart and reads
// that flag first.
void SaveRangeInfo(IQERangeInfoNode* tree, QESaveState& state, const QEPersistTag& tag) {
    QERecordArchiveBase* archive = state.getArchive();
    QE_ASSERT(archive != NULL);
    if (!archive)
        throw QEException(E_UNEXPECTED);
    archive->beginRecord(tag, 0, kRecordVersion);
    archive->writeBool(u"HasRangeInfo", tree != nullptr);
    if (tree) {
        CComQIPtr<IQEPersist> persist(tree);
        QE_ASSERT(persist != NULL);
        if (!persist)
            throw QEException(E_UNEXPECTED);
        // Goes through IQEPersist with the state's cookie and not through saveNode, so the tree is
        // saved by its own implementation.
        ThrowIfFailed(persist->SaveObject(state.getCookie()));
    }
    archive->endRecord();
}

void LoadRangeInfo(CComPtr<IQERangeInfoNode>& tree, CQESession* session, QELoadState& state,
                   QERecordArchiveBase& archive, const QEPersistTag& tag) {
    uint32_t id = 0;
    uint16_t version = kRecordVersion;
    ExpectRecord(archive, tag, id, version);
    bool hasTree = false;
    archive.readBool(u"HasRangeInfo", hasTree);
    // The earlier tree is dropped before the new one is read, so the caller holds null if the
    // record has no tree or if reading it throws.
    tree.Release();
    if (hasTree) {
        CQERangeInfoNode* root = nullptr;
        ThrowIfFailed(CQERangeInfoNode::CreateFromArchive(&root, session, state, archive));
        tree.Attach(static_cast<IQERangeInfoNode*>(root));
    }
    archive.endReadRecord();
}
