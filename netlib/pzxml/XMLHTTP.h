#pragma once

#include <QObject>
#include <QString>

// One HTTP request at a time with a GET or a POST (HTTP/1.0), answering a server's demand for
// credentials with given ones or by asking the user, and keeping the response's status, status text
// and body. Failures set status to a negative number and statusText to "Error in XMLHTTP: " and the
// reason, and are raised as ComError unless the object is Unattended.
class XMLHTTP : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Unattended READ Unattended WRITE setUnattended)
    Q_PROPERTY(QString RequestMethod READ RequestMethod WRITE setRequestMethod)
    Q_PROPERTY(QString responseText READ responseText)
    Q_PROPERTY(qint32 status READ status)
    Q_PROPERTY(QString statusText READ statusText)
    Q_PROPERTY(QString ContentType READ ContentType WRITE setContentType)
    Q_PROPERTY(QString sUserAgent READ sUserAgent WRITE setsUserAgent)

public:
    static constexpr const char* kProgId = "PZXML.XMLHTTP";
    static constexpr const char* kClsid = "{00D8AE8A-8B23-43C7-B4AD-8EEB991F9967}";
    static constexpr const char* kAgent = "XMLHTTP by Tolvane";
    // A longer body ends the request with "Response too large".
    static constexpr std::size_t kMaxResponseSize = 16 * 1024 * 1024;

    explicit XMLHTTP(QObject* parent = nullptr);

    bool Unattended() const { return m_unattended; }
    void setUnattended(bool value) { m_unattended = value; }
    QString RequestMethod() const { return m_requestMethod; }
    void setRequestMethod(const QString& value) { m_requestMethod = value; }
    QString responseText() const { return m_responseText; }
    qint32 status() const { return m_status; }
    QString statusText() const { return m_statusText; }
    QString ContentType() const { return m_contentType; }
    void setContentType(const QString& value) { m_contentType = value; }
    QString sUserAgent() const { return m_userAgent; }
    // Every ")" becomes "; XMLHTTP by Tolvane)".
    void setsUserAgent(const QString& value);

    // Sends the request to the address (http:// when it names no scheme; https is checked as always)
    // and reads the response. Non-empty post data makes this and every later request a POST. Method is
    // accepted and not used.
    Q_INVOKABLE bool SendAndGet(const QString& sUrl, const QString& sPostData = QString(),
                                const QString& Method = QStringLiteral("POST"), const QString& sUsername = QString(),
                                const QString& sPassword = QString());

private:
    bool RaiseHttpError(long number, const QString& description);

    QString m_contentType = QStringLiteral("text/html");
    QString m_responseText;
    QString m_userAgent = QString::fromLatin1(kAgent);
    qint32 m_status = 0;
    QString m_statusText;
    QString m_requestMethod = QStringLiteral("GET");
    bool m_unattended = false;
};
