/*
 * Supplies the update check with pznet page fetches, either blocking or on the event loop, both
 * under the class's connect and total timeouts. It also supplies reply documents, made through the
 * class registry and wrapped so callers see only setXml and element lookups. The constructor
 * registers PZXML's classes before any document is made.
 */
#include "monitor/update/NetUpdateServices.h"

#include "netlib/pznet/PageFetch.h"
#include "netlib/pzxml/PzxmlClasses.h"
#include "netlib/pzxml/XMLDocument.h"
#include "platform/com/ClassRegistry.h"

#include <vector>

namespace {

class XmlReplyDocument : public basCalindo::UpdateReplyDocument
{
public:
    explicit XmlReplyDocument(std::unique_ptr<QObject> object) : m_object(std::move(object)) {}

    void setXml(const QString& text) override { document()->setXml(text); }
    QString getElementValue(const QString& path) override { return document()->getElementValue(path, 0); }

private:
    XMLDocument* document() const { return static_cast<XMLDocument*>(m_object.get()); }
    std::unique_ptr<QObject> m_object;
};

} // namespace

NetUpdateServices::NetUpdateServices()
{
    pzxml::registerClasses();
}

int NetUpdateServices::GetHTTPPage(const QString& url, QByteArray& page)
{
    std::vector<char> buffer(pznet::kPageBufferSize, '\0');
    const int status = pznet::FetchPage(url.toUtf8().constData(), buffer.data(), {kConnectTimeoutMs, kTotalTimeoutMs});
    // The page is read up to its first zero byte, and the buffer starts zero-filled, so a fetch
    // that wrote nothing yields an empty page.
    page = QByteArray(buffer.data());
    return status;
}

void NetUpdateServices::GetHTTPPageLater(const QString& url, PageDone done)
{
    pznet::FetchPageLater(
        url.toStdString(), {kConnectTimeoutMs, kTotalTimeoutMs},
        [done](const pznet::FetchedPage& page) { done(page.status, QByteArray::fromStdString(page.text)); });
}

std::unique_ptr<basCalindo::UpdateReplyDocument> NetUpdateServices::createDocument()
{
    std::unique_ptr<QObject> object = ClassRegistry::instance().create(QString::fromLatin1(XMLDocument::kClsid));
    // Any object that is not an XMLDocument is dropped, so the wrapper's static_cast always has
    // one to work on.
    if (!qobject_cast<XMLDocument*>(object.get()))
        return nullptr;
    return std::make_unique<XmlReplyDocument>(std::move(object));
}
