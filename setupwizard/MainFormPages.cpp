// The contents of the wizard's pages: devices, server and client, plug-ins, contacts and reverse lookup,
// and the settings written at the finish.
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/LogFile.h"
#include "common/NumberRule.h"
#include "common/OutlookHelpers.h"
#include "common/RegistryWrappers.h"
#include "common/ServerPassword.h"
#include "common/Settings.h"
#include "common/SettingsTransaction.h"
#include "monitor/devices/LineNameRule.h"
#include "monitor/devices/colDevices.h"
#include "monitor/devices/frmDevice.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/outlook/NameSpace.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/Plugin.h"
#include "pluginhost/ColReversePlugins.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/colConnectionPlugins.h"
#include "setupwizard/MainForm.h"
#include "setupwizard/WizardSupport.h"
#include "tapicontrol/Telwick.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

namespace setupwizard {

namespace {

constexpr qint32 LINEMEDIAMODE_INTERACTIVEVOICE = 4;
constexpr int kContactsFolder = 10;
constexpr int kServerPasswordLength = 8;
// The tick an entry had when its handler last saw it, to tell a tick from other changes of the entry.
constexpr int kSeenTickRole = Qt::UserRole + 1;

const QString kOptions = QStringLiteral("Options");
const QString kServerSection = QStringLiteral("Options\\Server");
const QString kConnectionPlugins = QStringLiteral("ConnectionPlugins");
const QString kReversePlugins = QStringLiteral("ReversePlugins");

QString serverLinkSection()
{
    return kConnectionPlugins + '\\' + MainForm::kServerLinkProgId;
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QStringList names(const QStringList& enumerated)
{
    return enumerated.mid(1); // position 0 is no name
}

QStringList subKeysOf(const QString& section)
{
    return names(basRegistry::EnumRegKeys(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + '\\' + section));
}

QStringList valueNamesOf(const QString& section)
{
    return names(basRegistry::EnumRegValues(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + '\\' + section));
}

// A version text whose start is no number at all cannot be compared with the program's.
double interfaceVersionOf(const QString& section)
{
    const QString text = basCalindo::GetRegSetting(section, QStringLiteral("InterfaceVersion"), QString()).toString();
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !trimmed.front().isDigit() && trimmed.front() != '.' && trimmed.front() != '-' &&
        trimmed.front() != '+')
        throw ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), text);
    return PluginHost::leadingNumber(text);
}

} // namespace

bool MainForm::checkedItem(const QListWidgetItem* item) const
{
    return item && item->checkState() == Qt::Checked;
}

void MainForm::setTick(QListWidgetItem* item, bool on)
{
    const bool filling = m_filling;
    m_filling = true;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    item->setData(kSeenTickRole, on);
    m_filling = filling;
}

// ---------------------------------------------------------------------------------------------------
// Page 2: devices

void MainForm::InitTapi()
{
    ColDevices = std::make_unique<colDevices>();
    Telwick1->TapiLineInit();
    m_tapiStarted = true;
    Telwick1->setLogFileName(basFuncs::LogFilePath());
    FillTapiDevices();
}

