/*
 * Exercises latebind against a QWidget subclass shaped like a host window. It covers
 * case-insensitive calls, argument conversion and write-back, declared, dynamic and inherited
 * properties, nested child controls, and the automation number of each failure.
 */
#include "platform/com/LateBind.h"

#include "platform/com/ComError.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for a host window that plug-ins call by name.
class FakeHostForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int Active READ active)
public:
    FakeHostForm()
    {
        // The controls sit on an inner page, as grandchildren of the form, so reaching them
        // depends on the recursive child search.
        auto* page = new QWidget(this);
        auto* layout = new QVBoxLayout(page);
        auto* edit = new QLineEdit(page);
        edit->setObjectName("txtAcceptedNumber");
        edit->setText("0301234");
        layout->addWidget(edit);
        auto* box = new QCheckBox(page);
        box->setObjectName("cbReverseLookup");
        layout->addWidget(box);
        // No Q_PROPERTY declares Tag, so this becomes a dynamic property.
        setProperty("Tag", "1");
    }

    Q_INVOKABLE void DoLogStr(const QString& text) { logged << text; }
    Q_INVOKABLE int Add(int a, int b) const { return a + b; }
    // Two non-const reference parameters and one const one, to check which values are written
    // back.
    Q_INVOKABLE bool Rewrite(QString& number, QString& name, const QString& extra)
    {
        number = "+49 " + number;
        name = "Found " + extra;
        return true;
    }
    // A QVariant parameter receives its argument without conversion.
    Q_INVOKABLE QVariant Echo(const QVariant& v) const { return v; }

    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    // Active has no WRITE accessor, so setting it must fail with 450.
    int active() const { return 1; }

    QStringList logged;

private:
    QString m_caption = "Calindo";
};

TEST(LateBind, CallsMethodsWhateverTheLetterCase)
{
    FakeHostForm form;
    for (const char* name : {"DoLogStr", "dologstr", "DOLOGSTR", "dOlOgStR"})
        latebind::call(&form, name, {QString(name)});
    EXPECT_EQ(form.logged, QStringList({"DoLogStr", "dologstr", "DOLOGSTR", "dOlOgStR"}));
    // The string "40" is converted for the int parameter, giving 2 + 40.
    EXPECT_EQ(latebind::call(&form, "add", {2, QString("40")}).toInt(), 42);
    EXPECT_EQ(latebind::call(&form, "ECHO", {QString("x")}).toString(), "x");
}

TEST(LateBind, WritesByReferenceArgumentsBack)
{
    FakeHostForm form;
    QVariantList args{QString("301234"), QString(), QString("Ann")};
    EXPECT_TRUE(latebind::call(&form, "rewrite", args).toBool());
    EXPECT_EQ(args[0].toString(), "+49 301234");
    EXPECT_EQ(args[1].toString(), "Found Ann");
    EXPECT_EQ(args[2].toString(), "Ann"); // by const reference: the caller's value stays
}

TEST(LateBind, ReadsAndWritesPropertiesAndDynamicProperties)
{
    FakeHostForm form;
    EXPECT_EQ(latebind::get(&form, "caption").toString(), "Calindo");
    // The upper-case name finds the Caption property and writes it through setCaption.
    latebind::set(&form, "CAPTION", QString("Server"));
    EXPECT_EQ(form.caption(), "Server");
    // "tag" finds the dynamic property stored as "Tag", and set writes it back under that stored
    // name.
    EXPECT_EQ(latebind::get(&form, "tag").toString(), "1");
    latebind::set(&form, "TAG", QString("0"));
    EXPECT_EQ(form.property("Tag").toString(), "0");
    // Inherited Qt properties are members too.
    EXPECT_EQ(latebind::get(&form, "ObjectName").toString(), QString());
}

TEST(LateBind, ReachesChildControlsByName)
{
    FakeHostForm form;
    // getObject returns the nested QLineEdit, and Text is then read as a property of QLineEdit.
    QObject* edit = latebind::getObject(&form, "TXTACCEPTEDNUMBER");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(latebind::get(edit, "Text").toString(), "0301234");
    QObject* box = latebind::getObject(&form, "cbreverselookup");
    ASSERT_NE(box, nullptr);
    // No method is named checked, so set writes the checked property that QCheckBox inherits.
    latebind::set(box, "checked", true);
    EXPECT_TRUE(form.findChild<QCheckBox*>("cbReverseLookup")->isChecked());
}

TEST(LateBind, ErrorsCarryTheirAutomationNumbers)
{
    FakeHostForm form;
    struct Case
    {
        const char* what;
        std::function<void()> run;
        long number;
    };
    // Each case with the number it must raise: unknown names 438, a count mismatch or arguments to
    // a property 450, a read-only property 450, an argument that cannot be converted 13, and no
    // object 91.
    const Case cases[] = {
        {"unknown method", [&] { latebind::call(&form, "NoSuchMember", {1}); }, 438},
        {"unknown get", [&] { latebind::get(&form, "txtMissing"); }, 438},
        {"unknown set", [&] { latebind::set(&form, "NoSuchMember", 1); }, 438},
        {"too many arguments",
         [&] {
             latebind::call(&form, "Add", {1, 2, 3});
         },
         450},
        {"arguments to a property", [&] { latebind::call(&form, "Caption", {1}); }, 450},
        {"read-only property", [&] { latebind::set(&form, "Active", 0); }, 450},
        {"argument of the wrong type",
         [&] {
             // "x" cannot become an int, so the call raises 13 and no other overload is tried.
             latebind::call(&form, "Add", {QString("x"), 1});
         },
         13},
        {"no object", [&] { latebind::get(nullptr, "Caption"); }, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
    // Also checks the text of 438, here with the default empty argument list.
    try {
        latebind::call(&form, "NoSuchMember");
    } catch (const ComError& e) {
        EXPECT_EQ(e.description(), "Object doesn't support this property or method");
    }
}

} // namespace

#include "LateBindTest.moc"
