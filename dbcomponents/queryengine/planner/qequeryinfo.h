// CQEQueryInfo: the description of one query (the fields it reads, sorting, grouping, the record
// and group selections, parameter values, links, TopN settings and options) that a client fills
// and opens. The planner gives each node of a plan a query info of its own, so the same object
// also carries what a driver query needs: the query type, the driver's options block, the
// command text and the local-selection and case flags.
//
// The collections appear on first use and stay; the SQL modifications record, the Properties
// cache, the used-connections cache and the view-test answer are made once and kept for the
// object's life. The object takes no lock: a query info and its plan nodes are used by one
// thread at a time.
#ifndef ZXQE_PLANNER_QEQUERYINFO_H
#define ZXQE_PLANNER_QEQUERYINFO_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeconnection.h"
#include "iqeconnections.h"
#include "iqefields.h"
#include "iqejoinnode.h"
#include "iqelinks.h"
#include "iqeparametervalues.h"
#include "iqeproperties.h"
#include "iqequeryinfo.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonode.h"
#include "iqesortfields.h"
#include "iqetopninfos.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "qefieldmapper.h"
#include "qepersistimpl.h"
#include "qetabletodbtablemap.h"
#include "zxdb_shared/zxdb_query.h"

#include <cstdint>
#include <vector>

class CQEQueryNode;
class QELoadState;

