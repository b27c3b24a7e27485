#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The localisation object: loads the native texts and one language's translations from a language
// database (an SQLite table, or a text language database) and answers getTranslation(). Its members
// are also reachable by name (properties and invokable methods), as plug-ins and the language start-up
// use them late-bound.
class LocGuru : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool bAllowZeroLengthTranslation READ bAllowZeroLengthTranslation WRITE setBAllowZeroLengthTranslation)
    Q_PROPERTY(int eSetRightToLeft READ eSetRightToLeft WRITE setESetRightToLeft)
    Q_PROPERTY(bool bEnabled READ bEnabled WRITE setBEnabled)
    Q_PROPERTY(bool bDbIsOpen READ bDbIsOpen)
    Q_PROPERTY(bool bTestStrWidth READ bTestStrWidth WRITE setBTestStrWidth)
    Q_PROPERTY(int lNumTextPhrases READ lNumTextPhrases)
    Q_PROPERTY(int LocaleID READ LocaleID)
    Q_PROPERTY(QString sErrDescription READ sErrDescription)
    Q_PROPERTY(QString sLanguageDB READ sLanguageDB)
    Q_PROPERTY(QString sPadChar READ sPadChar WRITE setSPadChar)
    Q_PROPERTY(QString sProperties READ sProperties WRITE setSProperties)
    Q_PROPERTY(QString sStrWidthFactors READ sStrWidthFactors WRITE setSStrWidthFactors)
    Q_PROPERTY(QString sTagExclude READ sTagExclude WRITE setSTagExclude)
    Q_PROPERTY(QString sNativeColumnName READ sNativeColumnName WRITE setSNativeColumnName)
    Q_PROPERTY(QString sForeignColumnName READ sForeignColumnName WRITE setSForeignColumnName)
    Q_PROPERTY(QString sLanguageTableName READ sLanguageTableName WRITE setSLanguageTableName)
    Q_PROPERTY(QString sDBPassword READ sDBPassword WRITE setSDBPassword)
    Q_PROPERTY(QString sUnknownStrID READ sUnknownStrID WRITE setSUnknownStrID)
    Q_PROPERTY(int TextDbVersion READ TextDbVersion)

