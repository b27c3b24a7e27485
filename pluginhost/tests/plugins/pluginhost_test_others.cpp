// Notification and reverse-lookup plug-ins for the plug-in host's tests.
#include "platform/com/ClassFactory.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "plugin-interfaces/Plugin.h"

#include <QAtomicInt>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QVariantMap>

class TestNotification : public QObject, public NotificationPlugin
{
    Q_OBJECT
    Q_INTERFACES(NotificationPlugin)
public:
    explicit TestNotification(bool accept) : m_accept(accept) {}

    bool Init(QObject* HostForm) override { return m_accept && HostForm; }
    bool HasSettings() const override { return false; }
    void ShowAbout() override {}
    bool OnIncomingCall(qint32, QString& ActionLinks) override
    {
        ActionLinks = "Call back|Mail";
        return true;
    }
    bool OnCallAnswered(qint32) override { return true; }
    void ShowSettings() override {}
    bool DisablesFeature(const QString& FeatureName) override { return FeatureName == "EditContacts"; }
    void ExecuteAction(QString& ActionText) override { ActionText += " (done)"; }

private:
    bool m_accept;
};

// Answers from the script a test sets as the dynamic property "script" (a map: "found", "name", "address",
// "picture", "number" to rewrite the number, "error" to raise) and appends every number it is asked to the
// property "asked". Without a script it finds nothing. No network.
class TestLookup : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)
public:
    explicit TestLookup(qint16 code) : m_code(code) {}

    bool hasOptions() const override { return false; }
    void ShowAbout(QObject*) override {}
    void ShowHelp(QObject*) override {}
    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override
    {
        setProperty("asked", property("asked").toStringList() << sNumber);
        const QVariantMap script = property("script").toMap();
        if (script.contains("error"))
            throw ComError(5, script.value("error").toString(), "CalindoTest.Lookup");
        if (script.contains("number"))
            sNumber = script.value("number").toString();
        if (!script.value("found").toBool())
            return false;
        sName = script.value("name").toString();
        sExtra = script.value("address").toString();
        sImage = script.value("picture").toString();
        return true;
    }
    void ShowOptions(QObject*) override {}
    qint16 CountryCode() const override { return m_code; }

private:
    qint16 m_code;
};

// Offers only the blocking call, as an older plug-in does, and holds every question until the test releases it
// (release(), from any thread) or the script's "holdMs" (a minute without) has passed; then answers from its
// script as TestLookup does. askedCount() counts the questions it was asked.
class HeldLookup : public TestLookup
{
    Q_OBJECT
public:
    HeldLookup() : TestLookup(49) {}

    bool ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra) override
    {
        m_asked.fetchAndAddOrdered(1);
        const QVariantMap script = m_script;
        m_gate.tryAcquire(1, script.value("holdMs", 60000).toInt());
        if (!script.value("found").toBool())
            return false;
        sName = script.value("name").toString();
        sExtra = script.value("address").toString();
        sImage = script.value("picture").toString();
        (void)sNumber;
        return true;
    }
    // The script is set before the first question; the thread that asks only reads it.
    Q_INVOKABLE void setScript(const QVariantMap& script) { m_script = script; }
    Q_INVOKABLE void release(int questions) { m_gate.release(questions); }
    Q_INVOKABLE int askedCount() const { return m_asked.loadAcquire(); }

private:
    QSemaphore m_gate;
    QAtomicInt m_asked;
    QVariantMap m_script;
};

class TestOtherModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "pluginhost_test_others.json")
    Q_INTERFACES(ClassFactory)
public:
    QObject* createInstance(const QString& progId) override
    {
        const QString id = progId.toLower();
        if (id == "calindotest.notification")
            return new TestNotification(true);
        if (id == "calindotest.decliningnotification")
            return new TestNotification(false);
        if (id == "calindotest.lookupde")
            return new TestLookup(49);
        if (id == "calindotest.lookupus")
            return new TestLookup(1);
        if (id == "calindotest.lookupany")
            return new TestLookup(0);
        if (id == "calindotest.lookupthree")
            return new TestLookup(3);
        if (id == "calindotest.lookupheld")
            return new HeldLookup;
        return nullptr;
    }
};

#include "pluginhost_test_others.moc"
