#pragma once

#include <QObject>
#include <QString>
#include <libxml/tree.h>
#include <memory>

// The document object under an XMLDocument: one libxml2 document, or none after a text that did not
// load. Several XMLDocument objects may share one.
class XMLDOMDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString xml READ xml)

public:
    explicit XMLDOMDocument(QObject* parent = nullptr);
    ~XMLDOMDocument() override;

    // Takes ownership of the document (null: empty).
    void reset(xmlDocPtr doc);
    // Shares the other's document.
    void share(const XMLDOMDocument& other);

    xmlDocPtr doc() const { return m_doc ? m_doc->doc : nullptr; }
    // The document element, or null.
    xmlNodePtr root() const;
    // The serialised document; empty for an empty document.
    QString xml() const;

private:
    struct Holder
    {
        xmlDocPtr doc = nullptr;
        ~Holder();
    };
    std::shared_ptr<Holder> m_doc;
};
