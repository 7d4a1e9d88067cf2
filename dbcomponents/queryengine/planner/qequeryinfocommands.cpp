// The command texts of a plan: each node's driver builds the text of its query from the node's
// query definition; in display form each text names its server and the conditions that join
// it to its parent node. BuildCommands plans the query afresh for them.
#include "qequeryinfo.h"

#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbrecord.h"
#include "dbrefptr.h"
#include "qecompositequeryinfo.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qequerynode.h"
#include "qesession.h"
#include "safearrayhelpers.h"

#include "atl/combstr.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// Turns the plan of a query into command texts, one entry per plan node. BuildCommands has a new
// planner make the node tree, buildNodeCommand walks it with each parent before its children and
// appends to one shared vector, and formatExternalJoin dresses an entry in display form. The
// vector leaves as a single string or, for several nodes, as an array of strings. A failure at one
// node ends the walk, and the caller then gets an error and no texts.
constexpr const char* kSourceFile = "QEQueryInfo";
constexpr char16_t kLineEnd[] = u"\r\n";

SWCharString textOf(const CComBSTR& text) {
    return SWCharString(text.m_str ? text.m_str : u"", text.Length());
}

// The text without the carriage returns and line feeds at either end.
SWCharString trimLineEnds(const SWCharString& text) {
    const std::u16string_view view = text.view();
    const size_t first = view.find_first_not_of(kLineEnd);
    // Covers the empty text and one made only of line ends; substr would throw on a start of npos.
    if (first == std::u16string_view::npos)
        return {};
    // Line breaks inside the text stay. For "\r\nSELECT 1\r\n" first is 2 and last is 9, so the 8
    // characters of "SELECT 1" remain.
    const size_t last = view.find_last_not_of(kLineEnd);
    return SWCharString(view.substr(first, last - first + 1));
}

} // namespace

// With server S, command C and conditions a and b the result is three lines: "S", "C" and "
// EXTERNAL JOIN a AND b". A node without a connection gives an empty text.
SWCharString CQEQueryInfo::formatExternalJoin(const CQEQueryNode& node, const SWCharString& text) {
    IQEConnection* connection = node.getConnection();
    if (!connection)
        return {};
    CComBSTR serverName;
    // An unreadable server name does not fail the text: its line is still written, but blank.
    if (FAILED(connection->get_ServerName(&serverName)))
        serverName.Empty();
    SWCharString joinText;
    const std::vector<SWCharString>& conditions = node.getLinkConditions();
    for (size_t i = 0; i < conditions.size(); ++i) {
        joinText += i == 0 ? u" EXTERNAL JOIN " : u" AND ";
        joinText += conditions[i];
    }
    const SWCharString command = trimLineEnds(text);
    // Checked before anything is added, so a node without a command does not show a lone server
    // name or join line.
    if (command.isEmpty())
        return command;
    SWCharString result;
    // A node with neither parent nor children is the whole plan, so its text needs no server line
    // to tell it from others.
    if (node.getParent() || !node.getChildren().empty()) {
        result += textOf(serverName);
        result += kLineEnd;
    }
    result += command;
    result += kLineEnd;
    if (!joinText.isEmpty()) {
        result += joinText;
        result += kLineEnd;
    }
    return result;
}

