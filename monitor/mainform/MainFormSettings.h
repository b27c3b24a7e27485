#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The main window's options in the settings store: how each stored value becomes the state of its
// control at load, and the order and form in which SaveSettings writes them back. Widget-free; the
// window hands it the values its controls show.
class MainFormSettings
{
public:
    // Writes one value (section, name, text, scrambled).
    using Writer = std::function<void(const QString&, const QString&, const QString&, bool)>;
    // Receives one line for the log.
    using Logger = std::function<void(const QString&)>;

    explicit MainFormSettings(Logger log = {}, Writer writer = {});

    // A check box's state (0, 1 or 2) from the value, else the default.
    int checkBoxValue(const QString& section, const QString& name, int defaultValue) const;
    // A list position from 0 to count - 1, else the default.
    int listIndexValue(const QString& section, const QString& name, int defaultValue, int count) const;
    // A whole number from minimum to maximum, else the default.
    int rangeValue(const QString& section, const QString& name, int defaultValue, int minimum, int maximum) const;
    // The stored text, else the default.
    QString textValue(const QString& section, const QString& name, const QString& defaultValue) const;
    // Options\DataSource as the position to select in a list of count entries: a number beyond the list
    // selects 0, a negative one nothing (-1).
    int dataSourceIndex(int count) const;
    // Options\SleepOnStartup in milliseconds: the number at the start of its text, in seconds.
    int sleepOnStartupMs() const;

    // The number at the start of a text, as the old Val(): leading blanks skipped, an optional sign,
    // digits with at most one decimal point; 0 when there is none.
    static double leadingNumber(const QString& text);
    // A number as decimal text, without exponent or trailing zeros.
    static QString numberText(double value);
    // A whole number in a stored value (a text or a number), rounded half to even; none when it is no
    // number or does not fit 32 bits.
    static std::optional<int> wholeNumber(const QVariant& value);

    // Options\OutgoingDevice for the selected entry of cmbOutgoingDevice: the device name for a TAPI
    // device (item data below 1000), else the ProgID of connection plug-in (item data - 1000).
    static QString outgoingDeviceValue(int itemData, const QString& text, const std::function<QString(int)>& comKey);
    // Options\ReversePlugin: the ProgID of holder countryItemData + pluginIndex + 1; "" with no plug-in
    // selected (pluginIndex -1).
    static QString reversePluginValue(int countryItemData, int pluginIndex, const std::function<QString(int)>& comKey);

    // What the controls show when the settings are saved.
    struct Snapshot
    {
        int connectOnStart = 0;
        int hideOnStart = 0;
        int trayIconAction = 0;
        QString countryCode;
        int dataSource = -1;
        int log = 0;
        QString acceptedNumber;
        int addToCallHist = 0;
        std::optional<QString> outgoingDevice; // none: the list has no selected entry; not written
        int reverseLookup = 0;
        QString reversePlugin;
        std::optional<QString> reverseCountry; // none: no country listed; not written
        bool active = false;
        QString port;
        QString password;
        int serverEnabled = 0;
        int showPopup = 0;
        int autoHide = 0;
        QString autoHideSeconds;
        int transparency = 0;
        int hideNotificationOnEndOfCall = 0;
        QList<QPair<QString, bool>> notificationPlugins; // ProgID, ticked; in list order
        QList<QPair<QString, bool>> connectionPlugins;
    };
    // Writes the snapshot in SaveSettings' order: the window position first, then the options, the
    // notification plug-ins, the devices and the connection plug-ins. The settings store takes it all in
    // one transaction; other programs see the changes when it ends.
    void save(const Snapshot& values, const std::function<void()>& saveWindowPos,
              const std::function<void()>& saveDevices) const;

private:
    std::optional<int> storedNumber(const QString& section, const QString& name, const QVariant& defaultValue,
                                    QString& storedText) const;
    void reportFallback(const QString& section, const QString& name, const QString& storedText,
                        const QString& used) const;
    void write(const QString& section, const QString& name, const QString& value, bool scramble = false) const;

    Logger m_log;
    Writer m_writer;
};
