#pragma once

#include "common/MainFormHook.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class CDevice;
class CReversePlugin;
class ColReversePlugins;
class ConnectionEvents;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class Telwick;
class colConnectionPlugins;
class colDevices;
class frmDevice;
namespace db {
class Connection;
}

namespace setupwizard {

// What the window takes from outside; tests replace the parts they watch.
struct WizardLinks
{
    // The command line after the program's name.
    QStringList arguments;
    // The contact manager, started from page 6; empty: the one beside this program.
    QString contactManagerPath;
    // The name page 3 shows for this computer.
    std::function<QString()> hostName;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// The set-up wizard's one window: nine pages shown one at a time, Back and Next, and the settings the
// chosen mode needs, written together when Next is pressed on the last page.
class MainForm : public QWidget, public MainFormHook
{
    Q_OBJECT
    Q_PROPERTY(QString mstrConnection READ mstrConnection WRITE setMstrConnection)
    Q_PROPERTY(QObject* objLocGuru READ objLocGuru)

public:
    static constexpr int kPageCount = 9;
    static constexpr int kDonePage = 8;
    // The root value in which the finish notes its date and time.
    static constexpr const char* kFinishedValue = "WizardFinished";
    // The server-link plug-in is chosen by mode 2 and is never listed with the other connection plug-ins.
    static inline const QString kServerLinkProgId = QStringLiteral("ClxConnectionTapiServer.Connection");

    explicit MainForm(WizardLinks links = {}, QWidget* parent = nullptr);
    ~MainForm() override;

    // The window's load. False when it could not finish: the unload timer then closes the window.
    bool Form_Load();

    // Members plug-ins and the shared routines reach by name.
    Q_INVOKABLE void DoLogStr(const QString& sLogText) override;
    Q_INVOKABLE bool blnReversePluginValid(const QString& strComKey);
    Q_INVOKABLE void LogStr(const QString& sLogText);
    Q_INVOKABLE QVariantList ArrayInt(const QVariantList& values);
    Q_INVOKABLE qint16 Dimension(const QVariant& Variable);
    Q_INVOKABLE bool SaveSettings();
    Q_INVOKABLE void DoOpenHelp(const QString& strTopic);
    QObject* objLocGuru() const;
    QString mstrConnection() const { return m_connection; }
    void setMstrConnection(const QString& text) { m_connection = text; }
    QWidget* hostWindow() const override;

    // Page flow.
    void GoNext();
    void GoBack();
    void ShowPage(int position);
    qint32 CurrentPage() const;
    int pagePosition() const { return mintPagePos; }
    int pageCount() const { return mintPageCount; }
    QList<int> pagePath() const { return mvntPagePath; }
    int mode() const { return mintMode; }
    // True once the window has unloaded (by its timer, after a failed load, or by the user's closing).
    bool isUnloaded() const { return m_unloaded; }
    // Closes the window without a question, its line control stopped (a stop from outside: a log-out).
    void unload();

    // Pages 0 to 4.
    void InitTapi();
    void FillTapiDevices();
    static QString RandomPassword(qint32 length);
    void lstTapiDevices_ItemCheck(int Item);
    void btnEditDevice_Click();
    void btnPass2Clipboard_Click();
    colDevices* devices() const { return ColDevices.get(); }

    // Pages 5 to 8.
    void FillConnectionPlugins();
    void FillReverseCountries();
    void FillReversePlugins();
    void lstConnectionPlugins_Click();
    void lstConnectionPlugins_ItemCheck(int Item);
    void btnEditConnPluginSettings_Click();
    void btnConnectionPluginInfo_Click();
    void cbReverseLookup_Click();
    void cmbReversePlugin_Click();
    void btnReversePluginSettings_Click();
    void openAddonsPage();
    colConnectionPlugins* connectionPlugins() const { return m_connectionPlugins.get(); }

    // Controls, named as the pages name them.
    std::array<QWidget*, kPageCount> pbWizardPage{};
    std::array<QLabel*, kPageCount> Label13{};
    QLabel* lblPageCaption = nullptr;
    QLabel* lblStep = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QTimer* tmrUnload = nullptr;
    Telwick* Telwick1 = nullptr;

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    std::array<QRadioButton*, 4> optMode{};
    QLabel* Label3 = nullptr;
    QListWidget* lstTapiDevices = nullptr;
    QPushButton* btnEditDevice = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* txtServername = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtServerPassword = nullptr;
    QPushButton* btnPass2Clipboard = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* txtClientServer = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* txtClientPassword = nullptr;

    QLabel* Label9 = nullptr;
    QListWidget* lstConnectionPlugins = nullptr;
    QPushButton* btnEditConnPluginSettings = nullptr;
    QPushButton* btnConnectionPluginInfo = nullptr;
    // Says so when no connection plug-in could be listed.
    QLabel* lblNoConnectionPlugins = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label7 = nullptr;
    std::array<QRadioButton*, 3> optContacts{};
    QLabel* Label8 = nullptr;
    QCheckBox* cbReverseLookup = nullptr;
    QComboBox* cmbReverseCountry = nullptr;
    QComboBox* cmbReversePlugin = nullptr;
    QPushButton* btnReversePluginSettings = nullptr;
    QLabel* Label14 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QPlainTextEdit* Text3 = nullptr;
    QLabel* Label18 = nullptr;

signals:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void buildPagesMode();    // pages 0 to 4
    void buildPagesPlugins(); // pages 5 to 8
    void presetMode();
    // The end of the window, however it came: the line control stops and `unloaded` is emitted, once.
    void finishUnload();
    // Asks what closing from the title bar asks; true when the window may close.
    bool userMayClose();
    bool anyPluginTicked() const;
    // Whether a line of the device list is to be monitored, as the finish stores it.
    bool lineTicked() const;
    void enterPage(int page);
    void enterServerPage();
    void enterClientPage();
    void enterPluginsPage();
    void enterContactsPage();
    void enterLookupPage();
    void leaveContactsPage();
    bool checkedItem(const QListWidgetItem* item) const;
    void setTick(QListWidgetItem* item, bool on);
    void onDeviceItemChanged(QListWidgetItem* item);
    void onPluginItemChanged(QListWidgetItem* item);
    // The entry of the reverse lookup's country list that is the user's country where no country was saved:
    // the one whose plug-ins serve the country code in force (the one stored, else the desktop locale's);
    // -1 when the list has none, so that nothing is chosen for the user.
    int homeCountryEntry() const;
    // The reverse-lookup holder the two combos choose; null when none is chosen.
    CReversePlugin* chosenReversePlugin() const;
    QString T(const QString& text, const QStringList& params = {}) const;

    WizardLinks m_links;
    int mintMode = 0;
    QList<int> mvntPagePath;
    int mintPagePos = 0;
    int mintPageCount = 7;
    std::array<QString, 11> mstrPageCaption;
    QString m_connection;
    std::shared_ptr<db::Connection> m_adoConnection;
    std::unique_ptr<colDevices> ColDevices;
    QPointer<frmDevice> m_deviceDialog;
    // The plug-ins hold the event object: they go first.
    std::unique_ptr<ConnectionEvents> mobjConnectionEventObject;
    std::unique_ptr<colConnectionPlugins> m_connectionPlugins;
    std::unique_ptr<ColReversePlugins> m_reversePlugins;
    bool m_serverPageShown = false;
    bool m_filling = false;
    bool m_unloading = false;
    bool m_unloaded = false;
    // The finish has stored the settings; the window only waits to unload.
    bool m_saved = false;
    bool m_tapiStarted = false;
};

} // namespace setupwizard
