// IQEQueryInfo: the description of one query that a client fills and opens: the fields it
// reads, its sorting, grouping and selections, its parameter values, the links of its tables,
// its TopN settings and options. The members are in the type library's order.
#ifndef ZXQE_IQEQUERYINFO_H
#define ZXQE_IQEQUERYINFO_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQEQueryInfo : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_RequiredFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SortFields(IQESortFields** ppSortFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_GroupFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ParameterInputValues(IQEParameterValues** ppParameterValues) = 0;
    // The record selection; unset: E_FAIL. A null put clears it.
    virtual HRESULT STDMETHODCALLTYPE get_RangeInfo(IQERangeInfoNode** ppRangeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RangeInfo(IQERangeInfoNode* rangeInfo) = 0;
    // The group selection; as RangeInfo.
    virtual HRESULT STDMETHODCALLTYPE get_GroupRangeInfo(IQERangeInfoNode** ppRangeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_GroupRangeInfo(IQERangeInfoNode* rangeInfo) = 0;
    // The join tree of the query's tables; as RangeInfo.
    virtual HRESULT STDMETHODCALLTYPE get_JoinInfo(IQEJoinNode** ppJoinInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_JoinInfo(IQEJoinNode* joinInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Links(IQELinks** ppLinks) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SelectDistinctRecords(VARIANT_BOOL* pDistinct) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SelectDistinctRecords(VARIANT_BOOL distinct) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenRowset(QEOpenRowsetOptionEnum openRowsetOptions,
                                                 IQERowset** ppRowset) = 0;
    // The command texts of the query: one BSTR, or an array of BSTR for several commands.
    virtual HRESULT STDMETHODCALLTYPE BuildCommands(VARIANT_BOOL forDisplay,
                                                    VARIANT* pCommands) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DetailFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_QueryOptions(IQEQueryOptions** ppOptions) = 0;
    // The fields that row-level filters of a semantic view need besides the query's own.
    virtual HRESULT STDMETHODCALLTYPE get_HiddenFields(IQEFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray,
                              QEOpenRowsetOptionEnum openRowsetOptions, IQERowset** ppRowset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TopNInfos(IQETopNInfos** ppTopNInfos) = 0;
    // The capability properties of the connection the query reads.
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) = 0;
    // The child connections of the parent that the query uses, in the parent's order.
    virtual HRESULT STDMETHODCALLTYPE get_ChildConnections(IQEConnection* parentConnection,
                                                           IQEConnections** ppConnections) = 0;
    // Opens the connections the query uses.
    virtual HRESULT STDMETHODCALLTYPE Open(IQEConnection* parentConnection,
                                           QEOpenConnectionOptionEnum connectionOptions) = 0;
    // The tables the query's plan reads.
    virtual HRESULT STDMETHODCALLTYPE CalculateUsedTables(IQETables** ppTables) = 0;

protected:
    ~IQEQueryInfo() = default;
};

#endif
