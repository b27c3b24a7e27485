/*
 * Parses UTF-8 text with libxml2 using options that forbid network access and silence diagnostics,
 * then throws away any result that is not well-formed or that declares or refers to entities.
 * Before any parse, a process-wide external-entity loader is installed once. It passes a load
 * request on to libxml2's earlier loader only when the requested path resolves to the same
 * absolute file as the DTD path the current thread has set, and returns null for everything else.
 * validateWithDtd sets that thread-local path for the length of one read with DTD loading and
 * validation, then restores the previous value.
 */
#include "netlib/pzxml/XmlParser.h"

#include <QFileInfo>
#include <QUrl>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <mutex>

namespace pzxml {

namespace {

// The one file the current thread's validation may read.
thread_local const QString* t_allowedDtd = nullptr;

// The loader that was active before guardedLoader replaced it. installEntityLoader sets it once,
// and it is the only code that actually reads the allowed DTD.
xmlExternalEntityLoader g_defaultLoader = nullptr;

QString localPath(const char* url)
{
    const QString text = QString::fromUtf8(url);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text).toLocalFile();
    return text;
}

// Both sides are made absolute, so a relative dtdPath still matches the URL libxml2 builds for the
// same file. A null or empty allowed path, or no saved default loader, means nothing is loaded.
xmlParserInputPtr guardedLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (url && t_allowedDtd && !t_allowedDtd->isEmpty()) {
        const QString wanted = QFileInfo(*t_allowedDtd).absoluteFilePath();
        if (QFileInfo(localPath(url)).absoluteFilePath() == wanted && g_defaultLoader)
            return g_defaultLoader(url, id, context);
    }
    // Everything else stays unread; the parser reports the entity as not loaded.
    return nullptr;
}

bool declaresEntities(xmlDtdPtr dtd)
{
    return dtd && (dtd->entities || dtd->pentities);
}

// Walks the siblings and descends into children and attribute values. It skips the DTD node's own
// children, because declarations there are covered by declaresEntities.
bool refersToEntities(xmlNodePtr node)
{
    for (; node; node = node->next) {
        if (node->type == XML_ENTITY_REF_NODE || node->type == XML_ENTITY_NODE || node->type == XML_ENTITY_DECL)
            return true;
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                if (refersToEntities(attribute->children))
                    return true;
            }
        }
        if (node->type != XML_DTD_NODE && refersToEntities(node->children))
            return true;
    }
    return false;
}

// NONET blocks fetching over the network, and NOERROR and NOWARNING keep libxml2 from printing.
// XML_PARSE_NOENT is absent, so entities are not substituted into the tree.
constexpr int kSafeOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

QString lastErrorText(xmlParserCtxtPtr context)
{
    const xmlError* error = xmlCtxtGetLastError(context);
    if (!error || !error->message)
        return QStringLiteral("The document is not valid.");
    return QString::fromUtf8(error->message).trimmed();
}

} // namespace

void installEntityLoader()
{
    // call_once makes concurrent first calls install only once. A second install would capture
    // guardedLoader itself as g_defaultLoader, and it would then call itself for the allowed DTD.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(guardedLoader);
    });
}

xmlDocPtr parseDocument(const QByteArray& utf8)
{
    installEntityLoader();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    // Clearing the validation callbacks keeps validity messages from being written out.
    context->vctxt.error = nullptr;
    context->vctxt.warning = nullptr;
    xmlDocPtr doc =
        xmlCtxtReadMemory(context, utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kSafeOptions);
    // Read before the context is freed, because the flag lives in the context.
    const bool wellFormed = context->wellFormed;
    xmlFreeParserCtxt(context);
    if (!doc)
        return nullptr;
    // The whole document is refused, never just the offending part.
    if (!wellFormed || declaresEntities(doc->intSubset) || declaresEntities(doc->extSubset) ||
        refersToEntities(doc->children)) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

QString validateWithDtd(const QByteArray& utf8, const QString& dtdPath)
{
    installEntityLoader();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return QStringLiteral("The document could not be parsed.");
    context->vctxt.error = nullptr;
    context->vctxt.warning = nullptr;
    // The previous pointer is saved so that a nested call restores its caller's path. The new
    // pointer refers to the caller's dtdPath, so it must not outlive this read.
    const QString* previous = t_allowedDtd;
    t_allowedDtd = &dtdPath;
    xmlDocPtr doc = xmlCtxtReadMemory(context, utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                      kSafeOptions | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID);
    t_allowedDtd = previous;
    QString result = QStringLiteral("ok");
    // "ok" is returned only when a document was built and the context marks it both well-formed
    // and valid.
    if (!doc || !context->wellFormed || !context->valid)
        result = lastErrorText(context);
    if (doc)
        xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return result;
}

} // namespace pzxml
