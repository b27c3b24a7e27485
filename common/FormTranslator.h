#pragma once

#include <QList>
#include <QString>

class LocGuru;
class QObject;
class QWidget;

// The window walks of the localisation object: TranslateForm replaces every visible text of a window
// and its controls by its translation; the export visits the same texts and records them as used
// phrases of the open language table. Controls are reached by property name, so the walks work on any
// window; a property a control lacks is passed over.
//
// A window's controls are its named descendants (objectName set, not one of Qt's own "qt_" parts):
// widgets, menus and menu entries (QAction), but not other windows parented to it.
class FormTranslator
{
public:
    explicit FormTranslator(LocGuru& loc);

    void TranslateForm(QWidget* frm);
    void TranslateControlStrings(QObject* oControl, bool& bWasTranslated);
    void TranslateObject(QObject* obj);

    // Marks every phrase of the language table unused, before the windows are exported. Throws ErrInfo.
    void ExportStrings();
    // Errors of the database reach the caller as ErrInfo.
    void ExportFormStrings(QWidget* frm);
    void ExportControlStrings(QObject* oControl, bool& bWasExported);
    void ExportObjectStrings(QObject* obj);

    // The one place where the old controls' text properties meet the Qt properties that show them.
    // Names (without regard to case): CAPTION, TEXT, TOOLTIPTEXT, FONT, FONT.NAME. Reading gives ""
    // when the object lacks the property; writing ignores every failure.
    static QString GetPropertyText(QObject* obj, const QString& property);
    static void SetPropertyText(QObject* obj, const QString& property, const QString& value);
    // Whether the object has the property at all.
    static bool HasProperty(QObject* obj, const QString& property);
    // The old control type whose item texts the walks visit: "ComboBox" (QComboBox), "ListBox"
    // (QListWidget or another QListView), "ListView" (the column headers of a QTreeView or QTableView), "SSTab"
    // (QTabWidget), "TabStrip" (QTabBar), "Toolbar" (QToolBar), "CommonDialog" (QFileDialog), "Menu" (QMenu, QAction);
    // other objects give their class name.
    static QString TypeName(QObject* obj);
    // The window's controls in walk order.
    static QList<QObject*> Controls(QWidget* frm);

private:
    bool tagExcluded(QObject* obj) const;
    void applyRightToLeft(QObject* obj) const;
    QString translate(const QString& text);

    LocGuru& m_loc;
};
