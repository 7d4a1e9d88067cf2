/*
 * Exercises the reader of the XML configuration file: which file it chooses, when loading fails,
 * and how a node is found by name. Each test writes its files into a temporary folder and then
 * either passes a path to the reader or lets it find one through the environment variable or the
 * shared registry key. A path that is passed in comes before the variable, and the variable before
 * the key. load() has to succeed before a search can find anything; after a failed load the
 * document is null and searches return null.
 */
#include "configkeys.h"
#include "configxmlreader.h"

#include "loggertesting.h"
#include "registryvalues.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOMNode.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using NQLib500::SWCharString;
using xercesc::DOMNode;

namespace {

// The value of this environment variable is the full path of a configuration file, not a folder.
constexpr char kVariable[] = "ZXConfig11";

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// reader opens a complete file. Binary mode keeps the bytes exactly as given.
void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The two options sit in separate branches, so a search limited to QueryEngine can be told from
// one over the whole document. The comment and the white space between the tags supply the
// #comment and #text nodes.
const char kConfig[] = R"(<?xml version="1.0"?>
<ZXConfig>
  <!-- options of the query engine -->
  <QueryEngine>
    <UseLegacyShowSQL/>
  </QueryEngine>
  <Other><UseDBUSERInsteadOfSSO>1</UseDBUSERInsteadOfSSO></Other>
</ZXConfig>
)";

// Every test starts without the variable and leaves none behind.
class ConfigXmlReaderTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left set would redirect the readers
    // of later tests that are built without a path.
    void SetUp() override { unsetenv(kVariable); }
    void TearDown() override { unsetenv(kVariable); }

    // The configuration file under the shared key's "CommonFiles" folder.
    std::string sharedFile(const std::string& content) {
        // The registry gets the folder with its trailing separator, and the file lies in "java"
        // below it. The returned path is spelled as the reader is expected to build it.
        const std::string folder = files_.path() + "/common/";
        zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kSharedKey, kCommonFilesValue,
                                zxtest::utf16(folder));
        writeFile(folder + "java/ZXConfig.xml", content);
        return folder + "java/ZXConfig.xml";
    }
    // Writing a name a second time replaces the content; the nesting test does so with deep.xml on
    // each row.
    std::string file(const std::string& name, const std::string& content) {
        writeFile(files_.file(name), content);
        return files_.file(name);
    }

    zxtest::TempFolder files_;
};

// A missing node becomes a text as well, so it can be compared like the others and a failure
// prints what was found.
std::u16string nameOf(const DOMNode* node) {
    return node ? std::u16string(node->getNodeName()) : u"(none)";
}

TEST_F(ConfigXmlReaderTest, FindsNodesByNameWithoutRegardToCase) {
    ConfigXmlReader reader(zxtest::utf16(file("config.xml", kConfig)));
    ASSERT_TRUE(reader.load());
    // The search covers the document element and nodes that are not elements, and the node keeps
    // its own spelling whatever the case of the name asked for. An empty name matches nothing, and
    // neither does the null name tried after the loop.
    const struct {
        const char16_t* name;
        const char16_t* found; // the node's own name; null: not found
    } cases[] = {
        {u"uselegacyshowsql", u"UseLegacyShowSQL"},
        {u"USELEGACYSHOWSQL", u"UseLegacyShowSQL"},
        {u"UseDBUSERInsteadOfSSO", u"UseDBUSERInsteadOfSSO"},
        {u"zxconfig", u"ZXConfig"}, // the document element itself
        {u"#COMMENT", u"#comment"}, // nodes of every kind
        {u"#text", u"#text"},
        {u"Missing", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SWCharString(c.name).toUtf8());
        DOMNode* node = reader.findElement(nullptr, c.name);
        EXPECT_EQ(nameOf(node), c.found ? c.found : u"(none)");
    }
    EXPECT_EQ(reader.findElement(nullptr, nullptr), nullptr);
}

TEST_F(ConfigXmlReaderTest, SearchFromANodeStaysInItsSubtree) {
    ConfigXmlReader reader(zxtest::utf16(file("config.xml", kConfig)));
    ASSERT_TRUE(reader.load());
    // The start node takes part in its own search, as the last expectation shows, while its
    // sibling "Other" and the option inside that sibling are out of reach.
    DOMNode* queryEngine = reader.findElement(nullptr, u"QueryEngine");
    ASSERT_NE(queryEngine, nullptr);
    EXPECT_EQ(nameOf(reader.findElement(queryEngine, u"uselegacyshowsql")), u"UseLegacyShowSQL");
    EXPECT_EQ(reader.findElement(queryEngine, u"UseDBUSERInsteadOfSSO"), nullptr);
    EXPECT_EQ(reader.findElement(queryEngine, u"Other"), nullptr);
    EXPECT_EQ(reader.findElement(queryEngine, u"QueryEngine"), queryEngine);
}

