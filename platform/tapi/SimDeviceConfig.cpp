/*
 * Loads, checks and saves the simulated line and phone devices as a JSON object holding "lines"
 * and "phones" arrays. Three tables map JSON keys to DWORD members: one template reads them all,
 * and toJson writes them back under the same keys as eight-digit hex texts that the reader accepts
 * again. fromJson builds its whole result in a local object and assigns *config only when every
 * line, every phone and every line's phone reference has passed. A failure therefore leaves the
 * caller's config as it was. load treats a missing file as no devices, and save replaces the file
 * in one step through QSaveFile.
 */
#include "platform/tapi/SimDeviceConfig.h"

#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <utility>

using tapi::DWORD;

namespace {

// The keys are the file's names and may differ from the members' names (for example,
// "apiVersionLow" fills apiLow). A key missing from the file leaves the member at its default from
// the struct.
const std::pair<const char*, DWORD SimLineConfig::*> kLineNumbers[] = {
    {"permanentLineId", &SimLineConfig::permanentLineId},
    {"mediaModes", &SimLineConfig::mediaModes},
    {"bearerModes", &SimLineConfig::bearerModes},
    {"addressModes", &SimLineConfig::addressModes},
    {"lineFeatures", &SimLineConfig::lineFeatures},
    {"addrCapFlags", &SimLineConfig::addrCapFlags},
    {"callFeatures", &SimLineConfig::callFeatures},
    {"callFeatures2", &SimLineConfig::callFeatures2},
    {"addressFeatures", &SimLineConfig::addressFeatures},
    {"callStates", &SimLineConfig::callStates},
    {"callInfoStates", &SimLineConfig::callInfoStates},
    {"dialToneModes", &SimLineConfig::dialToneModes},
    {"busyModes", &SimLineConfig::busyModes},
    {"disconnectModes", &SimLineConfig::disconnectModes},
    {"parkModes", &SimLineConfig::parkModes},
    {"forwardModes", &SimLineConfig::forwardModes},
    {"callCompletionModes", &SimLineConfig::callCompletionModes},
    {"transferModes", &SimLineConfig::transferModes},
    {"maxCallDataSize", &SimLineConfig::maxCallDataSize},
    {"apiVersionLow", &SimLineConfig::apiLow},
    {"apiVersionHigh", &SimLineConfig::apiHigh},
    {"extVersionLow", &SimLineConfig::extLow},
    {"extVersionHigh", &SimLineConfig::extHigh},
};

// These keys are looked up inside the line's nested "agent" object, not in the line itself.
const std::pair<const char*, DWORD SimLineConfig::*> kAgentNumbers[] = {
    {"features", &SimLineConfig::agentFeatures},     {"states", &SimLineConfig::agentStates},
    {"nextStates", &SimLineConfig::agentNextStates}, {"statusMessages", &SimLineConfig::agentStatusMessages},
    {"state", &SimLineConfig::agentState},           {"nextState", &SimLineConfig::agentNextState},
    {"activityId", &SimLineConfig::agentActivityId},
};

const std::pair<const char*, DWORD SimPhoneConfig::*> kPhoneNumbers[] = {
    {"permanentPhoneId", &SimPhoneConfig::permanentPhoneId},
    {"displayRows", &SimPhoneConfig::displayRows},
    {"displayColumns", &SimPhoneConfig::displayColumns},
    {"numLamps", &SimPhoneConfig::numLamps},
    {"hookSwitchDevs", &SimPhoneConfig::hookSwitchDevs},
    {"phoneFeatures", &SimPhoneConfig::phoneFeatures},
    {"phoneStates", &SimPhoneConfig::phoneStates},
    {"numRingModes", &SimPhoneConfig::numRingModes},
    {"apiVersionLow", &SimPhoneConfig::apiLow},
    {"apiVersionHigh", &SimPhoneConfig::apiHigh},
    {"extVersionLow", &SimPhoneConfig::extLow},
    {"extVersionHigh", &SimPhoneConfig::extHigh},
};

// A JSON number, or a text in decimal or with a "0x" prefix.
bool readNumber(const QJsonValue& v, DWORD* out)
{
    // A JSON number must lie in 0..4294967295, and the cast drops any fraction (3.7 gives 3). On
    // any failure *out is left unchanged.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d < 0 || d > 4294967295.0)
            return false;
        *out = static_cast<DWORD>(d);
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        // A "0x" or "0X" prefix selects base 16, so "0x1F" gives 31; other texts are read as
        // decimal, and "4294967296" fails the range check. Booleans, null, arrays and objects
        // fail.
        const QString s = v.toString().trimmed();
        const qulonglong n =
            s.startsWith("0x", Qt::CaseInsensitive) ? s.mid(2).toULongLong(&ok, 16) : s.toULongLong(&ok, 10);
        if (!ok || n > 0xFFFFFFFFull)
            return false;
        *out = static_cast<DWORD>(n);
        return true;
    }
    return false;
}

