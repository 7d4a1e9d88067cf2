// A query saved and loaded gives the rows it gave before: every object-model case of the shared
// query-case table, made on a connection to the SQLite sample database, is saved through a
// session saver (binary, XML, and binary with every layer), loaded into a fresh session, and
// opened there with IQEQueryInfo::OpenRowset; its rows are those of the original query opened
// the same way and those of the case's query written by hand.
//
// What a save leaves out on purpose (the record limit) makes the loaded rows differ; such a case
// is listed with the reason. Left out of the comparison with the hand-written rows, as in the
// planning differential: selections with an empty operand and texts outside ASCII (each side has
// its own rule); the loaded query is still compared with the original there.
#include "../session/sessionsavetesting.h"
#include "objectquerybuilder.h"
#include "openrowsettesting.h"
#include "planningdifferentialtesting.h"
#include "sqlitedriver.h"

#include "atl/comptr.h"
#include "iqeconnections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace sqlitetest;
using namespace zxtest::differential;

// What a save leaves out on purpose, by case: the loaded query's rows differ from the original's.
struct NotSaved {
    const char* caseName;
    const char* reason;
};

const NotSaved kNotSaved[] = {
    {"record limit", "the options' MaxRecordsToRead is not saved: the loaded query reads every "
                     "record"},
};

const char* notSaved(const QueryCase& c) {
    for (const NotSaved& entry : kNotSaved)
        if (std::string(entry.caseName) == c.name)
            return entry.reason;
    return nullptr;
}

struct Format {
    const char* name;
    uint32_t format;
    zxtest::Destination destination;
};

const Format kFormats[] = {
    {"binary", QESaveFormat_Tslv, zxtest::Destination::Stream},
    {"XML", QESaveFormat_Xml, zxtest::Destination::Stream},
    {"every layer",
     QESaveFormat_Tslv | QESaveFormat_CompressData | QESaveFormat_EncryptData |
         QESaveFormat_Base64Encode,
     zxtest::Destination::File},
};

class QueryRoundTripTest : public QueryCaseTest<zxtest::OpenRowsetTest> {
protected:
    // The rows of the query opened with OpenRowset, read from its rowset or its tree of rowsets.
    static ReadRows openedRows(IQEQueryInfo* query) {
        CComPtr<IQERowset> rowset;
        ReadRows read;
        read.hr = query->OpenRowset(QEOpenRowset_Default, &rowset);
        if (FAILED(read.hr)) {
            read.failure = "opening: " + zxtest::utf8Of(zxtest::takeRaised().message);
            return read;
        }
        const std::vector<CComPtr<IQEField>> fields = clientFields(query);
        return childrenOf(rowset).empty() ? flatRows(rowset, fields) : treeRows(rowset, fields);
    }
    // Opens every connection of the session.
    static void openConnections(IQESession* session) {
        CComPtr<IQEConnections> connections;
        ASSERT_EQ(S_OK, session->get_Connections(&connections));
        LONG count = 0;
        ASSERT_EQ(S_OK, connections->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEConnection> connection;
            ASSERT_EQ(S_OK, connections->get_Item(i, &connection));
            ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default))
                << zxtest::utf8Of(zxtest::takeRaised().message);
        }
    }
};

TEST_P(QueryRoundTripTest, ALoadedQueryGivesTheRowsOfTheOriginalAndOfTheHandWrittenQuery) {
    const QueryCase& c = GetParam();
    std::vector<CComPtr<IQEConnection>> connections;
    ASSERT_NO_FATAL_FAILURE(openNarrowed(kNarrowings[0], 1, connections));
    ObjectQueryBuilder object(session_, connections);
    c.objectModel(object);
    IQEQueryInfo* query = object.query();
    const TreeScan scan = selectionScan(query);

    const ReadRows original = openedRows(query);
    ASSERT_EQ(S_OK, original.hr) << original.failure;
    const Rows rows = comparableRows(original.rows, c);
    if (!scan.emptyOperand && !scan.nonAscii) {
        EXPECT_EQ(comparableRows(handRows(c.handSql, samplePath()), c), rows)
            << "the rows of the hand-written query";
    }

    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        CComPtr<IQESessionSaver> saver;
        const zxtest::SavedBytes bytes =
            zxtest::saveObjects(session_, zxtest::objectArray({query}), format.format,
                                QESave_Default, format.destination, std::addressof(saver));
        ASSERT_FALSE(bytes.empty());
        CComPtr<IQESession2> fresh = newSession();
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(fresh, u"DLL Search Path",
                                                   CComVariant(zxtest::testDriverFolder())));
        CComPtr<IQESessionLoader> loader =
            zxtest::loadBytes(fresh, bytes, format.format, format.destination);
        ASSERT_TRUE(loader);
        CComPtr<IQEQueryInfo> loaded =
            zxtest::loadedCounterpart<IQEQueryInfo>(saver, loader, query);
        ASSERT_TRUE(loaded);
        ASSERT_NO_FATAL_FAILURE(openConnections(fresh));
        const ReadRows again = openedRows(loaded);
        ASSERT_EQ(S_OK, again.hr) << again.failure;
        if (const char* reason = notSaved(c)) {
            EXPECT_NE(rows, comparableRows(again.rows, c)) << reason;
        } else {
            EXPECT_EQ(rows, comparableRows(again.rows, c)) << "the rows of the original query";
        }
        EXPECT_EQ(S_OK, loader->LoadFinished());
        EXPECT_EQ(S_OK, saver->SaveFinished());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryRoundTripTest, ::testing::ValuesIn(objectModelCases()),
                         caseTestName);

} // namespace
