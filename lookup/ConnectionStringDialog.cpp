#include "lookup/ConnectionStringDialog.h"

#include "common/FileChooser.h"
#include "common/LocGuru.h"
#include "lookup/ContactDatabaseProblem.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every text the dialog shows is the program's own, in the chosen language.
QString T(const QString& text, const QStringList& params = {})
{
    QVariantList values;
    for (const QString& param : params)
        values << param;
    return ProgramLocGuru().getTranslation(text, values);
}

} // namespace

ConnectionStringDialog::ConnectionStringDialog(const QString& connectionString, QWidget* parent)
    : QDialog(parent), m_original(connectionString), m_secretKey(QStringLiteral("Password"))
{
    setObjectName(QStringLiteral("ConnectionStringDialog"));
    setWindowTitle(T(QStringLiteral("Database connection")));

    // The password is taken out of the string and shown only as dots in its own field.
    m_shownText = connectionString;
    if (const auto parsed = db::ConnectionString::parse(connectionString)) {
        m_originalPassword = parsed->password();
        for (const QString& key : {QStringLiteral("Password"), QStringLiteral("Pwd")})
            if (parsed->contains(key))
                m_secretKey = key;
        if (!m_originalPassword.isEmpty() || parsed->withoutPassword().toString() != parsed->toString())
            m_shownText = parsed->withoutPassword().toString();
    }

    m_text = new QLineEdit(m_shownText, this);
    m_text->setObjectName(QStringLiteral("txtConnectString"));
    m_text->setMinimumWidth(420);
    auto* browse = new QPushButton(T(QStringLiteral("&Browse...")), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    m_password = new QLineEdit(m_originalPassword, this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* test = new QPushButton(T(QStringLiteral("&Test")), this);
    test->setObjectName(QStringLiteral("btnTest"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* stringRow = new QHBoxLayout;
    stringRow->addWidget(m_text, 1);
    stringRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(T(QStringLiteral("Connection")), stringRow);
    form->addRow(T(QStringLiteral("Password")), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addWidget(m_status, 1);
    layout->addLayout(testRow);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, [this] {
        // Beside the database the string names now, else in the data folder.
        const auto current = db::ConnectionString::parse(db::ConnectionString::fromTyped(m_text->text()));
        const QString folder = basFuncs::ChooserFolder(current ? current->dataSource() : QString());
        const QString file =
            QFileDialog::getOpenFileName(this, T(QStringLiteral("Choose database file")), folder,
                                         T(QStringLiteral("Databases (*.mdb *.db *.sqlite)")) + QStringLiteral(";;") +
                                             T(QStringLiteral("All files (*)")));
        if (!file.isEmpty())
            chooseFile(file);
    });
    connect(test, &QPushButton::clicked, this, [this] { testConnection(); });
    // What a test said is about the string it tested: an edit or a chosen file makes it old.
    connect(m_text, &QLineEdit::textChanged, m_status, &QLabel::clear);
    connect(m_password, &QLineEdit::textChanged, m_status, &QLabel::clear);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ConnectionStringDialog::connectionString() const
{
    const QString text = m_text->text();
    const QString password = m_password->text();
    // Confirmed unchanged: the very string that came in, so the caller sees no change.
    if (text == m_shownText && password == m_originalPassword)
        return m_original;
    // A newcomer types the database file's path: it stands for a string naming that file.
    const QString typed = db::ConnectionString::fromTyped(text);
    if (password.isEmpty())
        return typed;
    auto parsed = db::ConnectionString::parse(typed);
    if (!parsed)
        return typed;
    parsed->setValue(m_secretKey, password);
    return parsed->toString();
}

void ConnectionStringDialog::chooseFile(const QString& file)
{
    auto parsed = db::ConnectionString::parse(db::ConnectionString::fromTyped(m_text->text()));
    if (!parsed || m_text->text().trimmed().isEmpty()) {
        m_text->setText(db::ConnectionString::forFile(file));
        return;
    }
    parsed->setValue(QStringLiteral("Data Source"), file);
    m_text->setText(parsed->toString());
}

bool ConnectionStringDialog::testConnection()
{
    db::Connection connection;
    const QString tested = connectionString();
    try {
        connection.open(tested);
        connection.close();
        m_status->setText(T(QStringLiteral("The connection opens.")));
        return true;
    } catch (const db::DbError& error) {
        // The same words as the dialogs that use the string: the file is looked at before the engine's text.
        const QString reason = lookup::databaseProblemReason(T, tested, error);
        const auto parsed = db::ConnectionString::parse(tested);
        const QString file = parsed ? parsed->dataSource() : QString();
        m_status->setText(file.isEmpty() ? T(QStringLiteral("The database cannot be used: %s"), {reason})
                                         : T(QStringLiteral("The database \"%s\" cannot be used: %s"), {file, reason}));
        return false;
    }
}

namespace basSingle {

QString EditConnectionString(const QString& connectionString)
{
    QString given = connectionString.trimmed().isEmpty() ? QString() : connectionString;
    // A string the dialog cannot take apart opens the dialog for a new connection instead.
    if (!given.isEmpty() && !db::ConnectionString::parse(given))
        given.clear();
    ConnectionStringDialog dialog(given, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        return dialog.connectionString();
    return given.isEmpty() ? QString() : connectionString;
}

} // namespace basSingle