QString hex(DWORD v)
{
    // toUpper turns both the digits and the prefix upper case, and the replace puts the prefix
    // back in lower case: 31 gives "0x0000001F".
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

template <typename T, size_t N>
bool readNumbers(const QJsonObject& o, T* target, const std::pair<const char*, DWORD T::*> (&table)[N],
                 const QString& where, QString* error)
{
    // Keys are handled in table order, and the first bad one stops the loop and is named in the
    // error. Members read before it have already been written into target, but fromJson discards
    // that object on failure.
    for (const auto& [key, member] : table) {
        if (!o.contains(key))
            continue;
        if (!readNumber(o.value(key), &(target->*member))) {
            if (error)
                *error = QStringLiteral("%1: \"%2\" is not a 32-bit number").arg(where, key);
            return false;
        }
    }
    return true;
}

bool readInt(const QJsonObject& o, const char* key, int* out, const QString& where, QString* error)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    // Unlike the DWORD fields, device numbers must be JSON numbers; texts are rejected, and -1
    // means no device.
    if (!v.isDouble() || v.toDouble() < -1 || v.toDouble() > 0x7FFFFFFF) {
        if (error)
            *error = QStringLiteral("%1: \"%2\" must be a device number or -1").arg(where, key);
        return false;
    }
    *out = v.toInt();
    return true;
}

bool readExtensionId(const QJsonObject& o, std::array<DWORD, 4>* id, const QString& where, QString* error)
{
    if (!o.contains("extensionId"))
        return true;
    // A value that is not an array reads as empty, so it fails the exact count of four, just as an
    // array of three or five does.
    const QJsonArray a = o.value("extensionId").toArray();
    if (a.size() != 4) {
        if (error)
            *error = QStringLiteral("%1: \"extensionId\" must hold four numbers").arg(where);
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // Each element may be a number or a text, as with the other numbers; a bad element gives
        // the same message as a wrong count.
        if (!readNumber(a.at(i), &(*id)[i])) {
            if (error)
                *error = QStringLiteral("%1: \"extensionId\" must hold four numbers").arg(where);
            return false;
        }
    }
    return true;
}

QStringList toStrings(const QJsonArray& a)
{
    QStringList list;
    // Entries that are not strings become empty texts instead of being skipped, so the count is
    // kept.
    for (const auto& v : a)
        list.append(v.toString());
    return list;
}

} // namespace

QString SimDeviceConfig::defaultPath()
{
    return paths::home() + "/tapi-lines.json";
}

SimDeviceConfig SimDeviceConfig::defaults()
{
    SimDeviceConfig config;
    // Gives two lines with ids 1 and 2, addresses "5551" and "5552", and wave devices 0 and 1.
    // There are no phones, so phone stays -1.
    for (int i = 1; i <= 2; ++i) {
        SimLineConfig line;
        line.name = QStringLiteral("ISDN Line %1").arg(i);
        line.provider = QStringLiteral("Calindo simulated ISDN provider");
        line.switchInfo = QStringLiteral("ISDN basic rate interface");
        line.permanentLineId = static_cast<DWORD>(i);
        line.addresses = {QStringLiteral("555%1").arg(i)};
        line.waveIn = i - 1;
        line.waveOut = i - 1;
        config.lines.append(line);
    }
    return config;
}

