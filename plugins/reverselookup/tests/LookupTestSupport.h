#pragma once

#include "common/Settings.h"
#include "plugin-interfaces/LaterReverseLookup.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// A fresh settings tree whose directory address is a loopback server of the test's own.
class LookupTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
    }

    void pointAt(const QString& progId, const QString& address)
    {
        basCalindo::SaveRegSetting(progId, "BaseURL", address);
    }

    void serve(const QByteArray& page, int status = 200, const QByteArray& contentType = "text/html")
    {
        server.setHandler([page, status, contentType](const LocalHttpServer::Request&) {
            return LocalHttpServer::Reply::text(status, "OK", page, contentType);
        });
    }

    // Turns the log on and reads what it holds.
    static void logOn() { basCalindo::SaveRegSetting(QString(), "Log", "1"); }
    QString logText() const
    {
        QFile file(home.dataDir() + "protocol.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

public:
    // An address where nothing listens, held so for the test program's whole run.
    static QString closedAddress()
    {
        static const ClosedPort nobody;
        return QStringLiteral("http://127.0.0.1:%1").arg(nobody.port());
    }

protected:
    LocalHttpServer server;
};

// A page whose text is declared, or not, in one of the ways a directory may declare it. The name on the
// page is "J\u00fcrgen \u20ac", written in the bytes of that charset.
struct CharsetCase
{
    const char* name;
    QByteArray contentType;
    QByteArray head;        // put in front of the page
    QByteArray encodedName; // the name's bytes
};
inline void PrintTo(const CharsetCase& c, std::ostream* os)
{
    *os << c.name;
}
inline const QString kCharsetName = QStringLiteral("J\u00fcrgen \u20ac");
inline const CharsetCase kCharsetCases[] = {
    {"Utf8InTheHeader", "text/html; charset=UTF-8", "", "J\xc3\xbcrgen \xe2\x82\xac"},
    {"Utf8InAQuotedHeader", "text/html;charset=\"utf-8\"", "", "J\xc3\xbcrgen \xe2\x82\xac"},
    {"Utf8InAMetaCharset", "text/html", "<html><head><meta charset=\"utf-8\"></head>", "J\xc3\xbcrgen \xe2\x82\xac"},
    {"Utf8InAMetaHttpEquiv", "text/html",
     "<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\"></HEAD>",
     "J\xc3\xbcrgen \xe2\x82\xac"},
    {"HeaderBeforeMeta", "text/html; charset=windows-1252", "<meta charset=\"utf-8\">", "J\xfcrgen \x80"},
    {"NoneDeclared", "text/html", "<html>", "J\xfcrgen \x80"},
    {"Latin1ReadAsWindows1252", "text/html; charset=ISO-8859-1", "", "J\xfcrgen \x80"},
    {"UnknownCharset", "text/html; charset=x-no-such-set", "", "J\xfcrgen \x80"},
    {"MetaTooFarDown", "text/html", QByteArray(1100, ' ') + "<meta charset=\"utf-8\">", "J\xfcrgen \x80"},
};

// What a lookup hands back, starting from known values so that "unchanged" can be told apart.
struct LookupOutputs
{
    QString name = "old name";
    QString image = "old image";
    QString extra = "old extra";
};

// Collects the answer of a lookup answered later.
struct LaterAnswer
{
    int answers = 0;
    bool found = false;
    LaterReverseLookup::Values values;

    LaterReverseLookup::Done done()
    {
        return [this](const LaterReverseLookup::Values& v, bool f, std::exception_ptr error) {
            ++answers;
            found = f;
            values = v;
            EXPECT_FALSE(error);
        };
    }
    // Waits through the event loop, bounded, for the answer.
    bool arrives()
    {
        return QTest::qWaitFor([this] { return answers > 0; }, 10000);
    }
};

// Looks the number up both ways, at once and answered later through the event loop: both must give the
// same result and the same four texts.
template <typename DirectoryPlugin> void expectLaterAsAtOnce(DirectoryPlugin& plugin, const QString& asked)
{
    LookupOutputs atOnce;
    QString number = asked;
    const bool foundAtOnce = plugin.ReverseLookup(number, atOnce.name, atOnce.image, atOnce.extra);
    LaterAnswer later;
    plugin.ReverseLookupLater({asked, "old name", "old image", "old extra"}, later.done());
    EXPECT_EQ(later.answers, 0);
    EXPECT_TRUE(later.arrives());
    ASSERT_EQ(later.answers, 1);
    EXPECT_EQ(later.found, foundAtOnce);
    EXPECT_EQ(later.values.number, number);
    EXPECT_EQ(later.values.name, atOnce.name);
    EXPECT_EQ(later.values.image, atOnce.image);
    EXPECT_EQ(later.values.extra, atOnce.extra);
}

// A way the directory can fail to give a usable page: it prepares the test's server and gives the BaseURL to use.
struct FailureCase
{
    const char* name;
    std::function<QString(LocalHttpServer&)> prepare;
};
inline void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The failures that every directory plug-in meets alike (an error status carrying a page that would otherwise
// be a hit, no server, a file address), followed by the plug-in's own.
inline std::vector<FailureCase> failuresOf(const QByteArray& hitPage, std::vector<FailureCase> own)
{
    using Reply = LocalHttpServer::Reply;
    std::vector<FailureCase> cases = {
        {"NotFound",
         [hitPage](LocalHttpServer& s) {
             s.setHandler([hitPage](const auto&) { return Reply::text(404, "Not Found", hitPage); });
             return s.url("");
         }},
        {"ServerError",
         [hitPage](LocalHttpServer& s) {
             s.setHandler([hitPage](const auto&) { return Reply::text(500, "Internal Server Error", hitPage); });
             return s.url("");
         }},
        {"NoServer", [](LocalHttpServer&) { return LookupTest::closedAddress(); }},
        {"FileAddress", [](LocalHttpServer&) { return QString("file:///etc/passwd"); }},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    return cases;
}