class CQEQueryInfo : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CQEQueryInfo, &CLSID_QEQueryInfo>,
                     public ISupportErrorInfoImpl<&IID_IQEQueryInfo>,
                     public QEBaseImpl<IQEQueryInfo>,
                     public QEConnectedObject,
                     public IQEPersistImpl,
                     public QEFieldMapper {
public:
    BEGIN_COM_MAP(CQEQueryInfo)
    COM_INTERFACE_ENTRY(IQEQueryInfo)
    COM_INTERFACE_ENTRY2(IQEBase, IQEQueryInfo)
    COM_INTERFACE_ENTRY2(IDispatch, IQEQueryInfo)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new query info of the session (held with a reference): a client's query with nothing in
    // it. One reference for the caller.
    static HRESULT CreateInstance(CQEQueryInfo** ppQueryInfo, CQESession* session) noexcept;

    // The driver's options block words that the rowset and the planner set.
    void setAsynchronous(bool on) noexcept { dbQueryOptions.asynchronous = on ? 1 : 0; }
    void setScrollable(bool on) noexcept { dbQueryOptions.scrollable = on ? 1 : 0; }
    void setUseBookmarks(bool on) noexcept { dbQueryOptions.useBookmarks = on ? 1 : 0; }
    void setRangeIncludesParentLink(bool on) noexcept {
        dbQueryOptions.rangeIncludesParentLink = on ? 1 : 0;
    }
    // Replaces the QueryOptions object (the new one is held, the old one released).
    void setQueryOptions(IQEQueryOptions* options) noexcept { queryOptions = options; }
    // Refreshes the options block from the QueryOptions object and returns it; with
    // withModifications, the SQL modifications record is made once, the first time.
    const DbQueryOptions& getDbQueryOptions(bool withModifications);
    // A node of a plan with several nodes reads every record: its options block carries no
    // record limit whatever the QueryOptions object says.
    void setNoRecordLimit(bool on) noexcept { noRecordLimit = on; }

    // Fills a new driver query definition from this query (tables in join order, required,
    // sort and group fields, the selection when includeSelection, the group selection,
    // parameters, distinct, TopN). The table map must be empty; it receives the table records,
    // which live as long as the map's owner keeps them. On failure *definition stays null.
    HRESULT buildQueryDefinition(DbQueryDefinition** definition, QETableToDbTableMap& tableMap,
                                 bool includeSelection);
    // Appends the command texts of the node and its subtree, node first, to the list.
    HRESULT buildNodeCommand(CQEQueryNode* node, bool displayFlag, bool withModifications,
                             std::vector<NQLib500::SWCharString>& texts, CQESession* session,
                             bool displayForm);
    // Opens the query: plans it afresh and builds the rowset tree of the plan, wrapped in a
    // composite rowset when the options ask for one and the tree has children. The rowset is
    // not moved. On failure *rowset stays null and every rowset made is released.
    HRESULT openRowset(QEOpenRowsetOptionEnum options, IQERowset** rowset,
                       const VARIANT& clientBindingInfo);
    // The rowset of one plan node with the rowsets of its subtree attached by their parent
    // links; the links are kept alive by queryInfo (the client's query). On failure *rowset
    // stays null and the rowsets of the subtree are released.
    HRESULT buildRowsetTree(CQEQueryNode* node, IQERowset** rowset, CQESession* session,
                            const VARIANT& clientBindingInfo, CQEQueryInfo* queryInfo);
    // The display form of one node's command: its server (when the plan has several nodes),
    // the text, and the conditions that join it to its parent.
    static NQLib500::SWCharString formatExternalJoin(const CQEQueryNode& node,
                                                     const NQLib500::SWCharString& text);

    uint32_t getQueryType() const noexcept { return queryType; }
    void setQueryType(uint32_t type) noexcept { queryType = type; }
    // Whether the driver query is built from a query definition (types 2, 4 and 5).
    bool usesQueryDefinition() const noexcept;
    const NQLib500::SWCharString& getCommandText() const noexcept { return commandText; }
    void setCommandText(const NQLib500::SWCharString& text) { commandText = text; }
    bool isCaseSensitive() const noexcept { return caseSensitive; }
    void setCaseSensitive(bool on) noexcept { caseSensitive = on; }
    bool getEvaluateSelectionLocally() const noexcept { return evaluateSelectionLocally; }
    void setEvaluateSelectionLocally(bool on) noexcept { evaluateSelectionLocally = on; }

    // The record selection with a reference, or null.
    CComPtr<IQERangeInfoNode> getRangeInfo() const noexcept { return rangeInfo; }
    // The parameter values without a reference; null when that collection was never made.
    IQEParameterValues* getParameterValues() const noexcept { return parameterInputValues; }
    // The number of parameter values; 0 when that collection was never made.
    LONG getNParameters() const noexcept;
    // RequiredFields in collection order (nothing when it was never made); with
    // moveLongValuesLast, memo and blob fields follow all the others in their own order.
    HRESULT getRequiredFieldList(std::vector<CComPtr<IQEField>>& list,
                                 bool moveLongValuesLast) const;
    // Held for as long as the query info lives.
    void keepAlive(IQEBase* object);

    // Whether the query reads a semantic view: decided by the first required fields and kept
    // once decided. A query whose RequiredFields were never made answers false and asks again.
    bool usesOmnivar();
    // Whether one field is a field of a semantic view's connection; a database field whose table
    // has no connection object in the session raises E_FAIL.
    HRESULT isOmnivarField(IQEField* field, bool& isOmnivar);
    // The connection of the first required database field that the view test examined.
    IQEConnection* getViewConnection() const noexcept { return viewConnection; }

    // QEFieldMapper: the expansion over semantic views comes with the views themselves.
    HRESULT processOmnivarField(IQEField* field, bool* leaveOut,
                                IQEFields** mappedFields) override;

    // Lets go of everything held before the object is deleted with its subtree.
    void prepareForDeletion() override;

    // IQEQueryInfo
    HRESULT STDMETHODCALLTYPE get_RequiredFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_SortFields(IQESortFields** ppSortFields) override;
    HRESULT STDMETHODCALLTYPE get_GroupFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE
    get_ParameterInputValues(IQEParameterValues** ppParameterValues) override;
    HRESULT STDMETHODCALLTYPE get_RangeInfo(IQERangeInfoNode** ppRangeInfo) override;
    HRESULT STDMETHODCALLTYPE put_RangeInfo(IQERangeInfoNode* tree) override;
    HRESULT STDMETHODCALLTYPE get_GroupRangeInfo(IQERangeInfoNode** ppRangeInfo) override;
    HRESULT STDMETHODCALLTYPE put_GroupRangeInfo(IQERangeInfoNode* tree) override;
    HRESULT STDMETHODCALLTYPE get_JoinInfo(IQEJoinNode** ppJoinInfo) override;
    HRESULT STDMETHODCALLTYPE put_JoinInfo(IQEJoinNode* tree) override;
    HRESULT STDMETHODCALLTYPE get_Links(IQELinks** ppLinks) override;
    HRESULT STDMETHODCALLTYPE get_SelectDistinctRecords(VARIANT_BOOL* pDistinct) override;
    HRESULT STDMETHODCALLTYPE put_SelectDistinctRecords(VARIANT_BOOL distinct) override;
    HRESULT STDMETHODCALLTYPE OpenRowset(QEOpenRowsetOptionEnum openRowsetOptions,
                                         IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE BuildCommands(VARIANT_BOOL forDisplay, VARIANT* pCommands) override;
    HRESULT STDMETHODCALLTYPE get_DetailFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_QueryOptions(IQEQueryOptions** ppOptions) override;
    HRESULT STDMETHODCALLTYPE get_HiddenFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray,
                                                        QEOpenRowsetOptionEnum openRowsetOptions,
                                                        IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE get_TopNInfos(IQETopNInfos** ppTopNInfos) override;
    HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE get_ChildConnections(IQEConnection* parentConnection,
                                                   IQEConnections** ppConnections) override;
    HRESULT STDMETHODCALLTYPE Open(IQEConnection* parentConnection,
                                   QEOpenConnectionOptionEnum connectionOptions) override;
    HRESULT STDMETHODCALLTYPE CalculateUsedTables(IQETables** ppTables) override;

protected:
    CQEQueryInfo() noexcept;
    ~CQEQueryInfo() override;

private:
    HRESULT raise(HRESULT hr) const noexcept;
    // The collection of the slot, made by the factory on first use, with a reference for the
    // caller.
    template <class I, class Factory>
    HRESULT lazyGet(CComPtr<I>& slot, I** out, Factory&& factory);
    HRESULT lazyFields(CComPtr<IQEFields>& slot, IQEFields** out);
    // E_NOTIMPL with the out pointer cleared, for the members whose work comes later.
    template <class I>
    HRESULT notBuiltYet(I** out) const;
    // The stored tree with a reference for the caller; E_FAIL raised when there is none.
    template <class I>
    HRESULT getTree(const CComPtr<I>& slot, I** out) const;
    // Makes the SQL modifications record from the options' SQLModifications, once.
    void makeModificationsRecord(IQEQueryOptions& options);
    // The connection of the first required database field whose table has one.
    CComPtr<IQEConnection> firstFieldConnection();
    // Asks the connection for the connections the query uses when none are known yet.
    HRESULT fillUsedConnections(IQEConnection& connection);
    // Frees the SQL modifications record and its texts.
    void freeModificationsRecord() noexcept;
    void releaseAll() noexcept;

    // QueryType_* of the driver interface: a client's query, or the driver query of a plan node.
    uint32_t queryType = QueryType_QueryInfo;
    DbQueryOptions dbQueryOptions{};
    NQLib500::SWCharString commandText;
    CComPtr<IQEFields> requiredFields;
    CComPtr<IQESortFields> sortFields;
    CComPtr<IQEFields> groupFields;
    CComPtr<IQEFields> detailFields;
    CComPtr<IQEParameterValues> parameterInputValues;
    CComPtr<IQERangeInfoNode> rangeInfo;
    CComPtr<IQERangeInfoNode> groupRangeInfo;
    CComPtr<IQEJoinNode> joinInfo;
    CComPtr<IQELinks> links;
    CComPtr<IQEQueryOptions> queryOptions;
    CComPtr<IQETopNInfos> topNInfos;
    bool selectDistinctRecords = false;
    bool evaluateSelectionLocally = true;
    bool caseSensitive = false;
    bool noRecordLimit = false;
    // -1 not decided yet, then 0 or 1.
    int32_t usesOmnivarState = -1;
    CComPtr<IQEProperties> propertiesCache;
    CComPtr<IQEConnections> usedConnections;
    std::vector<CComPtr<IQEBase>> keepAliveObjects;
    CComPtr<IQEConnection> viewConnection;

public:
    // Persistence: the fields the query uses (parameters and detail fields included), its links
    // and its TopN settings register before it, and it joins the save's query infos. Its record
    // names fields and links by their save ids and holds its sort fields, parameter values,
    // selection trees, options and TopN settings; the join tree is not saved.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A query info read from the archive's next record, with one reference for the caller; one
    // that fails to load is not handed out.
    static HRESULT CreateFromArchive(CQEQueryInfo** ppQueryInfo, CQESession* session,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);
};

#endif
