#include "common/FileChooser.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A path typed in the program's own chooser opens its completion list; the chooser taking the path while the list is
// open leaves no list over the window below, where it would eat that window's next click.
TEST(FileChooser, ClosingTheChooserClosesItsCompletionList)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile picture(folder.filePath("small.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();

    QWidget window;
    window.show();
    auto* dialog = new QFileDialog(&window, QStringLiteral("Choose image"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    basFuncs::CloseCompletionsWithChooser(dialog);
    dialog->show();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, folder.filePath("small.bm"));
    QCompleter* completer = name->completer();
    ASSERT_TRUE(completer);
    // The list opens once the chooser has read the folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 20000));
    // The chooser takes the path while the list is open, as Enter on a complete path does on the screen.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(completer->popup()->isVisible());
}

} // namespace
