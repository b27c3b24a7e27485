// The friend-list import dialog as it opens: every field it shows has its label, and nothing empty stands alone.

#include "contactmanager/import/frmImportSkype.h"
#include "testsupport/TempHome.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace contactimport;

TEST(SkypeImportDialogTest, OpensWithLabelledFieldsOnlyAndNoEmptyProgressBar)
{
    TempHome home;
    // A default Host supplies no database connection or callbacks; only the opening layout is
    // examined.
    frmImportSkype dialog(nullptr, frmImport::Host{});
    const auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
    const auto* current = dialog.findChild<QLabel*>(QStringLiteral("lblAct"));
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(current, nullptr);
    // isVisibleTo judges against the dialog itself, so the dialog need not be shown for the
    // progress bar and current-entry label to count as hidden.
    EXPECT_FALSE(progress->isVisibleTo(&dialog));
    EXPECT_FALSE(current->isVisibleTo(&dialog));
    const auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    ASSERT_GT(form->rowCount(), 0);
    // Every form row needs a field and a QLabel with text as its label, so no field stands
    // unlabelled.
    for (int row = 0; row < form->rowCount(); ++row) {
        const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        ASSERT_NE(field, nullptr) << row;
        ASSERT_NE(label, nullptr) << row;
        const auto* text = qobject_cast<const QLabel*>(label->widget());
        ASSERT_NE(text, nullptr) << row;
        EXPECT_FALSE(text->text().isEmpty()) << row;
    }
}
