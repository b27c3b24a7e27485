#pragma once

#include <QString>

// Names and numbers from outside (the line, the server link, D-Bus, directory pages, address-book cards, the
// friend list, peers) go into the databases, the windows and the log. Control characters in them would break a
// log line or send escapes to the terminal that reads the log, and a direction override would turn the text
// around it, so they are taken out where such text comes in.
namespace plaintext {

// Tab, CR and LF become a space; every other C0 control and DEL is removed, and so are the bidi embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069).
QString withoutControls(const QString& text);

// Outside text as it is kept: without controls, then cut to maxLength characters (the size of the column it
// will be stored in; 0 or less keeps any length). A cut never leaves half a surrogate pair.
QString outsideText(const QString& text, int maxLength);

// A telephone number from outside: only what a number may hold is kept (printable ASCII: digits, letters,
// blanks and the dialling and formatting signs), then cut to maxLength characters as outsideText does.
QString outsideNumber(const QString& text, int maxLength);

// The text as one unit of its own for display beside other text: between a first-strong isolate (U+2068) and
// its pop (U+2069), so that a direction override or embedding in it ends with it and cannot turn the text that
// follows (a name's override would otherwise show the number after it reversed). Isolate controls already in
// the text are taken out, so that it cannot end the unit early. An empty text stays empty.
QString isolated(const QString& text);

} // namespace plaintext
