// IQESession: the session's dual interface, the root through which a client creates every other
// engine object.
#ifndef ZXQE_IQESESSION_H
#define ZXQE_IQESESSION_H

#include "iqebase.h"
#include "qeforward.h"
#include "qetypelibenums.h"

struct IQESession : IQEBase {
    // The error collection of the most recent error raised on this session.
    virtual HRESULT STDMETHODCALLTYPE get_Errors(IQEErrors** ppErrors) = 0;
    // Lets driver modules that failed to load be loaded again.
    virtual HRESULT STDMETHODCALLTYPE NewDatabaseDllInstalled() = 0;
    // Terminates the driver instances kept alive between connections.
    virtual HRESULT STDMETHODCALLTYPE Tidy() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OrbitaneSessionManager(IUnknown* pSessionManager) = 0;

    // Factories: each hands out a new object of this session with one reference.
    virtual HRESULT STDMETHODCALLTYPE CreateConnection(IQEConnection** ppConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOmnivarConnection(BSTR repositoryObjectId,
                                                              IQEConnection** ppConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateConnections(IQEConnections** ppConnections) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateProperty(IQEProperty** ppProperty) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRangeValue(IQERangeValue** ppRangeValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSummaryField(IQESummaryField** ppSummaryField) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateQueryInfo(IQEQueryInfo** ppQueryInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRangeInfoNode(IQERangeInfoNode** ppRangeInfoNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateJoinNode(IQEJoinNode** ppJoinNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateLinkNode(IQELinkNode** ppLinkNode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateLink(IQELink** ppLink) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSessionSaver(IQESessionSaver** ppSaver) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSessionLoader(IQESessionLoader** ppLoader) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateParameterValue(IQEParameterValue** ppParameterValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateParameterValues(IQEParameterValues** ppParameterValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateParameters(IQEParameters** ppParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateClientBindingInfo(
        BYTE* pBuffer, LONG bufferSize, BSTR fieldName, IQEClientBindingInfo** ppBindingInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTopNInfo(IQETopNInfo** ppTopNInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadRowset(VARIANT rowsetData, QESaveFormatEnum format,
                                                 IQERowset** ppRowset) = 0;
    // A new collection holding every connection of the session.
    virtual HRESULT STDMETHODCALLTYPE get_Connections(IQEConnections** ppConnections) = 0;
    // A new database explorer of the session.
    virtual HRESULT STDMETHODCALLTYPE get_DatabaseExplorer(IQEExplorer** ppExplorer) = 0;

    virtual HRESULT STDMETHODCALLTYPE
    FindMatchingConnection(IQEConnection* pConnection, QEMatchConnectionOptionEnum matchOptions,
                           IQEConnection** ppMatchingConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) = 0;
    // The language of the session's messages as an RFC 1766 tag ("en-US").
    virtual HRESULT STDMETHODCALLTYPE get_LanguageCode(BSTR* pLanguageCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LanguageCode(BSTR languageCode) = 0;

protected:
    ~IQESession() = default;
};

#endif
