// The contact list over 100,000 contacts, 10,000 of them with a picture, offscreen: RefreshGrid to the
// first rows painted (wall and CPU time, 7 runs), and the resident memory before and after every row
// has been scrolled past once (the pictures of rows no longer shown must not stay in memory); then a letter typed
// into the list sorted by last name (type-ahead), to its row painted.
// Run by hand from the build tree: bin/bench_contact_list [contacts, default 100000] [--no-pictures].

#include "bench/BenchApp.h"
#include "common/Settings.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "platform/db/Connection.h"
#include "platform/grid/GroupingGrid.h"
#include "testsupport/ContactsTable.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <vector>

namespace {

// The process's resident memory in MB: all of it, or only its anonymous (heap) part.
double rssMb(const QByteArray& field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A canvas-sized picture as the editor stores it, a different one per contact so no two share memory.
QByteArray pictureBytes(int i)
{
    QImage image(204, 252, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i % 360, 160, 200));
    QPainter p(&image);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

void fill(db::Connection& conn, int contacts, bool pictures)
{
    conn.beginTransaction();
    for (int i = 0; i < contacts; ++i) {
        const QString n = QString::number(i);
        conn.executeCommand(QStringLiteral("INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate, "
                                           "Picture) VALUES (?, ?, ?, ?, ?)"),
                            {QStringLiteral("{%1}").arg(i, 36, 10, QLatin1Char('0')), "First" + n, "Last" + n,
                             "030" + n, pictures && i % 10 == 0 ? QVariant(pictureBytes(i)) : QVariant()});
    }
    conn.commitTransaction();
}

void paintNow(contactmanager::MainForm& form)
{
    form.grdContacts->view()->viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    const int contacts = benchsupport::countArgument(argc, argv, 1, 100000);
    // The same list without any picture: the memory the rows themselves take while scrolling.
    const bool pictures = !(argc > 2 && QByteArray(argv[2]) == "--no-pictures");
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    basCalindo::SaveRegSetting("Options", "DataSource", "1");
    QString error;
    const QString connectString = createContactsTable(&error);
    if (connectString.isEmpty())
        qFatal("%s", qPrintable(error));
    {
        auto conn = db::Connection::create();
        conn->open(connectString);
        fill(*conn, contacts, pictures);
    }
    std::printf("bench_contact_list: %d contacts, %d with a picture\n", contacts, pictures ? (contacts + 9) / 10 : 0);

    auto* form = new contactmanager::MainForm;
    form->Form_Load();
    form->resize(1000, 700);
    form->show();
    QApplication::processEvents();
    paintNow(*form);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        const double cpu0 = cpuMs();
        timer.start();
        form->RefreshGrid();
        paintNow(*form);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - cpu0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("RefreshGrid to first rows painted (wall / CPU): median %.1f / %.1f ms, slowest %.1f / %.1f ms\n",
                wall[wall.size() / 2], cpu[cpu.size() / 2], wall.back(), cpu.back());
    if (form->grdContacts->rowCount() != contacts)
        std::printf("  the list shows %lld rows, not %d\n", static_cast<long long>(form->grdContacts->rowCount()),
                    contacts);

    const double before = rssMb();
    const double beforeAnon = rssMb("RssAnon:");
    const double beforeFile = rssMb("RssFile:");
    QScrollBar* bar = form->grdContacts->view()->verticalScrollBar();
    QApplication::processEvents();
    QElapsedTimer scroll;
    scroll.start();
    int pages = 0;
    double half = 0;
    double halfAnon = 0;
    double halfFile = 0;
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
        bar->setValue(value);
        paintNow(*form);
        ++pages;
        if (half == 0 && value >= bar->maximum() / 2) {
            half = rssMb();
            halfAnon = rssMb("RssAnon:");
            halfFile = rssMb("RssFile:");
        }
    }
    bar->setValue(bar->maximum());
    paintNow(*form);
    const double after = rssMb();
    std::printf("resident memory after the first page / half the rows / every row scrolled past: %.1f / %.1f / %.1f "
                "MB (%d pages in %.1f s)\n",
                before, half, after, pages, double(scroll.elapsed()) / 1e3);
    std::printf("of it heap (anonymous): %.1f / %.1f / %.1f MB, mapped files: %.1f / %.1f / %.1f MB\n", beforeAnon,
                halfAnon, rssMb("RssAnon:"), beforeFile, halfFile, rssMb("RssFile:"));
    // Tells memory the allocator merely keeps for reuse, and Qt's own bounded cache of painted pixmaps, from
    // memory still held by the program.
    QPixmapCache::clear();
    malloc_trim(0);
    std::printf(
        "after emptying Qt's pixmap cache and returning the allocator's free memory: %.1f MB, of it heap %.1f MB\n",
        rssMb(), rssMb("RssAnon:"));

    // Type-ahead in the Last Name column sorted in the user's language: last names spread over every letter (a few
    // with accents), one letter typed after a pause, each going to the next row that begins with it, read or not.
    {
        auto conn = db::Connection::create();
        conn->open(connectString);
        conn->executeCommand(QString::fromUtf8("UPDATE Contacts SET LastName = CASE WHEN rowid % 50 = 0 THEN '\u00C9' "
                                               "ELSE substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
                                               "(rowid * 7) % 26 + 1, 1) END || 'name' || rowid"));
    }
    form->RefreshGrid();
    paintNow(*form);
    QTreeView* view = form->grdContacts->view();
    int lastName = -1;
    for (int c = 0; c < form->grdContacts->columnCount(); ++c)
        if (form->grdContacts->column(c).key == QStringLiteral("LastName"))
            lastName = c;
    view->setCurrentIndex(view->model()->index(0, lastName));
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(0);
    std::vector<double> typed;
    std::vector<double> searched;
    QString landed;
    QString firstRound;
    const QString letters = QString::fromUtf8("zenz\u00E9mazq");
    for (int run = 0; run < 3; ++run) {
        for (const QChar letter : letters) {
            QElapsedTimer timer;
            timer.start();
            view->keyboardSearch(QString(letter));
            const double found = double(timer.nsecsElapsed()) / 1e6;
            searched.push_back(found);
            paintNow(*form);
            typed.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (run == 0)
                firstRound +=
                    QStringLiteral(" %1 %2 (%3) ms;").arg(letter).arg(typed.back(), 0, 'f', 1).arg(found, 0, 'f', 1);
            if (run == 0 && letter == QLatin1Char('z') && landed.isEmpty())
                landed = view->currentIndex().data().toString();
        }
    }
    QApplication::setKeyboardInputInterval(interval);
    std::sort(typed.begin(), typed.end());
    std::sort(searched.begin(), searched.end());
    std::printf("a letter typed in the list sorted by last name, to its row painted: median %.1f ms, slowest %.1f ms "
                "(%zu letters; \"z\" first went to %s)\n",
                typed[typed.size() / 2], typed.back(), typed.size(), qPrintable(landed));
    std::printf("  of it the search (the row found and made current): median %.1f ms, slowest %.1f ms\n",
                searched[searched.size() / 2], searched.back());
    std::printf("  the first round, each to its row painted (the search):%s\n", qPrintable(firstRound));

    form->close();
    delete form;
    basContactManager::gContactConn.reset();
    return 0;
}