void MainForm::FillTapiDevices()
{
    // Ticks set while the list fills are the stored ones: they open no dialog.
    m_filling = true;
    try {
        if (!ColDevices)
            ColDevices = std::make_unique<colDevices>();
        ColDevices->Clear();
        lstTapiDevices->clear();
        const qint32 count = Telwick1->DeviceCount();
        for (qint32 i = 0; i < count; ++i) {
            qint32 id = i;
            if (!(Telwick1->getMediaModes(id) & LINEMEDIAMODE_INTERACTIVEVOICE))
                continue;
            const QString name = Telwick1->getDeviceName(id);
            if (isSkippedLineName(name))
                continue;
            auto* item = new QListWidgetItem(name);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(Qt::UserRole, i);
            setTick(item, false);
            lstTapiDevices->addItem(item);
            const std::shared_ptr<CDevice> device = ColDevices->Add(i, name);
            device->Load();
            if (device->bMonitor)
                setTick(item, true);
        }
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
    btnEditDevice->setEnabled(lstTapiDevices->count() > 0);
    m_filling = false;
}

void MainForm::onDeviceItemChanged(QListWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const bool on = checkedItem(item);
    if (item->data(kSeenTickRole).toBool() == on)
        return; // another change of the entry
    item->setData(kSeenTickRole, on);
    lstTapiDevices_ItemCheck(lstTapiDevices->row(item));
}

void MainForm::lstTapiDevices_ItemCheck(int Item)
{
    QListWidgetItem* item = lstTapiDevices->item(Item);
    if (!item)
        return;
    if (!checkedItem(item)) {
        // An unticked line is no longer to be monitored.
        if (ColDevices)
            if (const auto device = ColDevices->find(item->data(Qt::UserRole).toInt()))
                device->bMonitor = false;
        return;
    }
    if (!btnEditDevice->isEnabled())
        return;
    // A tick by mouse selects the entry too; one by keyboard or code edits the same entry.
    lstTapiDevices->setCurrentItem(item);
    btnEditDevice_Click();
}

void MainForm::btnEditDevice_Click()
{
    QListWidgetItem* item = lstTapiDevices->currentItem();
    if (!item || !item->isSelected() || !ColDevices)
        return;
    const std::shared_ptr<CDevice> device = ColDevices->find(item->data(Qt::UserRole).toInt());
    if (!device)
        return;
    device->bMonitor = checkedItem(item);
    if (!m_deviceDialog) {
        m_deviceDialog = new frmDevice(this);
        // The device's values are stored with the others when the wizard finishes.
        m_deviceDialog->setSaveOnOk(false);
    }
    const QPointer<MainForm> self(this);
    const bool ok = m_deviceDialog->EditDevice(device);
    if (!self)
        return;
    // The list may have been refilled while the dialog was open; the entry is looked up again.
    for (int i = 0; i < lstTapiDevices->count(); ++i) {
        QListWidgetItem* entry = lstTapiDevices->item(i);
        if (ok && entry->data(Qt::UserRole).toInt() == device->lDeviceID && entry->text() == device->DeviceName)
            setTick(entry, device->bMonitor);
    }
}

// ---------------------------------------------------------------------------------------------------
// Pages 3 and 4: server and client

QString MainForm::RandomPassword(qint32 length)
{
    // Users write it down from the screen: no characters that look alike in many fonts (0, O and o; 1, l and I).
    static const QString alphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz");
    QString password;
    password.reserve(qMax(0, length));
    for (qint32 i = 0; i < length; ++i)
        password += alphabet.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(alphabet.size())));
    return password;
}

void MainForm::enterServerPage()
{
    // The password the page showed before, generated or typed, stays: the user may have written it down.
    if (!m_serverPageShown || txtServerPassword->text().isEmpty()) {
        QString password = wizard::scrambledSetting(kServerSection, QStringLiteral("Pass"));
        if (basFuncs::NoServerPassword(password))
            password = RandomPassword(kServerPasswordLength);
        txtServerPassword->setText(password);
    }
    m_serverPageShown = true;
    txtServername->setText(m_links.hostName().toLower());
}

void MainForm::btnPass2Clipboard_Click()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(txtServerPassword->text());
}

void MainForm::enterClientPage()
{
    txtClientServer->setText(
        basCalindo::GetRegSetting(serverLinkSection(), QStringLiteral("Server"), QString()).toString());
    txtClientPassword->setText(wizard::scrambledSetting(serverLinkSection(), QStringLiteral("Password")));
}

// ---------------------------------------------------------------------------------------------------
// Page 5: connection plug-ins

void MainForm::enterPluginsPage()
{
    m_connectionPlugins.reset();
    mobjConnectionEventObject = std::make_unique<ConnectionEvents>();
    mobjConnectionEventObject->setHostForm(this);
    m_connectionPlugins = std::make_unique<colConnectionPlugins>();
    FillConnectionPlugins();
}