bool SimDeviceConfig::fromJson(const QJsonObject& root, SimDeviceConfig* config, QString* error)
{
    SimDeviceConfig result;
    // A missing "lines" key gives no lines, and an entry that is not an object reads as an empty
    // object: a line with every default.
    const QJsonArray lines = root.value("lines").toArray();
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = lines.at(i).toObject();
        const QString where = QStringLiteral("line %1").arg(i);
        SimLineConfig line;
        line.name = o.value("name").toString(QStringLiteral("Line %1").arg(i));
        // An absent or non-string value keeps the default provider from the struct.
        line.provider = o.value("provider").toString(line.provider);
        line.switchInfo = o.value("switchInfo").toString(line.switchInfo);
        // An absent key keeps the default single empty address; a present but empty array is an
        // error.
        if (o.contains("addresses")) {
            line.addresses = toStrings(o.value("addresses").toArray());
            if (line.addresses.isEmpty()) {
                if (error)
                    *error = QStringLiteral("%1: a line needs at least one address").arg(where);
                return false;
            }
        }
        // The checks run in this order and stop at the first failure, whose message is the one
        // reported.
        if (!readNumbers(o, &line, kLineNumbers, where, error) ||
            !readExtensionId(o, &line.extensionId, where, error) || !readInt(o, "phone", &line.phone, where, error) ||
            !readInt(o, "waveIn", &line.waveIn, where, error) || !readInt(o, "waveOut", &line.waveOut, where, error))
            return false;
        line.comm = o.value("comm").toString();
        // The key's mere presence turns the agent on. Even an empty object, or a value that is not
        // an object, gives an agent with all default numbers.
        if (o.contains("agent")) {
            const QJsonObject agent = o.value("agent").toObject();
            line.hasAgent = true;
            if (!readNumbers(agent, &line, kAgentNumbers, where + " agent", error))
                return false;
            line.agentActivity = agent.value("activity").toString();
            line.agentGroups = toStrings(agent.value("groups").toArray());
        }
        result.lines.append(line);
    }
    const QJsonArray phones = root.value("phones").toArray();
    for (int i = 0; i < phones.size(); ++i) {
        const QJsonObject o = phones.at(i).toObject();
        const QString where = QStringLiteral("phone %1").arg(i);
        SimPhoneConfig phone;
        phone.name = o.value("name").toString(QStringLiteral("Phone %1").arg(i));
        phone.provider = o.value("provider").toString(phone.provider);
        phone.phoneInfo = o.value("phoneInfo").toString();
        phone.unicodeDisplay = o.value("unicodeDisplay").toBool(false);
        if (!readNumbers(o, &phone, kPhoneNumbers, where, error) ||
            !readExtensionId(o, &phone.extensionId, where, error))
            return false;
        result.phones.append(phone);
    }
    // This check runs only after every phone is read, because a line may name any phone. A phone
    // value of -1 always passes; naming phone 2 when only phones 0 and 1 exist fails.
    for (int i = 0; i < result.lines.size(); ++i) {
        if (result.lines[i].phone >= result.phones.size()) {
            if (error)
                *error = QStringLiteral("line %1: there is no phone %2").arg(i).arg(result.lines[i].phone);
            return false;
        }
    }
    *config = result;
    return true;
}

QJsonObject SimDeviceConfig::toJson() const
{
    QJsonArray lineArray;
    for (const SimLineConfig& line : lines) {
        // Every numeric field is written, even when it still has its default, so a saved file
        // describes the devices fully.
        QJsonObject o{{"name", line.name}, {"provider", line.provider}, {"switchInfo", line.switchInfo}};
        for (const auto& [key, member] : kLineNumbers)
            o.insert(key, hex(line.*member));
        o.insert("addresses", QJsonArray::fromStringList(line.addresses));
        QJsonArray ext;
        for (DWORD w : line.extensionId)
            ext.append(hex(w));
        o.insert("extensionId", ext);
        // Device numbers are written as JSON numbers, because readInt rejects texts.
        o.insert("phone", line.phone);
        o.insert("waveIn", line.waveIn);
        o.insert("waveOut", line.waveOut);
        // "comm" is left out when it is empty, and "agent" is written only when hasAgent is set,
        // so reading the file back restores both as they were.
        if (!line.comm.isEmpty())
            o.insert("comm", line.comm);
        if (line.hasAgent) {
            QJsonObject agent{{"activity", line.agentActivity},
                              {"groups", QJsonArray::fromStringList(line.agentGroups)}};
            for (const auto& [key, member] : kAgentNumbers)
                agent.insert(key, hex(line.*member));
            o.insert("agent", agent);
        }
        lineArray.append(o);
    }
    QJsonArray phoneArray;
    for (const SimPhoneConfig& phone : phones) {
        QJsonObject o{{"name", phone.name},
                      {"provider", phone.provider},
                      {"phoneInfo", phone.phoneInfo},
                      {"unicodeDisplay", phone.unicodeDisplay}};
        for (const auto& [key, member] : kPhoneNumbers)
            o.insert(key, hex(phone.*member));
        QJsonArray ext;
        for (DWORD w : phone.extensionId)
            ext.append(hex(w));
        o.insert("extensionId", ext);
        phoneArray.append(o);
    }
    return QJsonObject{{"lines", lineArray}, {"phones", phoneArray}};
}

bool SimDeviceConfig::load(const QString& path, SimDeviceConfig* config, QString* error)
{
    QFile file(path);
    // A missing file gives an empty config, not the two lines from defaults().
    if (!file.exists()) {
        *config = SimDeviceConfig();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both unparsable text and a top-level value that is not an object are refused here.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a device list: %2").arg(path, parseError.errorString());
        return false;
    }
    QString why;
    // fromJson assigns *config only on success, so after a failure the caller's config is
    // unchanged.
    if (!fromJson(doc.object(), config, &why)) {
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(path, why);
        return false;
    }
    return true;
}

bool SimDeviceConfig::save(const QString& path, QString* error) const
{
    // The directory is created first so that QSaveFile can create its temporary file next to the
    // target.
    paths::ensureDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // The permissions apply to the temporary file before any content is written into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    // commit replaces the target only if every write succeeded; otherwise the previous file stays
    // in place.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    paths::makePrivate(path);
    return true;
}
