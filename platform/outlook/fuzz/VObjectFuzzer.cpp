// Feeds arbitrary bytes, as a contact or calendar file, through the vCard reader, and writes back what it
// read: the writer must give a text that reads back exactly the same, and writing that again changes
// nothing, or saving such a contact would lose it.
#include "platform/outlook/VObject.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// What the contact and journal items read out of a component; none of it may fail on any value.
void readFields(const outlook::VComponent& component)
{
    for (const outlook::VProperty& p : component.properties) {
        (void)p.types();
        const QString text = outlook::unescapeText(p.value);
        // Escaping and unescaping gives the text back.
        check(outlook::unescapeText(outlook::escapeText(text)) ==
              QString(text)
                  .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                  .replace(QLatin1Char('\r'), QLatin1Char('\n')));
        (void)outlook::splitEscaped(p.value, QLatin1Char(';'));
    }
    for (const outlook::VComponent& child : component.children)
        readFields(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const QList<outlook::VComponent> read = outlook::parseComponents(input, &error);
    check(read.isEmpty() != error.isEmpty());
    for (const outlook::VComponent& component : read) {
        readFields(component);
        const QByteArray written = outlook::serialize(component);
        const QList<outlook::VComponent> back = outlook::parseComponents(written, &error);
        check(back.size() == 1 && back.first() == component);
        check(outlook::serialize(back.first()) == written);
    }
    return 0;
}
