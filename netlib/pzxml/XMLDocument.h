#pragma once

#include "common/ErrInfo.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <libxml/tree.h>
#include <vector>

class XMLDOMDocument;

Q_DECLARE_METATYPE(ErrInfo)

// A document whose elements are addressed by a path text and an index, so that callers never handle
// nodes. A path is element names joined by "/" with optional attribute tests ("Errors/Error[@ID='5']"),
// matching at any depth in document order; one leading "/" is dropped, and a path that still begins
// with "/" is taken from the document's root. Members either swallow their failures (and then change
// nothing) or raise them as ComError; counts are 16-bit.
class XMLDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString xml READ xml WRITE setXml)
    Q_PROPERTY(QObject* XMLDOM READ XMLDOM WRITE setXMLDOM)
    Q_PROPERTY(QString State READ State)

public:
    static constexpr const char* kProgId = "PZXML.XMLDocument";
    static constexpr const char* kClsid = "{8369B309-B777-4096-886A-BA85814E9128}";
    // The declaration put in front of every loaded text.
    static inline const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\"?>\r\n");

    explicit XMLDocument(QObject* parent = nullptr);
    ~XMLDocument() override;

    // Loads the text as a new document; a text that does not load leaves an empty document.
    void setXml(const QString& text);
    QString xml() const;

    Q_INVOKABLE void removeAttribute(const QString& sAttributeID, const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE void addElement(const QString& sName, const QString& sValue,
                                const QString& sParentXSLPattern = QString(), qint16 nID = 0);
    Q_INVOKABLE bool CreateEmptyDocument();
    Q_INVOKABLE void addAttribute(const QString& sAttributeID, const QString& sValue, const QString& sXSLPattern,
                                  qint16 nID = 0);
    Q_INVOKABLE QString getAttributeValue(const QString& sAttributeID, const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE qint16 getElementCount(const QString& sXSLPattern);
    Q_INVOKABLE QString getElementValue(const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE qint16 getAttributeCount(const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE QString getElementXML(const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE qint16 getNodeCount(const QString& sXSLPattern);
    Q_INVOKABLE void handleRuntimeError(const QString& sModule, const QString& sProcedure, const ErrInfo& oErr,
                                        qint32 lErrLine);
    Q_INVOKABLE void removeElement(const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE void removeNode(const QString& sXSLPattern, qint16 nID = 0);
    Q_INVOKABLE void setAttributeValue(const QString& sAttributeID, const QString& sValue, const QString& sXSLPattern,
                                       qint16 nID = 0);
    Q_INVOKABLE void setElementValue(const QString& sXSLPattern, const QString& sValue, qint16 nID = 0);
    Q_INVOKABLE void setNodeValue(const QString& sXSLPattern, const QString& sValue, qint16 nID = 0);
    QObject* XMLDOM() const;
    void setXMLDOM(QObject* document);
    QString State();
    Q_INVOKABLE void setState(const QString& sState, qint16 nStateID = -1);
    // Validates the document against the DTD file under that document type name: "ok", or the parser's
    // reason. The document itself stays as it is.
    Q_INVOKABLE QString ValidateXMLDTD(const QString& sDTDPath, const QString& sDocTypeName);

    // Removes a leading XML declaration: up to the first ">" when the first "xml" of the text follows "<"
    // and a "?" with nothing but blanks beside it. Throws ComError 6 when that "xml" lies beyond what a
    // 16-bit position holds.
    static QString StripXmlDeclaration(const QString& text);
    // The same, then a document type declaration that follows.
    static QString StripXmlProlog(const QString& text);
    // The XPath expression for a path, or empty when the document has no element to name.
    QString NormalizePattern(const QString& pattern) const;

private:
    // The elements the path matches, in document order; throws ComError for a path that is no valid
    // expression.
    std::vector<xmlNodePtr> matches(const QString& pattern) const;
    // Item nID of the matches; throws ComError 91 when there is none.
    xmlNodePtr match(const QString& pattern, qint16 nID) const;

    XMLDOMDocument* m_dom;
};