public:
    enum DbType
    {
        AccessDb = 0, // an SQLite language table (the old Access format's place)
        TextDb = 1,   // the INI-style text language database
    };

    explicit LocGuru(QObject* parent = nullptr);
    ~LocGuru() override;

    bool bAllowZeroLengthTranslation() const { return m_allowZeroLength; }
    void setBAllowZeroLengthTranslation(bool value) { m_allowZeroLength = value; }
    int eSetRightToLeft() const { return m_setRightToLeft; }
    void setESetRightToLeft(int value) { m_setRightToLeft = value; }
    bool bEnabled() const { return m_enabled; }
    void setBEnabled(bool bNewValue) { m_enabled = bNewValue; }
    bool bDbIsOpen() const { return m_dbIsOpen; }
    bool bTestStrWidth() const { return m_testStrWidth; }
    void setBTestStrWidth(bool bNewValue) { m_testStrWidth = bNewValue; }
    int lNumTextPhrases() const { return m_numTextPhrases; }
    // The system's locale as a Windows locale identifier (127, the invariant locale, when unknown).
    int LocaleID() const;
    QString sErrDescription() const { return m_errDescription; }
    QString sLanguageDB() const { return m_languageDB; }
    QString sPadChar() const { return m_padChar; }
    void setSPadChar(const QString& sNewChar);
    QString sProperties() const { return m_properties; }
    void setSProperties(const QString& sNewProps);
    QString sStrWidthFactors() const { return m_strWidthFactors; }
    void setSStrWidthFactors(const QString& fNewValue) { m_strWidthFactors = fNewValue; }
    QString sTagExclude() const { return m_tagExclude; }
    void setSTagExclude(const QString& sExclude);
    QString sNativeColumnName() const { return m_nativeColumnName; }
    void setSNativeColumnName(const QString& sNewValue) { m_nativeColumnName = sNewValue; }
    QString sForeignColumnName() const { return m_foreignColumnName; }
    void setSForeignColumnName(const QString& sNewValue) { m_foreignColumnName = sNewValue; }
    QString sLanguageTableName() const { return m_languageTableName; }
    void setSLanguageTableName(const QString& newval) { m_languageTableName = newval; }
    QString sDBPassword() const { return m_dbPassword; }
    void setSDBPassword(const QString& newval) { m_dbPassword = newval; }
    QString sUnknownStrID() const { return m_unknownStrID; }
    void setSUnknownStrID(const QString& sNewValue) { m_unknownStrID = sNewValue; }
    int TextDbVersion() const { return 2; }

    // The property names that window translation and export handle, from sProperties.
    const QStringList& colProperties() const { return m_colProperties; }
    int lTagExcludeLen() const { return m_tagExclude.size(); }
    int eOpenDbType() const { return m_openDbType; }
    bool bReadOnlyOpen() const { return m_readOnlyOpen; }
    bool bConvertCrLf() const { return m_convertCrLf; }
    void setBConvertCrLf(bool value) { m_convertCrLf = value; }

    Q_INVOKABLE void CloseLanguageDatabase();
    Q_INVOKABLE QString ConvertCrLf(const QString& sText) const;
    // Adds the text to the language table as a used phrase (or marks its row used). Throws ErrInfo
    // when the database is a text database or the write fails.
    Q_INVOKABLE void ExportOneString(const QString& sNative);
    Q_INVOKABLE QString GetFilePathOnly(const QString& sFile) const;
    Q_INVOKABLE QString GetS(int eStrID, const QVariantList& vParm = {});
    Q_INVOKABLE QString getTranslation(const QString& sNative, const QVariantList& vParm = {});
    // Takes the next token off the front of sLine, leaving the rest there.
    QString GetToken(QString& sLine, const QString& sSep);
    Q_INVOKABLE bool OpenLanguageDatabase(const QString& sDatabase, bool bReadOnly = false, int eDbType = AccessDb);
    // 1 to lNumTextPhrases(); another index throws std::out_of_range.
    QString sNativeText(int lIndex) const;
    QString sForeignText(int lIndex) const;
    Q_INVOKABLE bool SortMemoryLanguageDB();
    // Fills the first lNumArgs "%s" one by one, each search starting again at the front. Throws ErrInfo
    // for a parameter that cannot become text.
    QString SubstituteParameters(const QString& sRtn, int lNumArgs, const QVariantList& vParm) const;
    QString TranslateString(QString& sNative, int lNumArgs, const QVariantList& vParm);

    // The open SQLite connection's name, for the window export; empty for a text database or none.
    QString connectionName() const;

private:
    bool loadDatabaseIntoMemory(QSqlDatabase& db);
    bool readTextLanguage(const QString& file, QString language, QVector<QString>& target);
    QString lookupInMemory(const QString& t);
    QString lookupInDatabase(const QString& t);
    QString quotedTable(QSqlDatabase& db) const;
    QString quotedColumn(QSqlDatabase& db, const QString& column) const;

    bool m_allowZeroLength = false;
    int m_setRightToLeft = 2;
    bool m_enabled = true;
    bool m_dbIsOpen = false;
    bool m_testStrWidth = false;
    int m_numTextPhrases = 0;
    QString m_errDescription;
    QString m_languageDB;
    QString m_padChar = QStringLiteral("W");
    QString m_properties;
    QStringList m_colProperties;
    QString m_strWidthFactors = QStringLiteral("4:100,10:80,20:60,30:40,50:20,9999:10");
    QString m_tagExclude = QStringLiteral("!");
    QString m_nativeColumnName = QStringLiteral("Native");
    QString m_foreignColumnName = QStringLiteral("Foreign");
    QString m_languageTableName = QStringLiteral("LocGuru");
    QString m_dbPassword;
    QString m_unknownStrID = QStringLiteral("GetS: Unknown String ID ");

    int m_openDbType = AccessDb;
    QString m_connection; // open SQLite connection, empty when none
    QVector<QString> m_nativeText;
    QVector<QString> m_foreignText;
    bool m_inMemory = false;
    bool m_readOnlyOpen = false;
    bool m_convertCrLf = true;
};

// The program's one localisation object, created on first use.
LocGuru& ProgramLocGuru();
