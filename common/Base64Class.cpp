/*
 * Encodes bytes to Base64 text and back, with texts turned into bytes and back through the ANSI
 * layer. The constructor fills an encode table from the alphabet and the inverse decode table, and
 * both directions share them. Encoding fills a buffer sized in advance and puts CR LF before each
 * 77th character; decoding strips CR LF and padding and then rebuilds bytes from groups of four.
 */
#include "common/Base64Class.h"

#include "platform/ansi/Ansi.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;
} // namespace

Base64Class::Base64Class()
{
    for (int i = 0; i < 64; ++i) {
        m_encode[i] = kAlphabet[i];
        // Characters outside the alphabet keep the table's zero, so decoding reads them as value
        // 0.
        m_decode[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
}

QString Base64Class::EncodeString(const QString& text) const
{
    return EncodeByteArray(ansi::fromUnicode(text));
}

QString Base64Class::DecodeToString(const QString& text) const
{
    return ansi::toUnicode(DecodeToByteArray(text));
}

QString Base64Class::EncodeByteArray(const QByteArray& bytes) const
{
    const qsizetype n = bytes.size();
    const qsizetype dataChars = 4 * ((n + 2) / 3);
    // One CR LF for each full line that more characters follow: 57 bytes give 76 characters and no
    // break, and 58 bytes give 80 characters and one break, 82 in all.
    const qsizetype breaks = dataChars > 0 ? (dataChars - 1) / kLineLength : 0;
    QByteArray out(dataChars + 2 * breaks, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype o = 0;
    qsizetype written = 0;
    auto put = [&](char c) {
        if (written > 0 && written % kLineLength == 0) {
            out[o++] = '\r';
            out[o++] = '\n';
        }
        out[o++] = c;
        ++written;
    };
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? in[i + 2] : 0;
        put(m_encode[b0 >> 2]);
        put(m_encode[((b0 & 3) << 4) | (b1 >> 4)]);
        // Missing bytes read as 0, and their characters become '=': one byte gives two characters
        // and '=='.
        put(i + 1 < n ? m_encode[((b1 & 15) << 2) | (b2 >> 6)] : '=');
        put(i + 2 < n ? m_encode[b2 & 63] : '=');
    }
    return QString::fromLatin1(out);
}

QByteArray Base64Class::DecodeToByteArray(const QString& text) const
{
    QByteArray chars = ansi::fromUnicode(text);
    chars.replace("\r\n", "");
    chars.replace("=", "");
    const qsizetype c = chars.size();
    const qsizetype groups = c / 4;
    const qsizetype rest = c % 4;
    // A leftover of two or three characters holds one or two bytes. For example "TWE" is 3
    // characters, 0 groups and rest 3, so 2 bytes. A leftover of one character holds no byte, and
    // the loop skips it.
    QByteArray out(groups * 3 + (rest >= 2 ? rest - 1 : 0), '\0');
    auto value = [&](qsizetype i) { return static_cast<unsigned>(m_decode[static_cast<unsigned char>(chars.at(i))]); };
    qsizetype o = 0;
    for (qsizetype i = 0; i + 1 < c; i += 4) {
        const unsigned c0 = value(i);
        const unsigned c1 = value(i + 1);
        const unsigned c2 = i + 2 < c ? value(i + 2) : 0;
        const unsigned c3 = i + 3 < c ? value(i + 3) : 0;
        out[o++] = static_cast<char>((c0 << 2) | (c1 >> 4));
        if (i + 2 < c)
            out[o++] = static_cast<char>(((c1 & 15) << 4) | (c2 >> 2));
        if (i + 3 < c)
            out[o++] = static_cast<char>(((c2 & 3) << 6) | c3);
    }
    return out;
}
