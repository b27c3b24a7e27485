/*
 * Checks testtools' reaction to a missing tool against the CI variable. Set to a true value, it
 * makes the require macro fail the test fatally, naming tool and package. Empty, false or unset,
 * it leaves missingTool only naming the tool, or giving "" for one on the PATH. Each test puts CI
 * back as it found it.
 */
#include "testsupport/RequiredTool.h"

#include <QByteArray>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Restores the CI variable of the run.
class CiVariable
{
public:
    // Whether CI was set is kept apart from its value, so a CI that was set but empty is restored
    // as set.
    CiVariable() : m_was(qEnvironmentVariableIsSet("CI")), m_value(qgetenv("CI")) {}
    ~CiVariable()
    {
        if (m_was)
            qputenv("CI", m_value);
        else
            qunsetenv("CI");
    }
    CiVariable(const CiVariable&) = delete;
    CiVariable& operator=(const CiVariable&) = delete;

private:
    bool m_was;
    QByteArray m_value;
};

// A fatal failure returns from the function that raises it, so the macro gets a function of its
// own for EXPECT_FATAL_FAILURE to run.
void requireAMissingTool()
{
    CALINDO_REQUIRE_TOOL("calindo-no-such-tool", "calindo-no-such-package");
}

TEST(RequiredTool, AMissingToolFailsTheTestUnderCi)
{
    const CiVariable restore;
    for (const char* ci : {"true", "1", "yes"}) {
        SCOPED_TRACE(ci);
        qputenv("CI", ci);
        EXPECT_TRUE(testtools::underCi());
        EXPECT_FATAL_FAILURE(requireAMissingTool(),
                             "calindo-no-such-tool (calindo-no-such-package) is not installed (required under CI)");
    }
}

TEST(RequiredTool, AtADeskAMissingToolIsOnlyNamed)
{
    const CiVariable restore;
    for (const char* ci : {"", "0", "false"}) {
        SCOPED_TRACE(ci);
        qputenv("CI", ci);
        EXPECT_FALSE(testtools::underCi());
    }
    // Unset is a case of its own, apart from set to "".
    qunsetenv("CI");
    EXPECT_FALSE(testtools::underCi());
    EXPECT_EQ(testtools::missingTool("calindo-no-such-tool", "calindo-no-such-package"),
              "calindo-no-such-tool (calindo-no-such-package) is not installed");
    // sh is expected on the PATH of every test run.
    EXPECT_EQ(testtools::missingTool("sh", "dash"), "") << "a tool on the PATH is not missing";
}

} // namespace
