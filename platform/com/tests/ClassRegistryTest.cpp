/*
 * Tests a ClassRegistry of its own, not the shared instance, against one compiled-in class and the
 * test plug-in module. It covers lookup by ProgID in any letter case or by CLSID, refusal of
 * unknown names and file paths, the ownership and permission check on modules, and the precedence
 * of compiled-in classes.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class StaticThing : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString Kind() const { return "static"; }
};

constexpr char kStaticClsid[] = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
const QString kModuleFile = QStringLiteral(CALINDO_COM_TEST_PLUGIN_DIR "/libcom_test_module.so");

class ClassRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This runs on each test's fresh registry, so nothing registered carries over between
        // tests.
        registry.registerClass("CalindoTest.StaticThing", kStaticClsid, [] { return new StaticThing; });
        // An empty folder unless a test points the registry at the modules.
        registry.setPluginFolder(emptyFolder.path());
    }

    QTemporaryDir emptyFolder;
    ClassRegistry registry;
};

TEST_F(ClassRegistryTest, CreatesACompiledInClassByProgIdInAnyLetterCaseOrByClassId)
{
    // Leading and trailing blanks are trimmed, and the lower-case CLSID parses to the same
    // identifier as kStaticClsid.
    for (const char* name : {"CalindoTest.StaticThing", "calindotest.staticthing", "CALINDOTEST.STATICTHING",
                             " CalindoTest.StaticThing ", "{0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9}"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(registry.isRegistered(name));
        const auto object = registry.create(name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(latebind::get(object.get(), "Kind").toString(), "static");
    }
}

TEST_F(ClassRegistryTest, UnknownNamesFailWithInvalidClassString)
{
    // The empty name and "{not a guid}" fail before any search. The module path does not start
    // with '{', so it is looked up as a ProgID and matches none.
    for (const QString& name :
         {QString("CalindoTest.Missing"), QString(), QString("CalindoTest"),
          QString("{11111111-2222-3333-4444-555555555555}"), QString("{not a guid}"), kModuleFile}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(registry.isRegistered(name));
        try {
            registry.create(name);
            ADD_FAILURE() << "created an object for an unknown name";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), ComError::kInvalidClassString);
            EXPECT_EQ(e.description(), "Invalid class string");
        }
    }
}

TEST_F(ClassRegistryTest, ModulesComeOnlyFromThePluginFolder)
{
    // A file path never loads a module, even one that lies in the plug-in folder.
    EXPECT_FALSE(registry.isRegistered("ComTestModule.Greeter"));
    // A new folder resets the scan, so the next call reads the module's metadata.
    registry.setPluginFolder(CALINDO_COM_TEST_PLUGIN_DIR);
    EXPECT_FALSE(registry.isRegistered(kModuleFile));
    EXPECT_TRUE(registry.progIds().contains("ComTestModule.Greeter"));

    const auto greeter = registry.create("comtestmodule.GREETER");
    ASSERT_NE(greeter, nullptr);
    // "greet" reaches the module's Greet because late binding ignores letter case.
    EXPECT_EQ(latebind::call(greeter.get(), "greet", {QString("Ann")}).toString(), "Hello Ann");
    // The class identifier is found among the classes the module lists, so the module is used by
    // CLSID as well.
    EXPECT_NE(registry.create("{6B1E2F0A-3C44-4E1B-9A55-0D7C2E81F301}"), nullptr);
}

TEST_F(ClassRegistryTest, ListedClassThatTheModuleCannotMakeIsError429)
{
    registry.setPluginFolder(CALINDO_COM_TEST_PLUGIN_DIR);
    try {
        // The module lists this ProgID, but its createInstance returns nullptr for it, which
        // create reports as 429.
        registry.create("ComTestModule.Broken");
        ADD_FAILURE() << "expected an error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 429);
    }
}

TEST_F(ClassRegistryTest, ModuleThatOthersCanChangeIsNotTrusted)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath("libcom_test_module.so");
    ASSERT_TRUE(QFile::copy(kModuleFile, copy));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

    // Write access for the group is enough to reject the module. setPluginFolder is called after
    // each change because a folder is scanned only once.
    ASSERT_TRUE(QFile::setPermissions(copy, ownerOnly | QFileDevice::WriteGroup | QFileDevice::ReadGroup));
    registry.setPluginFolder(folder.path());
    EXPECT_FALSE(registry.isRegistered("ComTestModule.Greeter"));

    // Write access for others is rejected as well.
    ASSERT_TRUE(QFile::setPermissions(copy, ownerOnly | QFileDevice::ReadOther | QFileDevice::WriteOther));
    registry.setPluginFolder(folder.path());
    EXPECT_FALSE(registry.isRegistered("ComTestModule.Greeter"));

    // Read access for others is allowed, since only the write bits count, and the copy belongs to
    // the user running the test.
    ASSERT_TRUE(QFile::setPermissions(copy, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    registry.setPluginFolder(folder.path());
    EXPECT_TRUE(registry.isRegistered("ComTestModule.Greeter"));
}

TEST_F(ClassRegistryTest, CompiledInClassKeepsItsNameAgainstAModule)
{
    // The CLSID is empty, so the name alone decides, and the compiled-in list is searched before
    // the module's.
    registry.registerClass("ComTestModule.Greeter", QString(), [] { return new StaticThing; });
    registry.setPluginFolder(CALINDO_COM_TEST_PLUGIN_DIR);
    const auto object = registry.create("ComTestModule.Greeter");
    EXPECT_EQ(latebind::get(object.get(), "Kind").toString(), "static");
}

} // namespace

#include "ClassRegistryTest.moc"