void MainForm::FillConnectionPlugins()
{
    // Ticks set while the list fills are the stored ones: they open no dialog.
    m_filling = true;
    try {
        lstConnectionPlugins->clear();
        const double programVersion = PluginHost::leadingNumber(
            basCalindo::GetRegSetting(QString(), QStringLiteral("InterfaceVersion"), QString()));
        for (const QString& progId : subKeysOf(kConnectionPlugins)) {
            if (progId == kServerLinkProgId || progId.startsWith('_'))
                continue;
            const QString section = kConnectionPlugins + '\\' + progId;
            try {
                if (interfaceVersionOf(section) != programVersion)
                    continue;
                std::unique_ptr<QObject> object = ClassRegistry::instance().create(progId);
                auto* connection = qobject_cast<Connection*>(object.get());
                if (!connection)
                    throw ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), progId);
                if (!connection->Init(mobjConnectionEventObject.get()))
                    throw ComError(0, QStringLiteral("Init returned False"), progId);
                const QString caption =
                    T(basCalindo::GetRegSetting(section, QStringLiteral("Name"), QString()).toString());
                m_connectionPlugins->Add(progId, std::move(object));
                auto* item = new QListWidgetItem(caption);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                setTick(item, wizard::numberSetting(section, QStringLiteral("Enabled"), 0) == 1);
                lstConnectionPlugins->addItem(item);
            } catch (...) {
                LogStr(T(QStringLiteral("Unable to load plugin \"%s\"."),
                         {progId + QStringLiteral(": ") + ErrInfoOf(std::current_exception()).description}));
            }
        }
        const bool any = lstConnectionPlugins->count() > 0;
        btnEditConnPluginSettings->setEnabled(any);
        btnConnectionPluginInfo->setEnabled(any);
        lblNoConnectionPlugins->setVisible(!any);
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
    m_filling = false;
}

bool MainForm::lineTicked() const
{
    if (!ColDevices)
        return false;
    for (const std::shared_ptr<CDevice>& device : ColDevices->NewEnum())
        if (device->bMonitor)
            return true;
    return false;
}

bool MainForm::anyPluginTicked() const
{
    for (int i = 0; i < lstConnectionPlugins->count(); ++i)
        if (checkedItem(lstConnectionPlugins->item(i)))
            return true;
    return false;
}

void MainForm::lstConnectionPlugins_Click()
{
    const int row = lstConnectionPlugins->currentRow();
    if (row < 0 || !lstConnectionPlugins->item(row)->isSelected() || !m_connectionPlugins)
        return;
    const CConnectionPlugin* holder = m_connectionPlugins->Item(row + 1);
    btnEditConnPluginSettings->setEnabled(holder && holder->objConnection() && holder->objConnection()->HasSettings());
    btnConnectionPluginInfo->setEnabled(true);
}

void MainForm::onPluginItemChanged(QListWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const bool on = checkedItem(item);
    if (item->data(kSeenTickRole).toBool() == on)
        return;
    item->setData(kSeenTickRole, on);
    lstConnectionPlugins_ItemCheck(lstConnectionPlugins->row(item));
}

void MainForm::lstConnectionPlugins_ItemCheck(int Item)
{
    (void)Item;
    if (btnEditConnPluginSettings->isEnabled())
        btnEditConnPluginSettings_Click();
}

void MainForm::btnEditConnPluginSettings_Click()
{
    const int row = lstConnectionPlugins->currentRow();
    if (row < 0 || !lstConnectionPlugins->item(row)->isSelected() || !m_connectionPlugins)
        return;
    const QString text = lstConnectionPlugins->item(row)->text();
    try {
        const CConnectionPlugin* holder = m_connectionPlugins->Item(row + 1);
        if (holder && holder->objConnection() && holder->objConnection()->HasSettings())
            holder->objConnection()->ShowSettings();
    } catch (...) {
        basFuncs::RaiseError(T(QStringLiteral("Error while showing settings of %s."), {text}),
                             ErrInfoOf(std::current_exception()), true);
    }
}

