#pragma once

#include <QByteArray>
#include <QString>
#include <libxml/tree.h>

// Parsing of outside texts with libxml2 in its safe form: no network, no entity substitution, no DTD
// loaded, and no external entity read from anywhere. A document that declares entities or refers to
// any but the predefined ones is refused as a whole, which also defuses entity bombs.
namespace pzxml {

// The parsed document, owned by the caller, or null when the text is not well-formed or was refused.
xmlDocPtr parseDocument(const QByteArray& utf8);

// Parses the text, loading only the DTD file named and validating against it: "ok" when the document
// is valid, else the parser's reason. Other external entities are refused.
QString validateWithDtd(const QByteArray& utf8, const QString& dtdPath);

// The external-entity loader that refuses everything but the DTD allowed for the current validation.
// Installed once for the process.
void installEntityLoader();

} // namespace pzxml
