/*
 * Turns path-and-index calls into libxml2 work on a document held through an XMLDOMDocument.
 * NormalizePattern turns a path into an XPath expression, matches evaluates it and keeps only
 * element nodes, and match picks one by index or raises ComError 91. Each public member either
 * wraps its work in try/catch and silently does nothing on a ComError, or lets the error reach the
 * caller. setXml replaces the tree, and any other XMLDocument that shared it through setXMLDOM
 * keeps the old one.
 */
#include "netlib/pzxml/XMLDocument.h"

#include "netlib/pzxml/XMLDOMDocument.h"
#include "netlib/pzxml/XmlParser.h"
#include "platform/com/ComError.h"

#include <libxml/xpath.h>
#include <limits>

namespace {

constexpr long kOverflow = 6;
constexpr long kInvalidCall = 5;
// What the document model answers for an operation it refuses (E_FAIL).
constexpr long kUnspecified = -2147467259;
const QString kSource = QStringLiteral("PZXML.XMLDocument");

[[noreturn]] void raise(long number, const QString& description)
{
    throw ComError(number, description, kSource);
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// The pointer is valid only while the QByteArray lives; in calls such as xc(utf8(value)) the
// temporary lasts until the end of the full expression, which covers the libxml2 call.
const xmlChar* xc(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

QString fromXml(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// Takes ownership of a string allocated by libxml2 and frees it after copying.
QString takeXml(xmlChar* text)
{
    const QString result = fromXml(text);
    xmlFree(text);
    return result;
}

// Replaces the node's content by one text node (none for the empty text); the value is taken as it
// stands, never parsed for markup or entities.
void setText(xmlNodePtr node, const QString& value)
{
    // An attribute's value is replaced through its owning element, which creates a single text
    // child for it.
    if (node->type == XML_ATTRIBUTE_NODE) {
        xmlSetProp(node->parent, node->name, xc(utf8(value)));
        return;
    }
    xmlNodePtr child = node->children;
    while (child) {
        // The next sibling is saved first, because unlinking a node clears its sibling links.
        xmlNodePtr next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    if (!value.isEmpty())
        xmlAddChild(node, xmlNewDocText(node->doc, xc(utf8(value))));
}

bool validName(const QString& name)
{
    // A name counts as valid when libxml2 accepts it as an XML name; the 0 means surrounding
    // blanks are not allowed.
    return !name.isEmpty() && xmlValidateName(xc(utf8(name)), 0) == 0;
}

// Counts above 32767 raise an Overflow error instead of wrapping to a negative 16-bit value.
qint16 count16(std::size_t n)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<qint16>::max()))
        raise(kOverflow, QStringLiteral("Overflow"));
    return static_cast<qint16>(n);
}

} // namespace

// The DOM object is a Qt child of this document, so it is freed together with it.
XMLDocument::XMLDocument(QObject* parent) : QObject(parent), m_dom(new XMLDOMDocument(this))
{
    pzxml::installEntityLoader();
}

XMLDocument::~XMLDocument() = default;

QString XMLDocument::StripXmlDeclaration(const QString& text)
{
    // Example: for "<?xml version=\"1.0\"?>\r\n<a/>" the search finds at = 2, mid(1, 1) is "?",
    // and the text after the first ">" remains. For "<a>xml</a>", at = 3 and mid(1, 2) is "a>", so
    // the text is returned unchanged.
    const qsizetype at = text.indexOf(QLatin1String("xml"));
    if (at < 0)
        return text;
    if (at + 1 > std::numeric_limits<qint16>::max())
        raise(kOverflow, QStringLiteral("Overflow"));
    // "xml" at position 3 or later (from 1), with only "?" and blanks between the first character and it.
    if (at >= 2 && text.mid(1, at - 1).trimmed() == QLatin1String("?")) {
        const qsizetype close = text.indexOf(QLatin1Char('>'));
        // A declaration with no ">" at all leaves nothing.
        return close < 0 ? QString() : text.mid(close + 1);
    }
    return text;
}

QString XMLDocument::StripXmlProlog(const QString& text)
{
    QString result = StripXmlDeclaration(text);
    // "!DOCTYPE" found at index 1 or later in the remaining text triggers the cut, which always
    // goes up to the first ">" of that text.
    if (result.indexOf(QLatin1String("!DOCTYPE")) >= 1) {
        const qsizetype close = result.indexOf(QLatin1Char('>'));
        result = close < 0 ? QString() : result.mid(close + 1);
    }
    return result;
}

void XMLDocument::setXml(const QString& text)
{
    QString load;
    try {
        // kDeclaration is always put in front, so the load text is empty only when stripping
        // raised the 16-bit overflow; that case gives a null document.
        load = kDeclaration + StripXmlDeclaration(text);
    } catch (const ComError&) {
        load.clear();
    }
    // reset replaces the holder, so an XMLDOM object handed out earlier and shared elsewhere still
    // holds the previous tree.
    m_dom->reset(load.isEmpty() ? nullptr : pzxml::parseDocument(load.toUtf8()));
}

QString XMLDocument::xml() const
{
    return m_dom->xml();
}

QString XMLDocument::NormalizePattern(const QString& pattern) const
{
    // Examples: "/Document/State" becomes "//Document/State" and matches at any depth; "//a" loses
    // one slash and stays "/a", taken from the root; "" or "/" becomes "//" plus the root
    // element's name.
    QString path = pattern.startsWith(QLatin1Char('/')) ? pattern.mid(1) : pattern;
    if (path.isEmpty()) {
        const xmlNodePtr root = m_dom->root();
        if (!root)
            return QString();
        path = fromXml(root->name);
    }
    return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("//") + path;
}

std::vector<xmlNodePtr> XMLDocument::matches(const QString& pattern) const
{
    std::vector<xmlNodePtr> result;
    xmlDocPtr doc = m_dom->doc();
    const QString expression = NormalizePattern(pattern);
    // An empty document, or an empty path on a document with no root, gives no matches instead of
    // an error.
    if (!doc || expression.isEmpty())
        return result;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context)
        raise(kUnspecified, QStringLiteral("The path could not be evaluated."));
    // A bad path is the caller's to hear about, as a raised error, not a line on standard error.
    context->error = [](void*, xmlErrorPtr) {};
    xmlXPathObjectPtr found = xmlXPathEvalExpression(xc(utf8(expression)), context);
    // The context can be freed at once, because the result's node set points into the document,
    // not into the context.
    xmlXPathFreeContext(context);
    if (!found)
        raise(kUnspecified, QStringLiteral("Invalid path: %1").arg(pattern));
    // Results that are not node sets, such as a count or a string, give no matches. Text and
    // attribute nodes are also skipped, so only elements count.
    if (found->type == XPATH_NODESET && found->nodesetval) {
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = found->nodesetval->nodeTab[i];
            if (node && node->type == XML_ELEMENT_NODE)
                result.push_back(node);
        }
    }
    xmlXPathFreeObject(found);
    return result;
}

