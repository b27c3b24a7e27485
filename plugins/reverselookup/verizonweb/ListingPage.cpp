/*
 * Functions that read the US listing page. ListingQuery builds the query from the number's digits.
 * GetListingPage fetches and decodes the page blocking, and GetListingPageLater does the same on
 * the event loop. RegexFirstMatch pulls one field from the text, TrimPageText cleans it, and
 * FormatNumber lays digits into a display form. The functions share no state.
 */
#include "plugins/reverselookup/verizonweb/ListingPage.h"

#include "netlib/pznet/PageFetch.h"
#include "platform/ansi/PlainText.h"
#include "plugins/reverselookup/shared/PageText.h"

#include <QRegularExpression>
#include <QUrl>
#include <vector>

namespace ClxVerizonWeb {

namespace {

QString encoded(const QString& value)
{
    // The percent-encoded bytes are ASCII, so reading them as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool isAsciiDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // An empty text, such as a lone "+", is not a number.
    return !text.isEmpty();
}

} // namespace

QString ListingQuery(const QString& number)
{
    // "R" is the directory's own key, sent empty.
    return QStringLiteral("SRC=&STYPE=AP&PG=L&PP=N&R=&A=") + encoded(number.mid(0, 3)) + QStringLiteral("&X=") +
           encoded(number.mid(3, 3)) + QStringLiteral("&P=") + encoded(number.mid(6, 4)) +
           QStringLiteral("&PS=15&search=Find+It");
}

int GetListingPage(const QString& url, QString& page, int limitMs, bool* timedOut)
{
    // The buffer is read up to its first zero byte, so the page text ends there.
    std::vector<char> buffer(pznet::kPageBufferSize, '\0');
    pznet::TransferResult outcome = pznet::TransferResult::Failed;
    std::string contentType;
    const int status =
        pznet::FetchPage(url.toUtf8().constData(), buffer.data(), {limitMs, limitMs}, &outcome, &contentType);
    if (timedOut)
        *timedOut = outcome == pznet::TransferResult::TimedOut;
    page = reverselookup::PageText(QByteArray(buffer.data()), QByteArray::fromStdString(contentType));
    return status;
}

void GetListingPageLater(const QString& url, int limitMs,
                         std::function<void(int status, const QString& page, bool timedOut)> done)
{
    pznet::FetchPageLater(url.toStdString(), {limitMs, limitMs}, [done](const pznet::FetchedPage& fetched) {
        done(fetched.status,
             reverselookup::PageText(QByteArray::fromStdString(fetched.text),
                                     QByteArray::fromStdString(fetched.contentType)),
             fetched.outcome == pznet::TransferResult::TimedOut);
    });
}

QString RegexFirstMatch(const QString& text, const QString& pattern, qint16 index)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::MultilineOption);
    // A negative index or an invalid pattern gives "" before any matching.
    if (index < 0 || !expression.isValid())
        return QString();
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    for (qint16 n = 0; matches.hasNext(); ++n) {
        const QRegularExpressionMatch match = matches.next();
        // A match where group 1 took no part falls back to the whole match.
        if (n == index)
            return match.captured(match.lastCapturedIndex() >= 1 ? 1 : 0);
    }
    return QString();
}

QString TrimPageText(QString text)
{
    auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'); };
    qsizetype lead = 0;
    while (lead < text.size() && isBreak(text.at(lead)))
        ++lead;
    text.remove(0, lead);
    while (!text.isEmpty() && isBreak(text.back()))
        text.chop(1);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseSensitive);
    // A CRLF pair becomes a single blank before lone breaks are handled, so "A\r\nB" gives "A B".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // The remaining line breaks become blanks with the other controls, which a page must not carry into a
    // name.
    return plaintext::withoutControls(text);
}

QString FormatNumber(const QString& number, const QString& form)
{
    const QString trimmed = number.trimmed();
    // Any character other than digits and one leading "+" leaves the number untouched, for example
    // "212-555-1234".
    QString digits = trimmed.startsWith(QLatin1Char('+')) ? trimmed.mid(1) : trimmed;
    if (!isAsciiDigits(digits))
        return number;
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    digits.remove(0, zeros);

    qsizetype places = form.count(QLatin1Char('#'));
    qsizetype left = digits.size();
    QString out;
    // The form is walked from the right, and each "#" takes the next digit from the right. The
    // leftmost "#" takes all that remain, so "12125551234" in "(###) ###-####" gives "(1212)
    // 555-1234". Too few digits leave places empty, so "5551234" gives "() 555-1234".
    for (qsizetype i = form.size() - 1; i >= 0; --i) {
        if (form.at(i) != QLatin1Char('#')) {
            out.prepend(form.at(i));
            continue;
        }
        if (--places == 0) {
            out.prepend(digits.left(left));
            left = 0;
        } else if (left > 0) {
            out.prepend(digits.at(--left));
        }
    }
    return out;
}

} // namespace ClxVerizonWeb