TEST_F(ConfigXmlReaderTest, DepthFirstInDocumentOrder) {
    ConfigXmlReader reader(
        zxtest::utf16(file("order.xml", R"(<r><a><x id="1"/></a><x id="2"><x id="3"/></x></r>)")));
    ASSERT_TRUE(reader.load());
    // Going level by level, the search would meet the x with id 2 first, whose parent is r. Depth
    // first it enters a before that and finds id 1, so the parent tells the two orders apart.
    DOMNode* first = reader.findElement(nullptr, u"X");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParentNode(), reader.findElement(nullptr, u"a"));
}

TEST_F(ConfigXmlReaderTest, FilesThatDoNotLoad) {
    const struct {
        const char* name;
        const char* content; // null: the file does not exist
    } cases[] = {
        {"missing", nullptr},
        {"not well formed", "<ZXConfig><UseLegacyShowSQL></ZXConfig>"},
        {"empty", ""},
        {"not XML", "UseLegacyShowSQL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files_.file("bad.xml");
        // The rows share one path, so the file of the previous row is removed. Removing a file
        // that is not there, as on the first row, does not throw.
        std::filesystem::remove(path);
        if (c.content) {
            writeFile(path, c.content);
        }
        ConfigXmlReader reader(zxtest::utf16(path));
        // The three expectations belong together: a failed load leaves no partial document, and a
        // search without a document answers null.
        EXPECT_FALSE(reader.load());
        EXPECT_EQ(reader.document(), nullptr);
        EXPECT_EQ(reader.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);
    }
}

// The file is read as configuration: an external entity is not fetched into it.
TEST_F(ConfigXmlReaderTest, ExternalEntitiesAreNotFetched) {
    const std::string secret = file("secret.txt", "SECRET-CONTENT");
    ConfigXmlReader reader(zxtest::utf16(
        file("entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" +
                               secret + "\">]>\n<r><SECRET-CONTENT/>&e;</r>")));
    // Both outcomes are accepted, refusing the document or loading it without the entity's
    // content. Only a loaded document is examined, and there the value of the first text node must
    // not contain the file's text.
    const bool loaded = reader.load();
    if (loaded) {
        const DOMNode* text = reader.findElement(nullptr, u"#text");
        EXPECT_TRUE(text == nullptr ||
                    std::u16string(text->getNodeValue()).find(u"SECRET") == std::u16string::npos);
    }
}

TEST_F(ConfigXmlReaderTest, FindsTheFileThroughTheSharedKey) {
    const std::string path = sharedFile(kConfig);
    // Without a path the reader looks for the file itself; path() then tells which one it took.
    ConfigXmlReader reader;
    ASSERT_TRUE(reader.load());
    EXPECT_EQ(reader.path().toUtf8(), path);
    EXPECT_NE(reader.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);
}

TEST_F(ConfigXmlReaderTest, SharedFolderWithoutTrailingSeparator) {
    const std::string path = sharedFile(kConfig);
    const std::string folder = files_.path() + "/common";
    // Replaces the value that sharedFile() stored with the same folder minus its last separator.
    // The expected path is unchanged, so the reader has to supply the separator.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kSharedKey, kCommonFilesValue,
                            zxtest::utf16(folder));
    ConfigXmlReader reader;
    EXPECT_TRUE(reader.load());
    EXPECT_EQ(reader.path().toUtf8(), path);
}

TEST_F(ConfigXmlReaderTest, TheVariableTakesPrecedenceEvenWhenItsFileDoesNotParse) {
    // A valid shared file is in place, so the failing load below shows that there is no falling
    // back from a broken file named by the variable. path() still reports the broken file.
    sharedFile(kConfig);
    const std::string broken = file("broken.xml", "<ZXConfig>");
    setenv(kVariable, broken.c_str(), 1);
    ConfigXmlReader reader;
    EXPECT_FALSE(reader.load());
    EXPECT_EQ(reader.path().toUtf8(), broken);

    // The document element differs from that of the shared file, so the two searches show which
    // file was loaded.
    const std::string good = file("good.xml", "<Mine><UseDBUSERInsteadOfSSO/></Mine>");
    setenv(kVariable, good.c_str(), 1);
    ConfigXmlReader fromVariable;
    ASSERT_TRUE(fromVariable.load());
    EXPECT_NE(fromVariable.findElement(nullptr, u"mine"), nullptr);
    EXPECT_EQ(fromVariable.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);

    // An empty variable counts as unset; a path given to the reader beats both.
    setenv(kVariable, "", 1);
    ConfigXmlReader fromShared;
    ASSERT_TRUE(fromShared.load());
    EXPECT_NE(fromShared.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);
    // The variable names the broken file again, so this load can succeed only through the path
    // that was passed in.
    setenv(kVariable, broken.c_str(), 1);
    ConfigXmlReader given(zxtest::utf16(good));
    EXPECT_TRUE(given.load());
}

