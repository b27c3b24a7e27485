/*
 * Sends one HTTP/1.0 request per call through pznet::HttpClient and keeps the outcome in m_status,
 * m_statusText and m_responseText. The method, content type and user agent come from object state.
 * Every failure goes through RaiseHttpError, which stores a negative status and then throws
 * ComError, or returns false when m_unattended is set. A 401 or 407 reply is answered with the
 * given credentials or through askCredentials, and the request is sent again, at most twice per
 * call.
 */
#include "netlib/pzxml/XMLHTTP.h"

#include "netlib/pznet/HttpClient.h"
#include "netlib/pzxml/CredentialPrompt.h"
#include "platform/ansi/Ansi.h"
#include "platform/com/ComError.h"

#include <QUrl>

namespace {

const QString kSource = QStringLiteral("PZXML.XMLHTTP");

// A method name must be an HTTP token, so that it cannot carry a second request line or headers.
bool isToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!alnum && !QStringLiteral("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// The address with its scheme; empty when it names a scheme other than http or https.
QString withScheme(const QString& url)
{
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return url;
    if (url.contains(QLatin1String("://")))
        return QString();
    return QStringLiteral("http://") + url;
}

} // namespace

XMLHTTP::XMLHTTP(QObject* parent) : QObject(parent) {}

void XMLHTTP::setsUserAgent(const QString& value)
{
    QString agent = value;
    // Each ")" in the value gets "; " and kAgent inserted before it; a value with no ")" is kept
    // unchanged.
    agent.replace(QLatin1String(")"), QStringLiteral("; %1)").arg(QString::fromLatin1(kAgent)));
    m_userAgent = agent;
}

bool XMLHTTP::RaiseHttpError(long number, const QString& description)
{
    // A positive number is negated, so the stored status is never positive after an error; -1
    // stays -1.
    m_status = static_cast<qint32>(number > 0 ? -number : number);
    m_statusText = QStringLiteral("Error in XMLHTTP: ") + description;
    m_responseText.clear();
    if (!m_unattended)
        throw ComError(m_status, description, kSource);
    return false;
}

// The Method argument is ignored; the verb comes from m_requestMethod.
bool XMLHTTP::SendAndGet(const QString& sUrl, const QString& sPostData, const QString& /*Method*/,
                         const QString& sUsername, const QString& sPassword)
{
    m_responseText.clear();
    m_status = 0;
    m_statusText.clear();

    const QString url = withScheme(sUrl.trimmed());
    if (url.isEmpty() || !pznet::HttpClient::isHttpUrl(url.toStdString()))
        return RaiseHttpError(-1, QStringLiteral("InternetOpenUrl failed"));
    if (!sPostData.isEmpty())
        m_requestMethod = QStringLiteral("POST");
    const QString verb = m_requestMethod.toUpper();
    if (!isToken(verb))
        return RaiseHttpError(-1, QStringLiteral("HttpOpenRequest failed"));
    // CR, LF or NUL in the content type could start a new header line, so the request is refused
    // before anything is sent.
    if (m_contentType.contains(QLatin1Char('\r')) || m_contentType.contains(QLatin1Char('\n')) ||
        m_contentType.contains(QChar(0)))
        return RaiseHttpError(-1, QStringLiteral("HttpSendRequest failed"));

    pznet::HttpRequest request;
    request.url = url.toStdString();
    request.method = verb.toStdString();
    request.version = pznet::HttpVersion::Http10;
    request.userAgent = ansi::fromUnicode(m_userAgent).toStdString();
    request.headers = {"Content-Type: " + ansi::fromUnicode(m_contentType).toStdString()};
    request.body = ansi::fromUnicode(sPostData).toStdString();
    request.sendBody = !sPostData.isEmpty();
    request.bodyLimit = kMaxResponseSize;
    const QString host = QUrl(url).host();

    pznet::HttpResponse response;
    for (int attempt = 1;; ++attempt) {
        // Attempts 1 and 2 send the request; reaching 3 means two sends both asked for
        // credentials, and the call ends with "Unauthorized".
        if (attempt >= 3)
            return RaiseHttpError(-1, QStringLiteral("Unauthorized"));
        response = pznet::HttpClient::perform(request);
        if (response.result == pznet::TransferResult::BadAddress)
            return RaiseHttpError(-1, QStringLiteral("InternetOpenUrl failed"));
        if (response.result == pznet::TransferResult::TooLarge)
            return RaiseHttpError(-1, QStringLiteral("Response too large"));
        // Status 0 means no HTTP reply was received.
        if (response.status == 0)
            return RaiseHttpError(-1, QStringLiteral("HttpSendRequest failed"));
        m_status = response.status;
        m_statusText = ansi::toUnicode(QByteArray::fromStdString(response.statusText));

        if (response.status == 401) {
            // Credentials passed by the caller are used instead of asking the user; if the second
            // send still gets 401, the loop reaches attempt 3.
            if (!sUsername.isEmpty() || !sPassword.isEmpty()) {
                request.username = sUsername.toStdString();
                request.password = sPassword.toStdString();
                continue;
            }
            // With no credentials available, the 401 reply's body becomes the response text and
            // the call returns true.
            if (m_unattended)
                break;
            const auto given = pzxml::askCredentials({host, false});
            if (!given)
                break;
            request.username = given->username.toStdString();
            request.password = given->password.toStdString();
            continue;
        }
        // When m_unattended is set, a 407 reply is not retried and is returned like any other
        // status.
        if (response.status == 407 && !m_unattended) {
            const auto given = pzxml::askCredentials({host, true});
            if (!given)
                break;
            request.proxyUsername = given->username.toStdString();
            request.proxyPassword = given->password.toStdString();
            continue;
        }
        break;
    }
    // The body is kept whatever the status is, so a caller must check m_status to tell success
    // from an error page.
    m_responseText = ansi::toUnicode(QByteArray::fromStdString(response.body));
    return true;
}
