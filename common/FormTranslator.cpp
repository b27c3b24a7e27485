/*
 * Walks a window and its named descendants, either replacing their visible texts with LocGuru's
 * translations or exporting them to the language table. All single-text access goes through
 * readProperty and writeProperty, which map the old property names onto the Qt getter and setter
 * that fit the object's class. Controls that hold item lists get reader and writer callbacks from
 * itemLists, chosen by the type name from TypeName, so the translate and export walks share one
 * description of each list. An object whose "Tag" starts with LocGuru's exclusion prefix has only
 * its tooltip handled. Translation runs only in width-test mode or with a read-only open language
 * database.
 */
#include "common/FormTranslator.h"

#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <optional>

namespace {

enum class TextProperty
{
    None,
    Caption,
    Text,
    ToolTipText,
    Font,
    FontName,
};

// Case and surrounding spaces are ignored, so " font.name " maps to FontName; any other name gives
// None, which reads as no value and writes nothing.
TextProperty textProperty(const QString& name)
{
    const QString upper = name.trimmed().toUpper();
    if (upper == QLatin1String("CAPTION"))
        return TextProperty::Caption;
    if (upper == QLatin1String("TEXT"))
        return TextProperty::Text;
    if (upper == QLatin1String("TOOLTIPTEXT"))
        return TextProperty::ToolTipText;
    if (upper == QLatin1String("FONT"))
        return TextProperty::Font;
    if (upper == QLatin1String("FONT.NAME"))
        return TextProperty::FontName;
    return TextProperty::None;
}

// The caption a separator action reads as; writes never change a separator, and menu exports pass
// this text over.
const QString kSeparatorCaption = QStringLiteral("-");
const QString kTag = QStringLiteral("Tag");

// The text Qt shows as an action's tooltip when none was set: its text without mnemonics and ellipsis.
QString defaultActionToolTip(const QString& text)
{
    QString s = text;
    s.remove(QStringLiteral("..."));
    // After a removal, index i holds the following character and the loop steps past it, so "&&"
    // leaves one "&": "Save && &Quit..." becomes "Save & Quit".
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('&'))
            s.remove(i, 1);
    }
    return s.trimmed();
}

// An action's own tooltip; empty when it only shows the default one.
QString actionToolTip(const QAction* action)
{
    const QString tip = action->toolTip();
    // A tooltip equal to the default built from the action's text reads as empty, so it is not
    // treated as a text of its own.
    return tip == defaultActionToolTip(action->text()) ? QString() : tip;
}

// Reading and writing one text property of one object. A property the object lacks reads as no value.
std::optional<QString> readProperty(QObject* obj, TextProperty property)
{
    if (!obj)
        return std::nullopt;
    // A QAction is not a QWidget, so at most one of these two casts succeeds.
    auto* widget = qobject_cast<QWidget*>(obj);
    auto* action = qobject_cast<QAction*>(obj);
    switch (property) {
    case TextProperty::Caption:
        // The order matters. A QMenu is a popup window, so it is tested before the window case to
        // read its title rather than its window title. A window or dock widget shows its window
        // title before any group-box, button or label text.
        if (action)
            return action->isSeparator() ? kSeparatorCaption : action->text();
        if (auto* menu = qobject_cast<QMenu*>(obj))
            return menu->title();
        if (!widget)
            return std::nullopt;
        if (widget->isWindow() || qobject_cast<QDockWidget*>(widget))
            return widget->windowTitle();
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            return box->title();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        return std::nullopt;
    case TextProperty::Text:
        // The three edit classes are unrelated, so each needs its own cast; a rich text edit is
        // read as plain text, without its formatting.
        if (auto* edit = qobject_cast<QLineEdit*>(obj))
            return edit->text();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(obj))
            return edit->toPlainText();
        if (auto* edit = qobject_cast<QTextEdit*>(obj))
            return edit->toPlainText();
        // Only the current text is read here; the item texts are reached through itemLists.
        if (auto* combo = qobject_cast<QComboBox*>(obj))
            return combo->currentText();
        return std::nullopt;
    case TextProperty::ToolTipText:
        // Menu entries have no tooltip of their own.
        if (widget)
            return widget->toolTip();
        return std::nullopt;
    case TextProperty::Font:
    // Both names read only the font family; size and style are not part of the text.
    case TextProperty::FontName:
        if (widget)
            return widget->font().family();
        if (action)
            return action->font().family();
        return std::nullopt;
    case TextProperty::None:
        break;
    }
    return std::nullopt;
}