xmlNodePtr XMLDocument::match(const QString& pattern, qint16 nID) const
{
    const std::vector<xmlNodePtr> all = matches(pattern);
    // nID is zero-based: with two matches, 0 and 1 are valid, while 2 or any negative value raises
    // error 91.
    if (nID < 0 || static_cast<std::size_t>(nID) >= all.size())
        raise(ComError::kObjectRequired, QStringLiteral("Object variable or With block variable not set"));
    return all[static_cast<std::size_t>(nID)];
}

void XMLDocument::removeAttribute(const QString& sAttributeID, const QString& sXSLPattern, qint16 nID)
{
    try {
        xmlNodePtr node = match(sXSLPattern, nID);
        // A missing element or attribute ends the call quietly.
        if (xmlAttrPtr attribute = xmlHasProp(node, xc(utf8(sAttributeID))))
            xmlRemoveProp(attribute);
    } catch (const ComError&) {
    }
}

void XMLDocument::addElement(const QString& sName, const QString& sValue, const QString& sParentXSLPattern, qint16 nID)
{
    // Failures here are not swallowed. The parent is looked up before the name is checked, so a
    // missing parent reports error 91 even when the name is also invalid.
    xmlNodePtr parent = match(sParentXSLPattern, nID);
    if (!validName(sName))
        raise(kInvalidCall, QStringLiteral("Invalid element name: %1").arg(sName));
    xmlNodePtr element = xmlNewDocNode(parent->doc, nullptr, xc(utf8(sName)), nullptr);
    xmlAddChild(parent, element);
    // The new element is the parent's last child, so its text goes into that element.
    setText(xmlGetLastChild(parent), sValue);
}

