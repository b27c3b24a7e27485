/*
 * Runs the main window's plug-in page through a PluginHost, made on first use by ensureHost or
 * anew by createConnectionEvents, with the Site passing the host's log lines, translations and
 * errors back to the window. attach wires the page's lists, buttons and combo boxes to the
 * handlers below, each of which takes the MainForm. The load functions fill the lists with their
 * signals blocked, so filling is never taken for a user's action, and then call the matching click
 * handler to set the buttons. A list row or combo entry maps to the 1-based position of a holder
 * in the host's collections (row + 1). Most calls into a plug-in run inside ignoringErrors, so a
 * failing plug-in leaves its buttons off instead of stopping the window.
 */
#include "monitor/mainform/MainFormPlugins.h"

#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "monitor/mainform/MainForm.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "plugin-interfaces/Plugin.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/SelfLinkGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <exception>

namespace {

// Each parameter becomes one QVariant, in order; with no parameters an empty list goes to the
// translation.
QString translated(const QString& text, const QStringList& params = {})
{
    QVariantList values;
    for (const QString& p : params)
        values << p;
    return ProgramLocGuru().getTranslation(text, values);
}

// Runs a call into a plug-in; a failure is passed over, as the plug-in's own windows are optional.
template <class Fn> void ignoringErrors(Fn&& fn)
{
    // Every exception is swallowed and the caller gets no sign of it, so a value assigned inside
    // fn keeps its starting value, e.g. a holder pointer stays nullptr.
    try {
        fn();
    } catch (...) {
    }
}

void fillCheckList(QListWidget* list, const QString& caption, bool ticked)
{
    // Constructing the item with the list as parent adds it to the list. Setting its check state
    // afterwards makes the list emit itemChanged, which is why callers block the list's signals
    // while they fill it.
    auto* item = new QListWidgetItem(caption, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QStringList valueNamesOf(const QString& section)
{
    // Reads the value names under HKEY_CURRENT_USER in the product key's subkey for the section;
    // an empty result stays empty.
    QStringList names =
        basRegistry::EnumRegValues(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\" + section);
    if (!names.isEmpty())
        names.removeFirst(); // position 0 is no name
    return names;
}

} // namespace

MainFormPlugins::MainFormPlugins() = default;
MainFormPlugins::~MainFormPlugins() = default;

void MainFormPlugins::Site::LogStr(const QString& text)
{
    // form is a QPointer, so it is null before attach and again once the window is gone; the
    // program-wide log comes next, and the log file only when that reports it did not take the
    // line.
    if (form)
        form->DoLogStr(text);
    else if (!mainform::DoLogStr(text))
        basFuncs::LogToFile(text); // before the window is attached
}

void MainFormPlugins::Site::RaiseError(const QString& context, bool restartHint)
{
    // The Site has no exception details to give, so the error carries none.
    basFuncs::RaiseError(context, std::nullopt, restartHint);
}

QString MainFormPlugins::Site::getTranslation(const QString& text, const QStringList& params)
{
    return translated(text, params);
}

PluginHost& MainFormPlugins::ensureHost()
{
    // The host is built on the Site; m_site is declared before m_host, so the host is destroyed
    // first and never outlives the Site it uses.
    if (!m_host)
        m_host = std::make_unique<PluginHost>(m_site);
    return *m_host;
}

void MainFormPlugins::attach(MainForm& form)
{
    // Setting the form here sends the host's log lines to the window from now on.
    m_site.form = &form;
    MainForm* f = &form;
    // The form is each connection's context object, so the connections end when the window is
    // destroyed; the handler ignores the new row and reads currentRow itself.
    QObject::connect(form.lstConnectionPlugins, &QListWidget::currentRowChanged, f,
                     [this, f](int) { lstConnectionPlugins_Click(*f); });
    // itemChanged also fires on text changes and unticks; the handler acts only on a row that is
    // now ticked.
    QObject::connect(form.lstConnectionPlugins, &QListWidget::itemChanged, f, [this, f](QListWidgetItem* item) {
        lstConnectionPlugins_ItemCheck(*f, f->lstConnectionPlugins->row(item));
    });
    QObject::connect(form.lstNotificationPlugins, &QListWidget::currentRowChanged, f,
                     [this, f](int) { lstNotificationPlugins_Click(*f); });
    QObject::connect(form.btnEditConnPluginSettings, &QPushButton::clicked, f,
                     [this, f] { btnEditConnPluginSettings_Click(*f); });
    QObject::connect(form.btnConnectionPluginInfo, &QPushButton::clicked, f,
                     [this, f] { btnConnectionPluginInfo_Click(*f); });
    QObject::connect(form.btnEditNotificationSettings, &QPushButton::clicked, f,
                     [this, f] { btnEditNotificationSettings_Click(*f); });
    QObject::connect(form.btnShowNotificationPluginInfo, &QPushButton::clicked, f,
                     [this, f] { btnShowNotificationPluginInfo_Click(*f); });
    // activated fires only on a user's choice, not on setCurrentIndex, so the load code calls
    // cmbReversePlugin_Click itself.
    QObject::connect(form.cmbReversePlugin, &QComboBox::activated, f, [this, f](int) { cmbReversePlugin_Click(*f); });
    QObject::connect(form.btnReversePluginSettings, &QPushButton::clicked, f,
                     [this, f] { btnReversePluginSettings_Click(*f); });
}

// ---------------------------------------------------------------------------------------------------
// Loading

void MainFormPlugins::createConnectionEvents(MainForm& form)
{
    // Replaces any existing host, together with whatever it had loaded; the Load functions called
    // afterwards reuse this host through ensureHost.
    m_site.form = &form;
    m_host = std::make_unique<PluginHost>(m_site);
    m_host->mobjConnectionEventObject().setHostForm(&form);
}

void MainFormPlugins::LoadConnectionPlugins(MainForm& form)
{
    // Filling the list is no user's tick: the self-link guard waits for real clicks.
    const QSignalBlocker quietList(form.lstConnectionPlugins);
    form.lstConnectionPlugins->clear();
    // selectedOutgoing indexes the entries, not the combo box; selected takes the combo position
    // just added, e.g. with two items already in the combo, entry 0 lands at position 2.
    const ConnectionPluginList list = ensureHost().LoadConnectionPlugins();
    int selected = -1;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const ConnectionPluginEntry& entry = list.entries[i];
        fillCheckList(form.lstConnectionPlugins, entry.caption, entry.ticked);
        form.cmbOutgoingDevice->addItem(entry.caption, entry.deviceId);
        if (static_cast<int>(i) == list.selectedOutgoing)
            selected = form.cmbOutgoingDevice->count() - 1;
    }
    if (selected >= 0)
        form.cmbOutgoingDevice->setCurrentIndex(selected);
    form.btnEditConnPluginSettings->setEnabled(list.buttonsEnabled);
    form.btnConnectionPluginInfo->setEnabled(list.buttonsEnabled);
}

void MainFormPlugins::LoadNotificationPlugins(MainForm& form)
{
    {
        // The blocker lives only in this inner scope, so it ends before the click handler runs.
        const QSignalBlocker quietList(form.lstNotificationPlugins);
        form.lstNotificationPlugins->clear();
        const NotificationPluginList list = ensureHost().LoadNotificationPlugins(&form);
        for (const NotificationPluginEntry& entry : list.entries)
            fillCheckList(form.lstNotificationPlugins, entry.caption, entry.ticked);
        // The tag keeps the contact-source handling from showing the button again.
        if (list.hideDataConnection) {
            form.btnDataConnection->hide();
            form.btnDataConnection->setProperty("Tag", QStringLiteral("1"));
        }
        if (list.hideEditContacts) {
            form.btnEditContacts->hide();
            form.btnEditContacts->setProperty("Tag", QStringLiteral("1"));
        }
    }
    // Sets both buttons for the list's current row; after clearing and refilling there may be
    // none, and both stay off.
    lstNotificationPlugins_Click(form);
}

void MainFormPlugins::LoadReverseLookupPlugins(MainForm& form)
{
    const ReverseCountryList list = ensureHost().LoadReverseLookupPlugins();
    {
        // Filling and selecting is no user's choice of a country: nothing is stored or looked up yet.
        const QSignalBlocker noClicksWhileFilling(form.cmbReverseCountry);
        form.cmbReverseCountry->clear();
        for (const ReverseCountry& country : list.countries)
            form.cmbReverseCountry->addItem(country.name, country.itemData);
        // list.selected may be -1, leaving no current country; LoadReversePlugins then hides the
        // settings button.
        form.cmbReverseCountry->setCurrentIndex(list.selected);
    }
    LoadReversePlugins(form);
}

// ---------------------------------------------------------------------------------------------------
// Reverse lookup

int MainFormPlugins::chosenReverseIndex(MainForm& form) const
{
    const int country = form.cmbReverseCountry->currentIndex();
    const int plugin = form.cmbReversePlugin->currentIndex();
    if (!m_host || country < 0 || plugin < 0)
        return -1;
    // The country's item data is the offset of its first plug-in in the host's reverse collection.
    // Example: offset 4 and the third plug-in entry (index 2) give position 7, index 6, and holder
    // Item(7). Anything outside 1..Count gives -1.
    const int position = form.cmbReverseCountry->itemData(country).toInt() + plugin + 1;
    if (position < 1 || position > m_host->reversePlugins().Count())
        return -1;
    return position - 1;
}

CReversePlugin* MainFormPlugins::chosenReverseHolder(MainForm& form) const
{
    const int index = chosenReverseIndex(form);
    // Adds 1 back because the collection counts from 1.
    return index < 0 ? nullptr : m_host->reversePlugins().Item(index + 1);
}

QList<lookup::ReverseHolder> MainFormPlugins::reverseHolders() const
{
    QList<lookup::ReverseHolder> holders;
    if (!m_host)
        return holders;
    // One holder per loaded reverse plug-in, in collection order; without a host the list is
    // empty.
    for (const CReversePlugin* p : m_host->reversePlugins().NewEnum()) {
        lookup::ReverseHolder holder;
        holder.plugin = p->objPlugin();
        holder.object = p->object();
        holder.owner = p->owner();
        holder.countryName = p->Countryname();
        holder.countryCode = p->CountryCode();
        holder.comKey = p->ComKey();
        holders << holder;
    }
    return holders;
}

void MainFormPlugins::LoadReversePlugins(MainForm& form)
{
    const int countryIndex = form.cmbReverseCountry->currentIndex();
    // Without a chosen plug-in there are no options to set: the button goes, as for a plug-in without options, so that
    // the page looks the same whichever country (or none) the desktop's locale gave.
    if (countryIndex < 0) {
        form.btnReversePluginSettings->hide();
        return;
    }
    // The plug-in stored under Options\ReversePlugin is preselected if it is offered for this
    // country.
    const QString wanted = basCalindo::GetRegSetting("Options", "ReversePlugin", QString()).toString();
    const QString country = form.cmbReverseCountry->itemText(countryIndex);
    const QString section = QStringLiteral("ReversePlugins\\") + country;
    int selected = -1;
    {
        const QSignalBlocker quiet(form.cmbReversePlugin);
        form.cmbReversePlugin->clear();
        // Names starting with '_' and ones the host rejects as invalid are left out of the combo.
        for (const QString& progId : valueNamesOf(section)) {
            if (progId.startsWith(QLatin1Char('_')) || !PluginHost::blnReversePluginValid(progId))
                continue;
            // An entry's position must lead to its holder: a plug-in the load could not keep under this
            // country is not offered here.
            CReversePlugin* holder = nullptr;
            // A lookup that throws counts as no holder, and the entry is skipped.
            ignoringErrors([&] { holder = ensureHost().reversePlugins().Item(progId); });
            if (!holder || holder->Countryname() != country)
                continue;
            // The caption is the registry value stored for the name in the country's section.
            form.cmbReversePlugin->addItem(basCalindo::GetRegSetting(section, progId, QString()).toString());
            if (progId == wanted)
                selected = form.cmbReversePlugin->count() - 1;
        }
        // When the stored plug-in is not offered, the first entry is chosen; an empty combo keeps
        // -1.
        if (selected < 0 && form.cmbReversePlugin->count() > 0)
            selected = 0;
        form.cmbReversePlugin->setCurrentIndex(selected);
    }
    // The combo's signals were blocked, so the buttons are set here directly.
    if (selected >= 0)
        cmbReversePlugin_Click(form);
    else
        form.btnReversePluginSettings->hide();
}

void MainFormPlugins::cmbReverseCountry_Click(MainForm& form)
{
    // While the window is still loading, bLoaded is false and the stored country code is kept.
    LoadReversePlugins(form);
    // During the load the stored country code stays; afterwards a new country brings its own code.
    if (!form.bLoaded() || form.cmbReversePlugin->count() < 1)
        return;
    ignoringErrors([&] {
        if (const CReversePlugin* holder = chosenReverseHolder(form))
            form.txtCountryCode->setText(QString::number(holder->CountryCode()));
    });
}

void MainFormPlugins::cbReverseLookup_Click(MainForm& form)
{
    // A partially checked box counts as not ticked.
    const bool ticked = form.cbReverseLookup->checkState() == Qt::Checked;
    form.cmbReversePlugin->setEnabled(ticked);
    form.cmbReverseCountry->setEnabled(ticked);
    // The settings button stays off when the country offers no plug-in entry.
    form.btnReversePluginSettings->setEnabled(ticked && form.cmbReversePlugin->count() > 0);
}

void MainFormPlugins::cmbReversePlugin_Click(MainForm& form)
{
    CReversePlugin* holder = nullptr;
    // A lookup that throws is treated like no selection: the button is hidden.
    ignoringErrors([&] { holder = chosenReverseHolder(form); });
    if (!holder) {
        form.btnReversePluginSettings->hide();
        return;
    }
    try {
        Plugin* plugin = holder->objPlugin();
        // Shown only when the plug-in object exists and reports options; the error below carries
        // the restart hint.
        form.btnReversePluginSettings->setVisible(plugin && plugin->hasOptions());
    } catch (...) {
        basFuncs::RaiseError(translated("Unable to load Plugin %s. Please check the Plugin.", {holder->Name()}),
                             std::nullopt, true);
    }
}

void MainFormPlugins::btnReversePluginSettings_Click(MainForm& form)
{
    if (form.cmbReversePlugin->currentIndex() < 0)
        return;
    ignoringErrors([&] {
        if (CReversePlugin* holder = chosenReverseHolder(form))
            if (Plugin* plugin = holder->objPlugin())
                plugin->ShowOptions(&form);
    });
}

// ---------------------------------------------------------------------------------------------------
// Connection and notification plug-ins

void MainFormPlugins::lstConnectionPlugins_Click(MainForm& form)
{
    // Turned off first, so an early return or a throw below leaves the info button off.
    form.btnConnectionPluginInfo->setEnabled(false);
    const int row = form.lstConnectionPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    ignoringErrors([&] {
        const CConnectionPlugin* holder = m_host->connectionPlugins().Item(row + 1);
        const Connection* connection = holder ? holder->objConnection() : nullptr;
        form.btnEditConnPluginSettings->setEnabled(connection && connection->HasSettings());
        form.btnConnectionPluginInfo->setEnabled(true);
    });
}

void MainFormPlugins::lstConnectionPlugins_ItemCheck(MainForm& form, int row)
{
    QListWidgetItem* item = form.lstConnectionPlugins->item(row);
    // Only a row just ticked is checked; unticking and text changes pass.
    if (!item || item->checkState() != Qt::Checked || !m_host)
        return;
    // The self-link check applies only while cbClxServer is ticked.
    if (form.cbClxServer->checkState() != Qt::Checked)
        return;
    const CConnectionPlugin* holder = m_host->connectionPlugins().Item(row + 1);
    // Only the server-link plug-in is checked, with its key compared case-insensitively.
    if (!holder || holder->ComKey().compare(selflink::kServerLinkProgId, Qt::CaseInsensitive) != 0)
        return;
    // A call server that links to itself would pass every call round in a circle.
    const QString server = basCalindo::GetRegSetting(
                               QStringLiteral("ConnectionPlugins\\") + selflink::kServerLinkProgId, "server", QString())
                               .toString();
    if (!selflink::pointsToThisMachine(server))
        return;
    basFuncs::RaiseError(translated("Calindo Server plugin: Not allowed to connect to local machine"), std::nullopt,
                         false);
    // Blocked so that unticking does not send itemChanged back into this handler.
    const QSignalBlocker quiet(form.lstConnectionPlugins);
    item->setCheckState(Qt::Unchecked);
}

void MainFormPlugins::lstNotificationPlugins_Click(MainForm& form)
{
    // Without a selected plug-in neither button has anything to show.
    form.btnEditNotificationSettings->setEnabled(false);
    form.btnShowNotificationPluginInfo->setEnabled(false);
    const int row = form.lstNotificationPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    ignoringErrors([&] {
        // Row 0 is holder 1; a throw leaves both buttons off as set above.
        const NotificationPlugin* plugin = m_host->notificationPlugins().Item(row + 1)->objPlugin();
        form.btnEditNotificationSettings->setEnabled(plugin && plugin->HasSettings());
        form.btnShowNotificationPluginInfo->setEnabled(true);
    });
}

void MainFormPlugins::btnEditConnPluginSettings_Click(MainForm& form)
{
    const int row = form.lstConnectionPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    // Unlike the info buttons, a failure here is reported with the exception's details and a
    // restart hint.
    try {
        const CConnectionPlugin* holder = m_host->connectionPlugins().Item(row + 1);
        Connection* connection = holder ? holder->objConnection() : nullptr;
        if (connection && connection->HasSettings())
            connection->ShowSettings();
    } catch (...) {
        basFuncs::RaiseError(
            translated("Error while showing settings of %s.", {form.lstConnectionPlugins->item(row)->text()}),
            ErrInfoOf(std::current_exception()), true);
    }
}

void MainFormPlugins::btnConnectionPluginInfo_Click(MainForm& form)
{
    const int row = form.lstConnectionPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    ignoringErrors([&] {
        if (const CConnectionPlugin* holder = m_host->connectionPlugins().Item(row + 1))
            if (Connection* connection = holder->objConnection())
                connection->ShowAbout();
    });
}

void MainFormPlugins::btnEditNotificationSettings_Click(MainForm& form)
{
    const int row = form.lstNotificationPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    ignoringErrors([&] {
        if (NotificationPlugin* plugin = m_host->notificationPlugins().Item(row + 1)->objPlugin())
            plugin->ShowSettings();
    });
}

void MainFormPlugins::btnShowNotificationPluginInfo_Click(MainForm& form)
{
    const int row = form.lstNotificationPlugins->currentRow();
    if (row < 0 || !m_host)
        return;
    ignoringErrors([&] {
        if (NotificationPlugin* plugin = m_host->notificationPlugins().Item(row + 1)->objPlugin())
            plugin->ShowAbout();
    });
}

// ---------------------------------------------------------------------------------------------------
// Holders by position

QString MainFormPlugins::connectionPluginComKey(int position) const
{
    // position is 1-based; without a host or holder the result is an empty string.
    const CConnectionPlugin* holder = m_host ? m_host->connectionPlugins().Item(position) : nullptr;
    return holder ? holder->ComKey() : QString();
}

QString MainFormPlugins::connectionPluginName(int position) const
{
    const CConnectionPlugin* holder = m_host ? m_host->connectionPlugins().Item(position) : nullptr;
    return holder ? holder->Name() : QString();
}

QString MainFormPlugins::reversePluginComKey(int position) const
{
    // Positions outside 1..Count, or no host, give an empty key instead of reaching Item.
    if (!m_host || position < 1 || position > m_host->reversePlugins().Count())
        return {};
    return m_host->reversePlugins().Item(position)->ComKey();
}

QString MainFormPlugins::notificationPluginComKey(int position) const
{
    // The same 1..Count range check as for reverse plug-ins.
    if (!m_host || position < 1 || position > m_host->notificationPlugins().Count())
        return {};
    return m_host->notificationPlugins().Item(position)->ComKey;
}