// Mirrors readProperty case by case, so a property that reads as no value is never written.
void writeProperty(QObject* obj, TextProperty property, const QString& value)
{
    if (!obj)
        return;
    auto* widget = qobject_cast<QWidget*>(obj);
    auto* action = qobject_cast<QAction*>(obj);
    switch (property) {
    case TextProperty::Caption:
        if (action) {
            if (!action->isSeparator())
                action->setText(value);
        } else if (auto* menu = qobject_cast<QMenu*>(obj)) {
            menu->setTitle(value);
        } else if (!widget) {
        } else if (widget->isWindow() || qobject_cast<QDockWidget*>(widget)) {
            widget->setWindowTitle(value);
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(value);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(value);
        }
        break;
    case TextProperty::Text:
        if (auto* edit = qobject_cast<QLineEdit*>(obj))
            edit->setText(value);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(obj))
            plain->setPlainText(value);
        else if (auto* rich = qobject_cast<QTextEdit*>(obj))
            rich->setPlainText(value);
        else if (auto* combo = qobject_cast<QComboBox*>(obj))
            combo->setCurrentText(value);
        break;
    case TextProperty::ToolTipText:
        if (widget)
            widget->setToolTip(value);
        break;
    case TextProperty::Font:
    case TextProperty::FontName:
        if (widget) {
            // The font is taken as a copy, given the new family, and set back whole.
            QFont font = widget->font();
            font.setFamily(value);
            widget->setFont(font);
        } else if (action) {
            QFont font = action->font();
            font.setFamily(value);
            action->setFont(font);
        }
        break;
    case TextProperty::None:
        break;
    }
}

// The item texts of the controls that hold lists: a count, a reader and a writer per list.
struct ItemList
{
    int count = 0;
    std::function<QString(int)> read;
    std::function<void(int, const QString&)> write;
};

// Each list type yields exactly one ItemList, and any other type yields none. The casts are not
// checked, so the type must be TypeName's answer for this same control. The counts are taken now
// and the callbacks hold raw pointers, so each list has to be used at once, while the control and
// its items stay unchanged.
QList<ItemList> itemLists(QObject* control, const QString& type)
{
    QList<ItemList> lists;
    if (type == QLatin1String("ComboBox")) {
        auto* combo = qobject_cast<QComboBox*>(control);
        lists.append({combo->count(), [combo](int i) { return combo->itemText(i); },
                      [combo](int i, const QString& v) { combo->setItemText(i, v); }});
    } else if (type == QLatin1String("ListBox")) {
        // A list widget or a list view over a model of its own (the main window's log): the rows' texts.
        auto* list = qobject_cast<QListView*>(control);
        // The rows under the view's root index, in the column the view shows; with no model the
        // count is 0, so the callbacks are never called.
        QAbstractItemModel* model = list->model();
        const QModelIndex root = list->rootIndex();
        const int column = list->modelColumn();
        lists.append({model ? model->rowCount(root) : 0,
                      [model, root, column](int i) { return model->index(i, column, root).data().toString(); },
                      [model, root, column](int i, const QString& v) {
                          model->setData(model->index(i, column, root), v, Qt::EditRole);
                      }});
    } else if (type == QLatin1String("ListView")) {
        auto* view = qobject_cast<QAbstractItemView*>(control);
        QAbstractItemModel* model = view->model();
        // Here the items are the horizontal header texts, one for each top-level column of the
        // model.
        const int columns = model ? model->columnCount() : 0;
        lists.append({columns, [model](int i) { return model->headerData(i, Qt::Horizontal).toString(); },
                      [model](int i, const QString& v) { model->setHeaderData(i, Qt::Horizontal, v); }});
    } else if (type == QLatin1String("SSTab")) {
        auto* tabs = qobject_cast<QTabWidget*>(control);
        lists.append({tabs->count(), [tabs](int i) { return tabs->tabText(i); },
                      [tabs](int i, const QString& v) { tabs->setTabText(i, v); }});
    } else if (type == QLatin1String("TabStrip")) {
        // Caption and then tooltip of each tab.
        auto* bar = qobject_cast<QTabBar*>(control);
        // Two entries per tab: an even entry i is the text of tab i/2 and an odd one its tooltip.
        // With 3 tabs there are entries 0 to 5, and entry 5 is the third tab's tooltip.
        lists.append({bar->count() * 2,
                      [bar](int i) { return i % 2 == 0 ? bar->tabText(i / 2) : bar->tabToolTip(i / 2); },
                      [bar](int i, const QString& v) {
                          if (i % 2 == 0)
                              bar->setTabText(i / 2, v);
                          else
                              bar->setTabToolTip(i / 2, v);
                      }});
    } else if (type == QLatin1String("Toolbar")) {
        // Caption and then tooltip of each button.
        auto* bar = qobject_cast<QToolBar*>(control);
        // The action list is copied now, and every action counts as a button, separators included.
        const QList<QAction*> buttons = bar->actions();
        lists.append({static_cast<int>(buttons.size()) * 2,
                      [buttons](int i) {
                          QAction* a = buttons.at(i / 2);
                          return i % 2 == 0 ? a->text() : actionToolTip(a);
                      },
                      [buttons](int i, const QString& v) {
                          QAction* a = buttons.at(i / 2);
                          if (i % 2 == 0)
                              a->setText(v);
                          else
                              a->setToolTip(v);
                      }});
    }
    return lists;
}