bool XMLDocument::CreateEmptyDocument()
{
    // setXml strips this declaration and puts kDeclaration back in front.
    setXml(kDeclaration + QStringLiteral("<Document>\r\n</Document>\r\n"));
    // Nothing sets the result; callers never read it.
    return false;
}

void XMLDocument::addAttribute(const QString& sAttributeID, const QString& sValue, const QString& sXSLPattern,
                               qint16 nID)
{
    try {
        xmlNodePtr node = match(sXSLPattern, nID);
        // xmlSetProp creates the attribute or overwrites an existing one; an invalid name is
        // skipped without an error.
        if (validName(sAttributeID))
            xmlSetProp(node, xc(utf8(sAttributeID)), xc(utf8(sValue)));
    } catch (const ComError&) {
    }
}

QString XMLDocument::getAttributeValue(const QString& sAttributeID, const QString& sXSLPattern, qint16 nID)
{
    xmlNodePtr node = match(sXSLPattern, nID);
    xmlAttrPtr attribute = xmlHasProp(node, xc(utf8(sAttributeID)));
    // Unlike removeAttribute, a missing attribute raises error 91 to the caller.
    if (!attribute)
        raise(ComError::kObjectRequired, QStringLiteral("Object variable or With block variable not set"));
    return takeXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
}

qint16 XMLDocument::getElementCount(const QString& sXSLPattern)
{
    return count16(matches(sXSLPattern).size());
}

QString XMLDocument::getElementValue(const QString& sXSLPattern, qint16 nID)
{
    try {
        // The content is all descendant text joined together; a missing element gives an empty
        // text, the same as an empty element.
        return takeXml(xmlNodeGetContent(match(sXSLPattern, nID)));
    } catch (const ComError&) {
        return QString();
    }
}

qint16 XMLDocument::getAttributeCount(const QString& sXSLPattern, qint16 nID)
{
    std::size_t n = 0;
    for (xmlAttrPtr attribute = match(sXSLPattern, nID)->properties; attribute; attribute = attribute->next)
        ++n;
    return count16(n);
}

QString XMLDocument::getElementXML(const QString& sXSLPattern, qint16 nID)
{
    xmlNodePtr node = match(sXSLPattern, nID);
    xmlBufferPtr buffer = xmlBufferCreate();
    // Level 0 and format 0 dump the element with no added indentation; the buffer is copied before
    // it is freed.
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    const QString result = fromXml(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return result;
}

qint16 XMLDocument::getNodeCount(const QString& sXSLPattern)
{
    return getElementCount(sXSLPattern);
}

void XMLDocument::handleRuntimeError(const QString& sModule, const QString& sProcedure, const ErrInfo& oErr,
                                     qint32 lErrLine)
{
    // Document/Errors must already exist, otherwise the first addElement raises error 91 to the
    // caller. The new Error is appended last, so count - 1 addresses it when its ID is set.
    const QString number = QString::number(oErr.number);
    const QString record = QStringLiteral("Document/Errors/Error[@ID='%1']").arg(number);
    addElement(QStringLiteral("Error"), QString(), QStringLiteral("Document/Errors"), 0);
    addAttribute(QStringLiteral("ID"), number, QStringLiteral("Document/Errors/Error"),
                 static_cast<qint16>(getElementCount(QStringLiteral("Document/Errors/Error")) - 1));
    // The record path with index 0 selects the first Error whose ID equals this number, so values
    // go under that one.
    addElement(QStringLiteral("Values"), QString(), record, 0);
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("Module"), sModule},         {QStringLiteral("Procedure"), sProcedure},
        {QStringLiteral("Err.Number"), number},      {QStringLiteral("Err.Description"), oErr.description},
        {QStringLiteral("Err.Source"), oErr.source}, {QStringLiteral("Err.Line"), QString::number(lErrLine)},
    };
    for (const auto& [name, value] : values) {
        addElement(QStringLiteral("Value"), value, record + QStringLiteral("/Values"), 0);
        const QString path = record + QStringLiteral("/Values/Value");
        // Each Value is appended last, so its index is count - 1. Example: when "Err.Number" is
        // added, three Values exist and index 2 is set. A count of 0 gives -1, which match rejects
        // and addAttribute swallows.
        addAttribute(QStringLiteral("ID"), name, path, static_cast<qint16>(getElementCount(path) - 1));
    }
}

