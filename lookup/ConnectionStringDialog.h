#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// Edits or builds a database connection string: pick a database file or type the string, with the
// password in a field of its own that never shows it, and test whether it opens.
class ConnectionStringDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionStringDialog(const QString& connectionString, QWidget* parent = nullptr);

    // The string as edited, the password put back in.
    QString connectionString() const;
    // Puts the file into the string as its data source.
    void chooseFile(const QString& file);
    // Opens a connection on the string and closes it again; the outcome shows in the dialog.
    bool testConnection();

private:
    QString m_original;
    QString m_shownText;
    QString m_originalPassword;
    QString m_secretKey;
    QLineEdit* m_text = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_status = nullptr;
};

namespace basSingle {
// Lets the user edit the connection string (or build a new one when it is empty or malformed) in the
// connection dialog; the edited string on OK, the given one on Cancel, the empty text when a new
// string was cancelled. It does not open the connection.
QString EditConnectionString(const QString& connectionString);
} // namespace basSingle
