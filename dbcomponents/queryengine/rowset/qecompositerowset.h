// CQECompositeRowset: a tree of rowsets (a root and the child rowsets that look up their rows
// by the link values of their parent's current row) shown as one flat, forward-only rowset.
// Each of its rows is one combination of a current row of every rowset of the tree, and its
// columns are the columns of all of them. Moving on advances the tree like an odometer whose
// fastest digits are the deepest children; how the children of one parent combine is the
// parent's ChildLookupOrder, and whether an empty child lets its parent row through is the
// child's DoOuterJoinWithParent.
//
// The tree operations answer 0 when a combination is positioned, 1 when there is none (the end,
// or the parent row is rejected) and a failure otherwise.
#ifndef ZXQE_ROWSET_QECOMPOSITEROWSET_H
#define ZXQE_ROWSET_QECOMPOSITEROWSET_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/connectionpointcontainer.h"
#include "iqeparametervalues.h"
#include "proxy_iqerowsetevents.h"
#include "qeconnectedobject.h"
#include "qerowsetbase.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class CQESession;
class CQETable;

class CQECompositeRowset
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQECompositeRowset, &CLSID_QERowset>,
      public IConnectionPointContainerImpl<CQECompositeRowset,
                                           CProxy_IQERowsetEvents<CQECompositeRowset>>,
      public CProxy_IQERowsetEvents<CQECompositeRowset>,
      public QEConnectedObject,
      public CQERowsetBase {
public:
    BEGIN_COM_MAP(CQECompositeRowset)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    static constexpr const char* kSourceFile = "QECompositeRowset";

    // What the composite keeps of one rowset of the tree. The lists hold no references and are
    // taken once, when the map is built.
    struct RowsetInfo {
        std::vector<IQERowset*> allChildren;
        std::vector<IQERowset*> linkedChildren;
        std::vector<IQERowset*> unlinkedChildren;
        int32_t lookupOrder = QEChildLookup_AllCombinations;
        // One at a time: the index in linkedChildren of the child whose rows are shown.
        int32_t currentChildIndex = -1;
        // All at once, backward compatible: the children advanced once since the parent row
        // was positioned, and those restarted on their first row during that first advance.
        bool firstAdvanceDone = false;
        std::set<IQERowset*> restartedChildren;
    };

    // A new composite of the session over the tree under the root, with one reference for the
    // caller. A failure deletes the object and leaves *ppRowset null.
    static HRESULT CreateInstance(CQECompositeRowset** ppRowset, CQESession* session,
                                  IQERowset* root, bool caseSensitive) noexcept;

    // ---- The rowset base's internal operations ---------------------------------------------

    HRESULT fetchColumnValue(CQERowsetColumn* column, VARIANT* value) override;
    HRESULT closeRowset() override;
    void clearColumnValues() override {}
    bool canMoveBackward() override { return false; }
    bool supportsBookmarks() override { return false; }
    HRESULT readFirstRecord() override;
    HRESULT readNextRecord(bool moveForward) override;
    HRESULT readLastRecord() override;
    HRESULT getBookmark(VARIANT* bookmark) override;
    HRESULT moveToBookmark(const VARIANT& bookmark) override;
    bool isBOF() override;
    bool isEOF() override;
    HRESULT fireWillMove(QEMoveTypeEnum moveType) override;
    HRESULT fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) override;
    HRESULT setClientBindingInfo(const VARIANT& bindingInfo) override;
    bool usesLookupCache() override { return false; }
    bool useJoinedTableCache() override { return false; }
    bool usesBatchLookup() override { return false; }
    uint32_t getBatchLookupSize() override { return 0; }

    // ---- IQERowset -------------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE get_State(QERowsetStateEnum* pState) override;
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) override;
    HRESULT STDMETHODCALLTYPE
    get_ParameterOutputValues(IQEParameterValues** ppParameterValues) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable** ppTable) override;

    IQERowset* getRootRowset() const noexcept { return rootRowset; }
    // Whether the rowset's BOF or EOF answers VARIANT_TRUE.
    using FlagGetter = HRESULT (STDMETHODCALLTYPE IQERowset::*)(VARIANT_BOOL*);
    static bool isFlagSet(IQERowset* rowset, FlagGetter get);

    // The base's part, then the tables made over this rowset forget it.
    void prepareForDeletion() override;

protected:
    CQECompositeRowset() noexcept = default;
    ~CQECompositeRowset() override;

    HRESULT raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept;

private:
    HRESULT init(CQESession* session, IQERowset* root, bool caseSensitiveFlag);

    // ---- The tree (qecompositerowsettree.cpp) ------------------------------------------------

    // The map of every rowset of the tree, built on first use.
    void buildRowsetInfoMap();
    void addToRowsetInfoMap(IQERowset* rowset);
    RowsetInfo* getRowsetInfo(IQERowset* rowset);
    // Every rowset of the tree, the root first, then each child subtree in ChildRowsets order.
    void collectTree(IQERowset* rowset, std::vector<IQERowset*>& rowsets);
    // Whether an empty child still lets its parent's row through.
    static bool isOuterJoined(IQERowset* parent, IQERowset* child);
    // Puts the child into null-record mode. foundEmpty applies the rule that a child found
    // empty before any rowset of the tree was positioned stops the binding going to children.
    HRESULT useNullRecord(IQERowset* child, bool foundEmpty);
    // Opens the child on its first row for its parent's current row and positions its own
    // children; a rejected row moves it on.
    HRESULT openChild(IQERowset* child, bool passBinding, bool force);
    HRESULT advanceRowset(IQERowset* rowset, bool childrenFirst, bool noMove);
    // Puts the children of the parent's current row on their first rows.
    HRESULT positionChildren(IQERowset* parent, bool force);
    HRESULT positionLinkedChildren(IQERowset* parent, RowsetInfo& info, bool force);
    // Opens each child: an empty inner-joined one rejects the row (S_FALSE), an empty
    // outer-joined one shows its null record.
    HRESULT openEveryChild(IQERowset* parent, const std::vector<IQERowset*>& children, bool force);
    // Opens the child: S_OK when it has rows; S_FALSE when it is empty and shows its null
    // record. found is set by a child with rows or an empty outer-joined one.
    HRESULT openChildOrNull(IQERowset* parent, IQERowset* child, bool force, bool& found);
    // Moves the children to their next combination under the same parent row.
    HRESULT nextChildCombination(IQERowset* parent);
    HRESULT nextUnlinkedCombination(IQERowset* parent, RowsetInfo& info);
    HRESULT nextOdometerCombination(IQERowset* parent, RowsetInfo& info);
    HRESULT nextInStepCombination(IQERowset* parent, RowsetInfo& info);
    HRESULT nextOneAtATimeCombination(IQERowset* parent, RowsetInfo& info);
    // Reopens a child that ran out under the same parent row: from its record cache when a
    // driver rowset holds all of its records there, else by opening it again. An empty result
    // shows the null record of an outer-joined child.
    HRESULT reopenChild(IQERowset* parent, IQERowset* child, bool fromCache);

    IQERowset* rootRowset = nullptr;
    IQEParameterValues* outputParameterValues = nullptr;
    std::map<IQERowset*, RowsetInfo> rowsetInfoMap;
    VARIANT clientBindingInfo{};
    bool passBindingToChildren = true;
    bool anyRowsetPositioned = false;
    // The tables BuildTableForRowset made (connected children of this rowset).
    std::vector<CQETable*> rowsetTables;
};

#endif