void XMLDocument::removeElement(const QString& sXSLPattern, qint16 nID)
{
    try {
        xmlNodePtr node = match(sXSLPattern, nID);
        // Unlinking before freeing detaches the element and its subtree from the tree; a failed
        // lookup is swallowed.
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    } catch (const ComError&) {
    }
}

void XMLDocument::removeNode(const QString& sXSLPattern, qint16 nID)
{
    removeElement(sXSLPattern, nID);
}

void XMLDocument::setAttributeValue(const QString& sAttributeID, const QString& sValue, const QString& sXSLPattern,
                                    qint16 nID)
{
    try {
        xmlNodePtr node = match(sXSLPattern, nID);
        // Only an attribute that already exists is changed; addAttribute is the member that
        // creates one.
        if (xmlHasProp(node, xc(utf8(sAttributeID))))
            xmlSetProp(node, xc(utf8(sAttributeID)), xc(utf8(sValue)));
    } catch (const ComError&) {
    }
}

void XMLDocument::setElementValue(const QString& sXSLPattern, const QString& sValue, qint16 nID)
{
    try {
        setText(match(sXSLPattern, nID), sValue);
    } catch (const ComError&) {
    }
}

void XMLDocument::setNodeValue(const QString& sXSLPattern, const QString& /*sValue*/, qint16 nID)
{
    (void)match(sXSLPattern, nID);
    // An element has no node value of its own; the document model refuses to set one.
    raise(kUnspecified, QStringLiteral("This operation cannot be performed with a node of type ELEMENT."));
}

QObject* XMLDocument::XMLDOM() const
{
    // The object stays owned by this document.
    return m_dom;
}

void XMLDocument::setXMLDOM(QObject* document)
{
    // qobject_cast gives null for a null pointer or any other class, and both cases raise Type
    // mismatch.
    auto* other = qobject_cast<XMLDOMDocument*>(document);
    if (!other)
        raise(ComError::kTypeMismatch, QStringLiteral("Type mismatch"));
    m_dom->share(*other);
}

QString XMLDocument::State()
{
    return getElementValue(QStringLiteral("Document/State"), 0);
}

void XMLDocument::setState(const QString& sState, qint16 /*nStateID*/)
{
    // nStateID is ignored. The first State is added under the first Document element; later calls
    // change its text.
    if (getElementCount(QStringLiteral("Document/State")) < 1)
        addElement(QStringLiteral("State"), sState, QStringLiteral("Document"), 0);
    else
        setElementValue(QStringLiteral("Document/State"), sState, 0);
}

QString XMLDocument::ValidateXMLDTD(const QString& sDTDPath, const QString& sDocTypeName)
{
    // The DOCTYPE is put in front of a serialised copy with its own prolog removed, so the loaded
    // tree itself is never changed.
    const QString text = QStringLiteral("<!DOCTYPE ") + sDocTypeName + QStringLiteral(" SYSTEM \"") + sDTDPath +
                         QStringLiteral("\"> \r\n") + StripXmlProlog(xml());
    return pzxml::validateWithDtd(text.toUtf8(), sDTDPath);
}