bool isListType(const QString& type)
{
    // This must name exactly the types itemLists handles; a type added only there would never be
    // walked.
    return type == QLatin1String("ComboBox") || type == QLatin1String("ListBox") || type == QLatin1String("ListView") ||
           type == QLatin1String("SSTab") || type == QLatin1String("TabStrip") || type == QLatin1String("Toolbar");
}

// The file dialog's filter as one phrase.
QString dialogFilter(const QFileDialog* dialog)
{
    // The filters are joined with ";;" into one phrase and split back on the same separator, so a
    // translation that holds a different number of ";;" gives the dialog a different number of
    // filters.
    return dialog->nameFilters().join(QStringLiteral(";;"));
}

void setDialogFilter(QFileDialog* dialog, const QString& filter)
{
    dialog->setNameFilters(filter.split(QStringLiteral(";;")));
}

bool isControlName(const QString& name)
{
    // Unnamed objects and Qt's internal children, whose names start with "qt_" or "_q_", are not
    // controls.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !name.startsWith(QLatin1String("_q_"));
}

void collectControls(QObject* parent, QList<QObject*>& out)
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A file dialog is one control of the window, its parts are its own; another window parented
        // to this one has controls of its own.
        if (qobject_cast<QFileDialog*>(child)) {
            if (isControlName(child->objectName()))
                out.append(child);
            continue;
        }
        // A QMenu is a window in Qt but still belongs to this window; any other top-level widget
        // is skipped together with its whole subtree.
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        auto* action = qobject_cast<QAction*>(child);
        // A menu's own entry is visited as the menu.
        const bool menuAction = action && action->menu();
        if ((widget || action) && !menuAction && isControlName(child->objectName()))
            out.append(child);
        // The walk descends into every child, named or not, so named controls inside unnamed
        // containers are found too; the order is depth-first in child order.
        collectControls(child, out);
    }
}

ErrInfo noSuchMember()
{
    return ErrInfo{QStringLiteral("Object doesn't support this property or method"), 438, QString(), 0};
}

} // namespace

FormTranslator::FormTranslator(LocGuru& loc) : m_loc(loc) {}

QString FormTranslator::GetPropertyText(QObject* obj, const QString& property)
{
    // An unknown name and a missing property both give "", just like an empty text; HasProperty
    // tells them apart.
    return readProperty(obj, textProperty(property)).value_or(QString());
}

void FormTranslator::SetPropertyText(QObject* obj, const QString& property, const QString& value)
{
    writeProperty(obj, textProperty(property), value);
}

bool FormTranslator::HasProperty(QObject* obj, const QString& property)
{
    return readProperty(obj, textProperty(property)).has_value();
}

QString FormTranslator::TypeName(QObject* obj)
{
    // The checks run in a fixed order; a QListWidget is a QListView and so gives "ListBox", and
    // anything unmatched gives its Qt class name, such as "QPushButton", which is no list type.
    if (!obj)
        return QString();
    if (qobject_cast<QFileDialog*>(obj))
        return QStringLiteral("CommonDialog");
    if (qobject_cast<QComboBox*>(obj))
        return QStringLiteral("ComboBox");
    if (qobject_cast<QListView*>(obj))
        return QStringLiteral("ListBox");
    if (qobject_cast<QTreeView*>(obj) || qobject_cast<QTableView*>(obj))
        return QStringLiteral("ListView");
    if (qobject_cast<QTabWidget*>(obj))
        return QStringLiteral("SSTab");
    if (qobject_cast<QTabBar*>(obj))
        return QStringLiteral("TabStrip");
    if (qobject_cast<QToolBar*>(obj))
        return QStringLiteral("Toolbar");
    if (qobject_cast<QMenu*>(obj) || qobject_cast<QAction*>(obj))
        return QStringLiteral("Menu");
    return QString::fromLatin1(obj->metaObject()->className());
}