void MainForm::btnConnectionPluginInfo_Click()
{
    const int row = lstConnectionPlugins->currentRow();
    if (row < 0 || !lstConnectionPlugins->item(row)->isSelected() || !m_connectionPlugins)
        return;
    const QString text = lstConnectionPlugins->item(row)->text();
    try {
        const CConnectionPlugin* holder = m_connectionPlugins->Item(row + 1);
        if (holder && holder->objConnection())
            holder->objConnection()->ShowAbout();
    } catch (...) {
        basFuncs::RaiseError(T(QStringLiteral("Error while showing info of %s."), {text}),
                             ErrInfoOf(std::current_exception()), true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Page 6: contacts

void MainForm::enterContactsPage()
{
    const int source = static_cast<int>(wizard::numberSetting(kOptions, QStringLiteral("DataSource"), 1));
    optContacts[source >= 0 && source <= 2 ? source : 1]->setChecked(true);
    optContacts[2]->hide();
    const bool ignoreOutlook = m_links.arguments.join(' ').contains(QStringLiteral("-ignoreoutlook"));
    if (ignoreOutlook || wizard::numberSetting(kOptions, QStringLiteral("DisableOutlook"), 0) == 1)
        return;
    try {
        const std::shared_ptr<outlook::Application> application = basCalindo::GetOutlook();
        if (!application)
            return;
        application->GetNamespace(QStringLiteral("MAPI")).GetDefaultFolder(kContactsFolder);
        optContacts[2]->show();
    } catch (...) {
        // No address book: the option stays hidden, without a word.
    }
}

void MainForm::leaveContactsPage()
{
    if (!optContacts[1]->isChecked())
        return;
    MsgBoxRequest box;
    box.prompt = T(QStringLiteral("Start Calindo ContactManager to import and manage your contacts?"));
    box.title = T(QStringLiteral("Question"));
    box.style = msgbox::vbYesNo | msgbox::vbQuestion;
    box.owner = this;
    if (MsgBox::show(box).result != msgbox::vbYes)
        return;
    const QString program = m_links.contactManagerPath.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/calindo-contactmanager")
                                : m_links.contactManagerPath;
    if (!m_FileSystem::FileExists(program)) {
        basFuncs::RaiseError(T(QStringLiteral("File not found: %s"), {program}), std::nullopt, false);
        return;
    }
    // The wizard goes on at once; the contact manager lives on its own.
    QProcess::startDetached(program, {});
}

// ---------------------------------------------------------------------------------------------------
// Page 7: reverse lookup

bool MainForm::blnReversePluginValid(const QString& strComKey)
{
    return PluginHost::blnReversePluginValid(strComKey);
}

void MainForm::enterLookupPage()
{
    FillReverseCountries();
    cbReverseLookup->setChecked(wizard::numberSetting(kOptions, QStringLiteral("ReverseLookup"), 0) == 1);
    cbReverseLookup_Click();
}

void MainForm::FillReverseCountries()
{
    const QString saved = basCalindo::GetRegSetting(kOptions, QStringLiteral("ReverseCountry"), QString()).toString();
    const QStringList countries = subKeysOf(kReversePlugins);
    cmbReverseCountry->clear();
    m_reversePlugins = std::make_unique<ColReversePlugins>();
    int selected = -1;
    for (const QString& country : countries) {
        cmbReverseCountry->addItem(country, m_reversePlugins->Count());
        for (const QString& progId : valueNamesOf(kReversePlugins + '\\' + country)) {
            if (progId.startsWith('_') || !blnReversePluginValid(progId))
                continue;
            try {
                m_reversePlugins->Add(country, progId);
            } catch (...) {
                // Made a moment ago by the validity test; only a second listing of one ProgID ends here.
            }
        }
        if (country == saved)
            selected = cmbReverseCountry->count() - 1;
    }
    // Where none was saved, the user's own country or none: a lookup ticked on another one would read the
    // user's numbers as that country's.
    if (selected < 0)
        selected = homeCountryEntry();
    cmbReverseCountry->setCurrentIndex(selected);
    FillReversePlugins();
    cbReverseLookup_Click();
}

int MainForm::homeCountryEntry() const
{
    if (!m_reversePlugins)
        return -1;
    std::vector<ReverseCountry> countries;
    for (int entry = 0; entry < cmbReverseCountry->count(); ++entry)
        countries.push_back({cmbReverseCountry->itemText(entry), cmbReverseCountry->itemData(entry).toInt()});
    return PluginHost::homeCountryEntry(
        countries, *m_reversePlugins,
        basCalindo::GetRegSetting(kOptions, QStringLiteral("CountryCode"), QString()).toString());
}

void MainForm::FillReversePlugins()
{
    const int country = cmbReverseCountry->currentIndex();
    if (country < 0) {
        // No country, no plug-in: none of another country's is left on show, nor a settings button for none.
        cmbReversePlugin->clear();
        btnReversePluginSettings->hide();
        return;
    }
    const QString saved = basCalindo::GetRegSetting(kOptions, QStringLiteral("ReversePlugin"), QString()).toString();
    const QString countryName = cmbReverseCountry->itemText(country);
    const QString section = kReversePlugins + '\\' + countryName;
    cmbReversePlugin->clear();
    int selected = -1;
    for (const QString& progId : valueNamesOf(section)) {
        if (progId.startsWith('_') || !blnReversePluginValid(progId))
            continue;
        cmbReversePlugin->addItem(basCalindo::GetRegSetting(section, progId, QString()).toString());
        if (progId == saved)
            selected = cmbReversePlugin->count() - 1;
    }
    if (selected < 0 && cmbReversePlugin->count() > 0)
        selected = 0;
    cmbReversePlugin->setCurrentIndex(selected);
    // Without a chosen plug-in there are no options to set: the page looks the same whichever country (or none) the
    // desktop's locale gave.
    if (selected >= 0)
        cmbReversePlugin_Click();
    else
        btnReversePluginSettings->hide();
}

CReversePlugin* MainForm::chosenReversePlugin() const
{
    const int country = cmbReverseCountry->currentIndex();
    const int plugin = cmbReversePlugin->currentIndex();
    if (!m_reversePlugins || country < 0 || plugin < 0)
        return nullptr;
    return m_reversePlugins->Item(cmbReverseCountry->itemData(country).toInt() + plugin + 1);
}

void MainForm::cmbReversePlugin_Click()
{
    QString name;
    try {
        const CReversePlugin* holder = chosenReversePlugin();
        if (!holder) {
            btnReversePluginSettings->hide();
            return;
        }
        name = holder->Name();
        btnReversePluginSettings->setVisible(holder->objPlugin() && holder->objPlugin()->hasOptions());
    } catch (...) {
        basFuncs::RaiseError(T(QStringLiteral("Unable to load Plugin %s. Please check the Plugin."), {name}),
                             std::nullopt, true);
    }
}

void MainForm::cbReverseLookup_Click()
{
    const bool on = cbReverseLookup->isChecked();
    cmbReverseCountry->setEnabled(on);
    cmbReversePlugin->setEnabled(on);
    btnReversePluginSettings->setEnabled(on && cmbReversePlugin->count() > 0);
}

void MainForm::btnReversePluginSettings_Click()
{
    try {
        const CReversePlugin* holder = chosenReversePlugin();
        if (holder && holder->objPlugin())
            holder->objPlugin()->ShowOptions(this);
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
}

// ---------------------------------------------------------------------------------------------------
// The finish

bool MainForm::SaveSettings()
{
    using basCalindo::SaveRegSetting;
    // Everything below is stored together or not at all.
    basCalindo::SettingsTransaction transaction;
    try {
        // Whether the main program runs as a client of another PC's call server.
        SaveRegSetting(serverLinkSection(), QStringLiteral("Enabled"), flagText(mintMode == 2));

        const CReversePlugin* chosen = nullptr;
        try {
            chosen = chosenReversePlugin();
        } catch (const ComError&) {
            chosen = nullptr;
        }
        // Numbers are compared under the country code: the reverse lookup's country when the lookup is on;
        // where nothing chose one, the code stored before stays, and on a first run the desktop's is taken.
        QString countryCode =
            basCalindo::GetRegSetting(kOptions, QStringLiteral("CountryCode"), QString()).toString().trimmed();
        if (cbReverseLookup->isChecked() && chosen && chosen->CountryCode() > 0)
            countryCode = QString::number(chosen->CountryCode());
        else if (const int desktop = NumberRule::desktopCountryCode(); countryCode.isEmpty() && desktop > 0)
            countryCode = QString::number(desktop);
        SaveRegSetting(kOptions, QStringLiteral("CountryCode"), countryCode);
        const QString source = optContacts[0]->isChecked()   ? QStringLiteral("0")
                               : optContacts[1]->isChecked() ? QStringLiteral("1")
                                                             : QStringLiteral("2");
        SaveRegSetting(kOptions, QStringLiteral("DataSource"), source);
        SaveRegSetting(kOptions, QStringLiteral("ReverseLookup"), flagText(cbReverseLookup->isChecked()));
        SaveRegSetting(kOptions, QStringLiteral("ReversePlugin"), chosen ? chosen->ComKey() : QString());
        SaveRegSetting(kOptions, QStringLiteral("ReverseCountry"),
                       cmbReverseCountry->currentIndex() >= 0 ? cmbReverseCountry->currentText() : QString());
        // A password stored before is kept unless this run showed the server page; an empty or blank one is never
        // stored.
        if (m_serverPageShown && !basFuncs::NoServerPassword(txtServerPassword->text()))
            SaveRegSetting(kServerSection, QStringLiteral("Pass"), txtServerPassword->text(), true);
        SaveRegSetting(kServerSection, QStringLiteral("Enabled"), flagText(mintMode == 1));
        if (mintMode == 2) {
            SaveRegSetting(serverLinkSection(), QStringLiteral("Server"), txtClientServer->text());
            SaveRegSetting(serverLinkSection(), QStringLiteral("Password"), txtClientPassword->text(), true);
            SaveRegSetting(serverLinkSection(), QStringLiteral("Enabled"), QStringLiteral("1"));
        }
        if (ColDevices)
            for (const std::shared_ptr<CDevice>& device : ColDevices->NewEnum()) {
                try {
                    device->Save();
                } catch (...) {
                }
            }
        bool pluginTicked = false;
        if (m_connectionPlugins)
            for (int n = 1; n <= lstConnectionPlugins->count(); ++n) {
                const CConnectionPlugin* holder = m_connectionPlugins->Item(n);
                const bool ticked = checkedItem(lstConnectionPlugins->item(n - 1));
                if (holder) {
                    SaveRegSetting(kConnectionPlugins + '\\' + holder->ComKey(), QStringLiteral("Enabled"),
                                   flagText(ticked));
                    pluginTicked = pluginTicked || ticked;
                }
            }
        // The last page says that calls are now shown: with something to listen to, the main program
        // listens from its start instead of waiting, with a grey icon, for someone to press Start.
        if (pluginTicked || mintMode == 2 || ((mintMode == 0 || mintMode == 1) && lineTicked()))
            SaveRegSetting(kOptions, QStringLiteral("ConnectOnStart"), QStringLiteral("1"));
        // When the wizard last finished here: the main program writes every value it shows, so none of the values
        // above tells a finished set-up from a home the program merely ran on.
        SaveRegSetting(QString(), QLatin1String(kFinishedValue), m_links.now().toString(Qt::ISODate));
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
        return false;
    }
    if (!transaction.commit()) {
        basFuncs::RaiseError(T(QStringLiteral("Unable to save the settings.")), std::nullopt, true);
        return false;
    }
    return true;
}

} // namespace setupwizard
