#include "plugins/reverselookup/shared/DirectoryLookUp.h"

#include "LookupTestSupport.h"

#include <stdexcept>

namespace {

// A directory plug-in whose page cannot be fetched: the fetch raises an error.
class FailingFetch : public reverselookup::DirectoryLookUp
{
public:
    FailingFetch() : DirectoryLookUp("Failing directory", "Fails.", 49, nullptr) {}

    int reads = 0;

protected:
    Fetch request(QString&) override
    {
        return []() -> Page { throw std::runtime_error("the socket went away"); };
    }
    bool read(const Page&, QString&, QString&, QString&, QString&) override
    {
        ++reads;
        return true;
    }
};

// An error raised while the page is fetched reaches the host both ways, as the error of the lookup; asked
// for a call, it comes back through the event loop from the worker that fetched.
TEST(DirectoryLookUp, AnErrorOfTheFetchReachesTheHostBothWays)
{
    FailingFetch plugin;
    QString number = "+49 30 1234567";
    QString name;
    QString image;
    QString extra;
    EXPECT_THROW(plugin.ReverseLookup(number, name, image, extra), std::runtime_error);

    int answers = 0;
    bool found = true;
    std::exception_ptr error;
    plugin.ReverseLookupLater({"+49 30 1234567", "", "", ""},
                              [&](const LaterReverseLookup::Values&, bool f, std::exception_ptr e) {
                                  ++answers;
                                  found = f;
                                  error = e;
                              });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(found);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(plugin.reads, 0);
}

} // namespace