QList<QObject*> FormTranslator::Controls(QWidget* frm)
{
    QList<QObject*> controls;
    if (frm)
        collectControls(frm, controls);
    return controls;
}

bool FormTranslator::tagExcluded(QObject* obj) const
{
    const QString prefix = m_loc.sTagExclude();
    // An empty prefix excludes nothing; otherwise the dynamic property "Tag" must start with the
    // prefix.
    return obj && !prefix.isEmpty() && obj->property(kTag.toLatin1().constData()).toString().startsWith(prefix);
}

void FormTranslator::applyRightToLeft(QObject* obj) const
{
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget)
        return;
    // Mode 0 forces left-to-right and mode 1 right-to-left; any other value leaves the layout
    // direction as it is.
    if (m_loc.eSetRightToLeft() == 0)
        widget->setLayoutDirection(Qt::LeftToRight);
    else if (m_loc.eSetRightToLeft() == 1)
        widget->setLayoutDirection(Qt::RightToLeft);
}

QString FormTranslator::translate(const QString& text)
{
    return m_loc.getTranslation(text);
}

void FormTranslator::TranslateForm(QWidget* frm)
{
    if (!frm)
        return;
    // Outside width-test mode, a window keeps its texts unless the language database is open
    // read-only.
    if (!m_loc.bTestStrWidth() && !(m_loc.bDbIsOpen() && m_loc.bReadOnlyOpen()))
        return;
    bool handled = false;
    // The window goes through the same two steps as each of its controls: the list and dialog step
    // first, then the general property pass unless that step claimed the object. List controls
    // leave the flag false, so only file dialogs skip the property pass.
    TranslateControlStrings(frm, handled);
    if (!handled)
        TranslateObject(frm);
    for (QObject* control : Controls(frm)) {
        handled = false;
        TranslateControlStrings(control, handled);
        if (!handled)
            TranslateObject(control);
    }
}

void FormTranslator::TranslateControlStrings(QObject* oControl, bool& bWasTranslated)
{
    if (!oControl)
        return;
    // An excluded control has only its tooltip translated, and the flag stays as the caller set
    // it.
    if (tagExcluded(oControl)) {
        if (HasProperty(oControl, QStringLiteral("ToolTipText")))
            SetPropertyText(oControl, QStringLiteral("ToolTipText"),
                            translate(GetPropertyText(oControl, QStringLiteral("ToolTipText"))));
    } else {
        const QString type = TypeName(oControl);
        if (isListType(type)) {
            for (const ItemList& list : itemLists(oControl, type))
                for (int i = 0; i < list.count; ++i)
                    list.write(i, translate(list.read(i)));
            // The flag stays false even after the items, so the caller still translates the
            // control's own properties, such as a combo box's current text.
            bWasTranslated = false;
        } else if (type == QLatin1String("CommonDialog")) {
            auto* dialog = qobject_cast<QFileDialog*>(oControl);
            dialog->setWindowTitle(translate(dialog->windowTitle()));
            setDialogFilter(dialog, translate(dialogFilter(dialog)));
            bWasTranslated = true;
        }
    }
    // Right-to-left is applied here only to a control this step claimed; the others get it at the
    // start of TranslateObject.
    if (bWasTranslated)
        applyRightToLeft(oControl);
}

void FormTranslator::TranslateObject(QObject* obj)
{
    if (!obj)
        return;
    applyRightToLeft(obj);
    if (tagExcluded(obj)) {
        // Under debug logging, an excluded object without a tooltip raises the member error;
        // otherwise it is passed over silently.
        if (!HasProperty(obj, QStringLiteral("ToolTipText"))) {
            if (basFuncs::logFlags().debug)
                basFuncs::RaiseError(QString(), noSuchMember(), true);
            return;
        }
        SetPropertyText(obj, QStringLiteral("ToolTipText"),
                        translate(GetPropertyText(obj, QStringLiteral("ToolTipText"))));
        return;
    }
    // Only the property names LocGuru lists are visited, in its order, and empty texts are never
    // sent for translation.
    for (const QString& name : m_loc.colProperties()) {
        const QString text = GetPropertyText(obj, name);
        if (!text.isEmpty())
            SetPropertyText(obj, name, translate(text));
    }
}

