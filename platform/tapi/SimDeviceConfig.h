#pragma once

#include "platform/tapi/TapiTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>

// The simulated line and phone devices, as $CALINDO_HOME/tapi-lines.json describes them. Numbers in the file
// may be JSON numbers or texts ("0x1F" or decimal); every field has a default, so a line needs only a name.
struct SimLineConfig
{
    QString name;
    QString provider = QStringLiteral("Calindo simulated line");
    QString switchInfo;
    tapi::DWORD permanentLineId = 0;
    tapi::DWORD mediaModes = tapi::LINEMEDIAMODE_INTERACTIVEVOICE | tapi::LINEMEDIAMODE_AUTOMATEDVOICE;
    tapi::DWORD bearerModes = tapi::LINEBEARERMODE_VOICE | tapi::LINEBEARERMODE_SPEECH;
    tapi::DWORD addressModes = tapi::LINEADDRESSMODE_ADDRESSID;
    QList<QString> addresses{QString()}; // one entry per address; the text is the address's own number
    tapi::DWORD lineFeatures = tapi::LINEFEATURE_MAKECALL;
    tapi::DWORD addrCapFlags = tapi::LINEADDRCAPFLAGS_ACCEPTTOALERT | tapi::LINEADDRCAPFLAGS_DIALED;
    tapi::DWORD callFeatures = 0xFFFFFFFF; // the call features the address can ever offer
    tapi::DWORD callFeatures2 = 0;
    tapi::DWORD addressFeatures = tapi::LINEADDRFEATURE_MAKECALL | tapi::LINEADDRFEATURE_PICKUP |
                                  tapi::LINEADDRFEATURE_SETUPCONF | tapi::LINEADDRFEATURE_UNPARK;
    tapi::DWORD callStates = 0xFFFF;
    tapi::DWORD callInfoStates = 0x4117FFFF;
    tapi::DWORD dialToneModes = tapi::LINEDIALTONEMODE_NORMAL;
    tapi::DWORD busyModes = tapi::LINEBUSYMODE_STATION;
    tapi::DWORD disconnectModes = 0x7FF;
    tapi::DWORD parkModes = tapi::LINEPARKMODE_DIRECTED;
    tapi::DWORD forwardModes = 0;
    tapi::DWORD callCompletionModes = tapi::LINECALLCOMPLMODE_CALLBACK;
    tapi::DWORD transferModes = tapi::LINETRANSFERMODE_TRANSFER | tapi::LINETRANSFERMODE_CONFERENCE;
    tapi::DWORD maxCallDataSize = 4096;
    tapi::DWORD apiLow = tapi::TAPI_VERSION1_0;
    tapi::DWORD apiHigh = tapi::TAPI_VERSION3_1;
    tapi::DWORD extLow = 0x00010000;
    tapi::DWORD extHigh = 0x00010000;
    std::array<tapi::DWORD, 4> extensionId{0x43414C49, 0x4E444F53, 0x494D4C49, 0x4E453031};
    int phone = -1;  // associated phone device, -1 for none
    int waveIn = -1; // wave devices of "wave/in" and "wave/out", -1 for none
    int waveOut = -1;
    QString comm; // device name of "comm/datamodem"; empty for none
    // Call-centre agent of the line's addresses; without "agent" in the file the agent functions are unavailable.
    bool hasAgent = false;
    tapi::DWORD agentFeatures = 0;
    tapi::DWORD agentStates = 0;
    tapi::DWORD agentNextStates = 0;
    tapi::DWORD agentStatusMessages = 0;
    tapi::DWORD agentState = tapi::LINEAGENTSTATE_LOGGEDOFF;
    tapi::DWORD agentNextState = 0;
    tapi::DWORD agentActivityId = 0;
    QString agentActivity;
    QList<QString> agentGroups;
};

struct SimPhoneConfig
{
    QString name;
    QString provider = QStringLiteral("Calindo simulated phone");
    QString phoneInfo;
    tapi::DWORD permanentPhoneId = 0;
    tapi::DWORD displayRows = 2;
    tapi::DWORD displayColumns = 40;
    bool unicodeDisplay = false; // display read back as UTF-16LE (STRINGFORMAT_UNICODE)
    tapi::DWORD numLamps = 4;    // button/lamp ids 0 to numLamps - 1
    tapi::DWORD hookSwitchDevs = tapi::PHONEHOOKSWITCHDEV_HANDSET | tapi::PHONEHOOKSWITCHDEV_SPEAKER;
    tapi::DWORD phoneFeatures = 0x3FFFFFF;
    tapi::DWORD phoneStates = 0x3FFFFF;
    tapi::DWORD numRingModes = 3;
    tapi::DWORD apiLow = tapi::TAPI_VERSION1_0;
    tapi::DWORD apiHigh = tapi::TAPI_VERSION3_1;
    tapi::DWORD extLow = 0;
    tapi::DWORD extHigh = 0;
    std::array<tapi::DWORD, 4> extensionId{};
};

class SimDeviceConfig
{
public:
    QList<SimLineConfig> lines;
    QList<SimPhoneConfig> phones;

    // $CALINDO_HOME/tapi-lines.json
    static QString defaultPath();
    // The two voice lines the installer writes.
    static SimDeviceConfig defaults();

    // A missing file gives no devices; a file that cannot be parsed fails with the reason in *error.
    static bool load(const QString& path, SimDeviceConfig* config, QString* error = nullptr);
    static bool fromJson(const QJsonObject& root, SimDeviceConfig* config, QString* error = nullptr);
    QJsonObject toJson() const;
    // Writes the file with mode 0600.
    bool save(const QString& path, QString* error = nullptr) const;
};
