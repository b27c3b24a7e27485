#include "netlib/pzxml/PzxmlClasses.h"

#include "netlib/pzxml/XMLDocument.h"
#include "netlib/pzxml/XMLHTTP.h"
#include "platform/com/ClassRegistry.h"

namespace pzxml {

void registerClasses()
{
    // A ProgID already known keeps its first class, so a second call changes nothing.
    ClassRegistry& registry = ClassRegistry::instance();
    registry.registerClass(XMLDocument::kProgId, XMLDocument::kClsid, [] { return new XMLDocument; });
    registry.registerClass(XMLHTTP::kProgId, XMLHTTP::kClsid, [] { return new XMLHTTP; });
}

} // namespace pzxml