void FormTranslator::ExportStrings()
{
    const QString connection = m_loc.connectionName();
    // The export needs the language database open under a named connection; without it, error 91
    // is thrown before anything is changed.
    if (!m_loc.bDbIsOpen() || connection.isEmpty())
        throw ErrInfo{QStringLiteral("Object variable or With block not set"), 91, QStringLiteral("LocGuru"), 0};
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // The table name comes from a setting: only a table that really exists is named in SQL.
    QString table;
    // The name is compared without regard to case and then taken as the database spells it, quoted
    // by the driver.
    for (const QString& name : db.tables())
        if (name.compare(m_loc.sLanguageTableName(), Qt::CaseInsensitive) == 0)
            table = db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    if (table.isEmpty())
        throw ErrInfo{QStringLiteral("The language table '%1' does not exist in the language database.")
                          .arg(m_loc.sLanguageTableName()),
                      3078, QStringLiteral("LocGuru"), 0};
    QSqlQuery query(db);
    // Every phrase is cleared first, so after the window exports only the texts they record are
    // marked as used.
    if (!query.exec(QStringLiteral("UPDATE %1 SET bIsUsed = 0").arg(table)))
        throw ErrInfo{query.lastError().text(), 3061, QStringLiteral("LocGuru"), 0};

    // Numbered texts are exported with their own number; the program has none, so every number
    // comes back as the unknown-number text and nothing is written here.
    struct ConvertGuard
    {
        LocGuru& loc;
        // The guard turns CR LF conversion back on however the function is left, including when
        // GetS or ExportOneString throws.
        ~ConvertGuard() { loc.setBConvertCrLf(true); }
    } guard{m_loc};
    m_loc.setBConvertCrLf(false);
    for (int id = 1; id <= 1; ++id) {
        const QString text = m_loc.GetS(id);
        // A text that starts with the unknown-number marker has no phrase behind it and is
        // skipped.
        if (!text.startsWith(m_loc.sUnknownStrID()))
            m_loc.ExportOneString(text);
    }
}

void FormTranslator::ExportFormStrings(QWidget* frm)
{
    if (!frm)
        return;
    // Unlike TranslateForm, the window itself goes straight to the property pass, without the list
    // and dialog step.
    ExportObjectStrings(frm);
    for (QObject* control : Controls(frm)) {
        bool handled = false;
        ExportControlStrings(control, handled);
        if (!handled)
            ExportObjectStrings(control);
    }
}

void FormTranslator::ExportControlStrings(QObject* oControl, bool& bWasExported)
{
    if (!oControl)
        return;
    // Errors stay here: a text that cannot be written is passed over.
    auto exportIgnoring = [this](const QString& text) {
        try {
            m_loc.ExportOneString(text);
            return true;
        } catch (const ErrInfo&) {
            return false;
        }
    };
    if (tagExcluded(oControl)) {
        exportIgnoring(GetPropertyText(oControl, QStringLiteral("ToolTipText")));
        return;
    }
    const QString type = TypeName(oControl);
    if (isListType(type)) {
        // After a failure the rest of the control's items are passed over, except between the pages of
        // a tab control, each of which is tried.
        const bool eachItemTried = type == QLatin1String("SSTab");
        for (const ItemList& list : itemLists(oControl, type)) {
            bool failed = false;
            for (int i = 0; i < list.count; ++i) {
                if (eachItemTried)
                    failed = false;
                if (!failed)
                    failed = !exportIgnoring(list.read(i));
            }
        }
        // The flag stays false, so the caller still exports the control's own properties.
        bWasExported = false;
    } else if (type == QLatin1String("CommonDialog")) {
        auto* dialog = qobject_cast<QFileDialog*>(oControl);
        exportIgnoring(dialog->windowTitle());
        exportIgnoring(dialogFilter(dialog));
        bWasExported = true;
    }
}

void FormTranslator::ExportObjectStrings(QObject* obj)
{
    if (!obj)
        return;
    // Only an excluded object's tooltip is guarded here; errors from the property loop below reach
    // the caller.
    if (tagExcluded(obj)) {
        try {
            m_loc.ExportOneString(GetPropertyText(obj, QStringLiteral("ToolTipText")));
        } catch (const ErrInfo&) {
        }
        return;
    }
    const bool menu = TypeName(obj) == QLatin1String("Menu");
    for (const QString& name : m_loc.colProperties()) {
        const QString text = GetPropertyText(obj, name);
        // Empty texts and a menu separator's "-" caption are not recorded.
        if (text.isEmpty() || (menu && text == kSeparatorCaption))
            continue;
        m_loc.ExportOneString(text);
    }
}