TEST_F(ConfigXmlReaderTest, NoFileAnywhere) {
    // With neither the variable nor a machine-wide value there is no candidate at all, and path()
    // stays empty.
    ConfigXmlReader reader;
    EXPECT_FALSE(reader.load());
    EXPECT_TRUE(reader.path().isEmpty());
    EXPECT_EQ(reader.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);
    // An empty folder value is no folder.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kSharedKey, kCommonFilesValue, u"");
    EXPECT_FALSE(ConfigXmlReader().load());
    // The per-user shared key is not consulted.
    zxtest::setRegistryText(HKEY_CURRENT_USER, kSharedKey, kCommonFilesValue,
                            zxtest::utf16(files_.path() + "/"));
    // The file really exists where the per-user value points, so the failure comes from that value
    // being ignored and not from a missing file. The machine-wide value is still the empty one
    // from above.
    writeFile(files_.file("java/ZXConfig.xml"), kConfig);
    EXPECT_FALSE(ConfigXmlReader().load());
}

TEST_F(ConfigXmlReaderTest, LoadingAgainReplacesTheDocument) {
    ConfigXmlReader reader(zxtest::utf16(file("config.xml", kConfig)));
    ASSERT_TRUE(reader.load());
    // Only the state after the second load is tested; nodes obtained before a reload are not
    // covered here.
    ASSERT_TRUE(reader.load());
    EXPECT_NE(reader.findElement(nullptr, u"UseLegacyShowSQL"), nullptr);
}

// Elements nested `depth` deep, the innermost one named "UseLegacyShowSQL"; `text` between the
// levels.
std::string nested(size_t depth, const std::string& text = "") {
    std::string document = "<?xml version=\"1.0\"?>";
    // Adds depth - 1 wrappers, and the innermost element makes up the full depth: 3 gives two L
    // elements around UseLegacyShowSQL, and 1 gives that element alone.
    for (size_t i = 1; i < depth; ++i)
        document += "<L>" + text;
    document += "<UseLegacyShowSQL/>";
    for (size_t i = 1; i < depth; ++i)
        document += text + "</L>";
    return document;
}

// Nesting is bounded while the file is parsed: a document deeper than the bound fails to load
// as a malformed one does (quickly, however deep it is), one at the bound loads and is
// searched to its innermost element; a failed load leaves nothing behind for the next one.
TEST_F(ConfigXmlReaderTest, NestingDeeperThanTheBoundFailsToLoad) {
    constexpr size_t kBound = XmlDepthFilter::kMaxDepth;
    // The rows follow the constant, so they would pass with another bound too. This line pins the
    // number, and a change of the constant has to be repeated here.
    ASSERT_EQ(1024u, kBound);
    struct Case {
        const char* name;
        size_t depth;
        std::string text;
        bool loads;
    };
    // The rows on either side of the limit are 1024, which loads, and 1025, which does not. The
    // row with text shows that the many text nodes between the levels do not use up the bound.
    const Case cases[] = {
        {"at the bound", kBound, "", true},
        {"at the bound, with text between the levels", kBound, " x ", true},
        {"one beyond", kBound + 1, "", false},
        {"far beyond", 200000, "", false},
    };
    // This reader lives through all rows and loads its small file after each of them, whether the
    // deep one was accepted or refused.
    ConfigXmlReader again(zxtest::utf16(file("small.xml", kConfig)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigXmlReader reader(zxtest::utf16(file("deep.xml", nested(c.depth, c.text))));
        // The deep file is built and written before the clock starts, so the limit covers the load
        // alone. The steady clock is not affected by changes of the system time.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.loads, reader.load());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(c.loads, reader.document() != nullptr);
        // At the bound this search has to get down to the innermost of 1024 levels, so it tests
        // the depth of the search as well as that of the parser.
        EXPECT_EQ(c.loads, reader.findElement(nullptr, u"uselegacyshowsql") != nullptr);
        // The same reader loads a shallow document after a deep one.
        EXPECT_TRUE(again.load());
    }
}

} // namespace
