// BuildCommands with the configuration option UseLegacyShowSQL on: the bare driver texts, and
// no link conditions pushed into the child's selection. The option is read by the process's
// first session and stays on, so this program turns it on before any session exists.
#include "buildcommandstesting.h"
#include "qesession.h"
#include "tempfolder.h"

#include "win/environment.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace zxtest;

class LegacyShowSqlTest : public BuildCommandsTest {
protected:
    static void SetUpTestSuite() {
        static TempFolder folder;
        const std::string file = folder.file("ZXConfig.xml");
        std::ofstream(file) << "<ZXConfig><UseLegacyShowSQL/></ZXConfig>";
        SetEnvironmentVariableW(u"ZXConfig11", zx::toUtf16(file).c_str());
    }
};

TEST_F(LegacyShowSqlTest, TheTextsAreTheDriversOwn) {
    ASSERT_TRUE(CQESession::getUseLegacyShowSQL());
    CComPtr<IQEQueryInfo> query = twoConnectionQuery(QELessThanLink);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ((std::vector<std::u16string>{kCustomersCommand, kRegionsCommand}),
              commandsOf(query, VARIANT_TRUE, &type));
    EXPECT_EQ(VT_ARRAY | VT_BSTR, type);
}

} // namespace
