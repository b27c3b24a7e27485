/*
 * Keeps a libxml2 document behind a shared holder so that several objects can point at one tree,
 * and the tree is freed only when the last holder goes. reset gives this object a fresh holder and
 * leaves any sharers on the old one; share joins the other's holder.
 */
#include "netlib/pzxml/XMLDOMDocument.h"

#include <libxml/xmlsave.h>

XMLDOMDocument::Holder::~Holder()
{
    if (doc)
        xmlFreeDoc(doc);
}

// A new object starts with a holder whose document is null, which counts as the empty document.
XMLDOMDocument::XMLDOMDocument(QObject* parent) : QObject(parent), m_doc(std::make_shared<Holder>()) {}

XMLDOMDocument::~XMLDOMDocument() = default;

void XMLDOMDocument::reset(xmlDocPtr doc)
{
    m_doc = std::make_shared<Holder>();
    m_doc->doc = doc;
}

void XMLDOMDocument::share(const XMLDOMDocument& other)
{
    m_doc = other.m_doc;
}

xmlNodePtr XMLDOMDocument::root() const
{
    return doc() ? xmlDocGetRootElement(doc()) : nullptr;
}

QString XMLDOMDocument::xml() const
{
    if (!doc())
        return QString();
    xmlChar* text = nullptr;
    int size = 0;
    // The dump buffer holds size bytes of UTF-8, is copied into the QString and then freed with
    // xmlFree.
    xmlDocDumpMemoryEnc(doc(), &text, &size, "UTF-8");
    const QString result = QString::fromUtf8(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return result;
}
