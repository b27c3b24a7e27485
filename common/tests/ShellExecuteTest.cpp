#include "common/ShellExecute.h"

#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mShellExecute;

namespace {

// Records what the desktop was asked and answers with a fixed shell result.
class ShellExecuteTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        SetShellLauncher([this](const ShellRequest& r) {
            requests.append(r);
            return result;
        });
        boxes.answer(msgbox::vbOK);
    }
    void TearDown() override { SetShellLauncher(nullptr); }

    QList<ShellRequest> requests;
    int result = 42;
    MsgBoxSeam boxes;
};

QString failurePrompt(const QString& file, const QString& text)
{
    return QStringLiteral("Fehler beim Öffnen von \r\n") + file + ":\r\n\r\n" + text;
}

} // namespace

TEST_F(ShellExecuteTest, ShowCommandFollowsWhatIsHandedOver)
{
    struct Case
    {
        const char* name;
        QString file;
        int show;
        QStringList parameters;
        QString folder;
        int expectedShow;
    };
    const Case cases[] = {
        {"address without parameters opens normally whatever is asked",
         "https://www.example.org/",
         SW_HIDE,
         {},
         "",
         SW_SHOWNORMAL},
        {"document without parameters", "/tmp/readme.txt", 3, {}, "", SW_SHOWNORMAL},
        {"a .exe with parameters runs hidden", "regedit.exe", SW_SHOWNORMAL, {"/e", "backup.reg"}, "", SW_HIDE},
        {"upper-case .EXE with a folder only", "TOOL.EXE", 3, {}, "/tmp", SW_HIDE},
        {"other program with parameters keeps its show command", "/usr/bin/editor", 3, {"file"}, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        EXPECT_TRUE(OpenDocument(c.file, c.show, c.parameters, c.folder, "open"));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].show, c.expectedShow);
        EXPECT_EQ(requests[0].file, c.file);
        EXPECT_EQ(requests[0].verb, "open");
        // Without parameters and folder none are passed on, whatever the caller had.
        EXPECT_EQ(requests[0].arguments, c.parameters);
        EXPECT_EQ(requests[0].folder, c.folder);
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(ShellExecuteTest, FailureShowsTheFixedTextInACriticalBox)
{
    const std::pair<int, QString> cases[] = {
        {0, "Nicht genügend Speicher"},
        {2, "Datei nicht gefunden"},
        {3, "Pfad nicht gefunden"},
        {5, "Pfad/Datei-Zugriff nicht erlaubt"},
        {8, "Nicht genügend Speicher."},
        {11, "Ungültige Datei oder Datei defekt"},
        {26, "Datei ist zur Zeit gesperrt."},
        {27, "Keine gültige Verknüpfung"},
        {28, "Die Datei konnte wegen einem Timeout nicht geöffnet werden. Bitte versuchen Sie es noch einmal."},
        {29, "Die Datei konnte nicht geöffnet werden, da die DDE-Transaktion gescheitert ist. Bitte versuchen Sie es "
             "noch einmal."},
        {30, "Die Datei konnte nicht geöffnet werden, da die Zielanwendung derzeit blockiert ist. Bitte versuchen "
             "Sie es noch einmal."},
        {31, "Mit diesem Dateityp ist keine Anwendung verbunden."},
        {32, "Die angegebene Dll wurde nicht gefunden."},
        {1, "Ein Fehler ist beim Öffnen oder Drucken der Datei aufgetreten."},
        {12, "Ein Fehler ist beim Öffnen oder Drucken der Datei aufgetreten."},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        result = code;
        const int before = int(boxes.shown().size());
        EXPECT_FALSE(OpenDocument("/data/file.pdf", 1, {}, "", "open"));
        ASSERT_EQ(boxes.shown().size(), before + 1);
        const MsgBoxRequest& r = boxes.shown().last().request;
        EXPECT_EQ(r.prompt, failurePrompt("/data/file.pdf", text));
        EXPECT_EQ(r.style, msgbox::vbCritical);
        EXPECT_EQ(r.title, MsgBox::productName());
    }
    result = 33;
    EXPECT_TRUE(OpenDocument("/data/file.pdf", 1, {}, "", "open"));
}

TEST_F(ShellExecuteTest, DesktopReportsMissingFilesAndFoldersWithoutStartingAnything)
{
    SetShellLauncher(nullptr);
    const QString missing = home.file("no-such-document.pdf");
    EXPECT_FALSE(OpenDocument(missing, 1, {}, "", "open"));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt, failurePrompt(missing, "Datei nicht gefunden"));

    struct Case
    {
        const char* name;
        ShellRequest request;
        int expected;
    };
    const Case cases[] = {
        {"missing document", {"open", missing, {}, "", 1}, 2},
        {"missing folder of a document", {"open", home.file("nope/doc.pdf"), {}, "", 1}, 3},
        {"program not on the path", {"open", "calindo-no-such-program", {"x"}, "", 1}, 2},
        {"working folder missing", {"open", "/bin/true", {"x"}, home.file("nope"), 1}, 3},
        {"a verb the desktop has not", {"print", missing, {}, "", 1}, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopLaunch(c.request), c.expected);
    }
}

TEST_F(ShellExecuteTest, DesktopStartsProgramsFromAnArgumentVector)
{
    const QString sh = QStandardPaths::findExecutable("sh");
    ASSERT_FALSE(sh.isEmpty());
    const QString marker = home.file("a name; with $(blanks) & marks");
    // The argument reaches the program as one word: nothing in it is read by a shell.
    ShellRequest request{"open", sh, {"-c", "touch \"$0\"", marker}, home.path(), SW_HIDE};
    EXPECT_GT(DesktopLaunch(request), 32);
    ASSERT_TRUE(ShellAndWait("/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done", marker}));
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(ShellExecuteTest, ShellAndWaitReturnsWhenTheProgramHasEndedAndKeepsEventsFlowing)
{
    const QString marker = home.file("done");
    bool timerRan = false;
    QTimer::singleShot(0, [&]() { timerRan = true; });
    ASSERT_TRUE(ShellAndWait("/bin/sh", {"-c", "sleep 0.2; echo x > \"$0\"", marker}));
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(timerRan);
    EXPECT_FALSE(ShellAndWait(home.file("no-such-program"), {}));
}