// Adds exactly one entry for each node it completes, even if that entry is empty. After a failure
// the vector may still hold the entries of earlier nodes, so the caller must not use it.
HRESULT CQEQueryInfo::buildNodeCommand(CQEQueryNode* node, bool displayFlag,
                                       bool withModifications, std::vector<SWCharString>& texts,
                                       CQESession* session, bool displayForm) {
    if (!node)
        return raise(E_POINTER);
    try {
        if (node->usingRowsetTable()) {
            // The rowset table's own command: the driver is not asked.
            CComBSTR rowsetText;
            // front() relies on a node that uses a rowset table having at least one table.
            node->getTables().front()->get_RowsetCommandText(&rowsetText);
            const SWCharString command = textOf(rowsetText);
            texts.push_back(displayForm && !command.isEmpty() ? formatExternalJoin(*node, command)
                                                              : command);
        } else {
            // The driver and its server handle are reached through the engine's own class. A null
            // or foreign connection casts to null and ends in E_UNEXPECTED below.
            auto* connection = dynamic_cast<CQEConnection*>(node->getConnection());
            CQEQueryInfo* nodeQuery = node->getQueryInfo();
            DbDll* dll = connection ? connection->getDbDll() : nullptr;
            if (!nodeQuery || !dll)
                return raise(E_UNEXPECTED);
            // Must be new for each node: buildQueryDefinition refuses a map that already has
            // entries.
            QETableToDbTableMap tableMap;
            DbQueryDefinition* built = nullptr;
            HRESULT hr = nodeQuery->buildQueryDefinition(&built, tableMap, true);
            if (FAILED(hr))
                return hr;
            // Takes ownership at once, so the definition is freed on each way out, including a
            // bad_alloc thrown further down.
            DbRecordPtr<DbQueryDefinition> definition(built);
            const DbQueryOptions& options = nodeQuery->getDbQueryOptions(withModifications);
            SWCharString command;
            DbErrorInfo* chain = nullptr;
            const DbResult result =
                dll->buildCommand(connection->getDllServerHandle(), definition.get(), &options,
                                  displayFlag, command, &chain);
            definition.reset();
            // Tested before the general error branch, since this result must not fail the whole
            // plan. The empty entry keeps one text per node.
            if (result == DbErr_NotImplemented) {
                // A driver that cannot build commands shows none for its node.
                ReleaseDbErrorInfo(chain);
                texts.emplace_back();
            } else if (result != DbErr_NoError) {
                // The other two branches release the error chain themselves; here it goes along
                // with the error being raised.
                return SetQEDbError(kSourceFile, 0, session ? session : qeSession, result, chain,
                                    true);
            } else {
                ReleaseDbErrorInfo(chain);
                texts.push_back(displayForm ? formatExternalJoin(*node, command) : command);
            }
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // The caller's modifications flag reaches only the node it was passed for; descendants get
    // false.
    for (const auto& child : node->getChildren()) {
        const HRESULT hr =
            buildNodeCommand(child.get(), displayFlag, false, texts, session, displayForm);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQEQueryInfo::BuildCommands(VARIANT_BOOL forDisplay, VARIANT* pCommands) {
    if (!pCommands)
        return raise(E_POINTER);
    // VariantInit does not free earlier content, so the caller must pass a variant that owns
    // nothing. It also leaves VT_EMPTY for the failure exits below.
    VariantInit(pCommands);
    // A query over semantic views is shown through the views' own connections.
    if (forDisplay == VARIANT_TRUE && usesOmnivar())
        return E_NOTIMPL;

    // Planned afresh for the texts; the planner goes when they are made.
    DbRefPtr<CQECompositeQueryInfo> planner(new (std::nothrow)
                                                CQECompositeQueryInfo(false, false, false, false));
    if (!planner)
        return raise(E_OUTOFMEMORY);
    // Separate from forDisplay, which goes to the driver: this switch decides on the server and
    // join lines, and the planner is told of it too.
    const bool displayForm = !CQESession::getUseLegacyShowSQL();
    HRESULT hr = planner->build(qeSession, this, 0, displayForm ? 1 : 0);
    if (FAILED(hr))
        return hr;
    std::vector<SWCharString> texts;
    // The nodes belong to the planner, so root is valid only while planner is held. Without a root
    // the vector stays empty and the call ends in E_FAIL.
    if (CQEQueryNode* root = planner->getRoot()) {
        hr = buildNodeCommand(root, forDisplay != VARIANT_FALSE, true, texts, qeSession,
                              displayForm);
        if (FAILED(hr))
            return hr;
    }
    if (texts.empty())
        return raise(E_FAIL);
    if (texts.size() == 1) {
        BSTR text = SysAllocStringLen(texts.front().c_str(), UINT(texts.front().length()));
        if (!text)
            return raise(E_OUTOFMEMORY);
        // The type is set only once the string exists; from here the caller owns it and frees it
        // with the variant.
        pCommands->vt = VT_BSTR;
        pCommands->bstrVal = text;
        return S_OK;
    }
    SAFEARRAY* array = nullptr;
    hr = MakeStringSafeArray(texts, &array);
    if (FAILED(hr))
        return raise(hr);
    pCommands->vt = VT_ARRAY | VT_BSTR;
    pCommands->parray = array;
    return S_OK;
}
