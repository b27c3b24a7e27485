#pragma once

#include <QString>

// Names and numbers from outside (the line, the server link, D-Bus, directory pages, address-book cards, the
// friend list, peers) go into the databases, the windows and the log. Control characters in them would break a
// log line or send escapes to the terminal that reads the log, and a direction override would turn the text
// around it, so they are taken out where such text comes in.
namespace plaintext {

// What becomes of the line breaks (CR LF, a lone CR, a lone LF) of a text being cleaned.
enum class LineBreaks
{
    Blank,  // each CR and each LF becomes a space: a field or a name, which is one line
    Kept,   // each break becomes CR LF: a text of several lines, such as an error report in the log file
    Folded, // each break becomes " | ": a log list entry, which is one line
};

// Whether the first-strong isolates (U+2068 and its pop U+2069) stay: the program puts them around the names it
// shows (isolated()), and the log list keeps them. Outside text has lost its own where it came in.
enum class Isolates
{
    Removed,
    Kept,
};

// The one routine that cleans text: every character that is not text but acts on how text is read, shown or
// split goes. An escape sequence goes whole, as a terminal would hide it: ESC [ with its parameters and final byte,
// a control string (ESC ] and the other ECMA-48 strings) up to BEL or its terminator, and an ESC with the one
// character after it or its intermediates and final byte. A tab becomes a space, and so do the line
// and paragraph separators NEL, U+2028 and U+2029 (outside text's own breaks never split a line); line breaks as
// `breaks` says; every other C0 and C1 control and DEL is removed, and so are the bidi embeddings, overrides and
// isolates (U+202A-U+202E, U+2066-U+2069) and marks (U+200E, U+200F, U+061C), the zero width space (U+200B) and the
// byte order mark (U+FEFF).
QString withoutControls(const QString& text, LineBreaks breaks = LineBreaks::Blank,
                        Isolates isolates = Isolates::Removed);

// An invisible format character (general category Cf and default ignorable): the direction marks, embeddings,
// overrides and isolates, the zero width space, joiners and non-joiners, the word joiner, the soft hyphen, the
// invisible operators, the byte order mark, tags. The visible ones of that category (the Arabic number signs, the
// interlinear annotation marks) are not among them. The one answer for both the cleaning of a number
// (outsideNumber) and the number rule, which reads such a character as formatting: what one takes out, the other
// passes over.
bool isInvisibleFormat(char32_t c);

// Outside text as it is kept: without controls, then cut to maxLength characters (the size of the column it
// will be stored in; 0 or less keeps any length). A cut never leaves half a surrogate pair.
QString outsideText(const QString& text, int maxLength);

// A telephone number from outside, cleaned as withoutControls() cleans a field and without any invisible format
// character (general category Cf, default ignorable: the joiners and non-joiners, the word joiner, the soft hyphen,
// tags ...), which a name may need but a number never does, and only then cut to maxLength characters as
// outsideText does (0 or less keeps any length). Digits, dashes and blanks of every script stay: the number rule
// reads them.
QString outsideNumber(const QString& text, int maxLength);

// The text as one unit of its own for display beside other text: between a first-strong isolate (U+2068) and
// its pop (U+2069), so that a direction override or embedding in it ends with it and cannot turn the text that
// follows (a name's override would otherwise show the number after it reversed). Isolate controls already in
// the text are taken out, so that it cannot end the unit early. An empty text stays empty.
QString isolated(const QString& text);

} // namespace plaintext
