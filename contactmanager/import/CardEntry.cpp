#include "contactmanager/import/CardEntry.h"

#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "contactmanager/ScalePictureToCanvas.h"
#include "contactmanager/basApis.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"

#include <algorithm>
#include <array>

namespace contactimport::cardentry {

namespace {

// A telephone field's place in the address book's table of fields, looked up by its property name.
int field(const char* property)
{
    return outlook::telephone::indexOf(QLatin1String(property));
}

constexpr std::array<Column, 5> kNumberColumns{ColNumber1, ColNumber2, ColNumber3, ColNumber4, ColNumber5};

} // namespace

void takeNumbers(ImportEntry& entry, const outlook::ContactItem& card, const QString& cardName)
{
    struct Number
    {
        int field;
        int position; // the TEL's place in the card
        QString text;
    };
    QList<Number> numbers;
    for (int field = 0; field < outlook::telephone::kFieldCount; ++field) {
        const QString text = card.telephone(field);
        if (!text.isEmpty())
            numbers.append({field, card.telephonePosition(field), text});
    }
    std::sort(numbers.begin(), numbers.end(), [](const Number& a, const Number& b) { return a.position < b.position; });

    std::array<std::optional<QString>, kNumberColumns.size()> columns;
    QList<bool> placed(numbers.size(), false);
    auto byMeaning = [&](qsizetype column, std::initializer_list<int> fields) {
        for (const int field : fields)
            for (qsizetype i = 0; i < numbers.size(); ++i)
                if (!placed[i] && numbers[i].field == field) {
                    columns[column] = numbers[i].text;
                    placed[i] = true;
                    return;
                }
    };
    static const int primary = field("PrimaryTelephoneNumber"), home = field("HomeTelephoneNumber"),
                     business = field("BusinessTelephoneNumber"), mobile = field("MobileTelephoneNumber"),
                     businessFax = field("BusinessFaxNumber"), homeFax = field("HomeFaxNumber");
    byMeaning(0, {primary, home});
    byMeaning(1, {business});
    byMeaning(2, {mobile});
    byMeaning(3, {businessFax, homeFax});
    // The rest in the card's order, each into the first column still free.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (placed[i])
            continue;
        for (qsizetype column = 0; column < qsizetype(columns.size()); ++column)
            if (!columns[column]) {
                columns[column] = numbers[i].text;
                placed[i] = true;
                break;
            }
        if (!placed[i])
            basFuncs::LogToFile(ProgramLocGuru().getTranslation(
                QStringLiteral("%s has more than five telephone numbers; %s is not imported"),
                {plaintext::outsideText(cardName, fieldsize::kLongText),
                 plaintext::outsideNumber(numbers[i].text, fieldsize::kLongText)}));
    }
    for (qsizetype column = 0; column < qsizetype(kNumberColumns.size()); ++column) {
        if (columns[column])
            entry.values[kNumberColumns[column]] = *columns[column];
        else if (kNumberColumns[column] != ColNumber5)
            entry.values[kNumberColumns[column]] = QString();
    }
}

std::optional<QByteArray> pictureForColumn(const QByteArray& photo)
{
    const QImage image = basApis::LoadPictureBytes(photo);
    if (image.isNull())
        return std::nullopt;
    QByteArray bitmap;
    if (!basApis::SavePictureToField(contactmanager::ScalePictureToCanvas(image),
                                     [&](const QByteArray& piece) { bitmap += piece; }))
        throw ComError(-2147467259, QStringLiteral("The contact photo could not be stored."), QStringLiteral("Import"));
    return bitmap;
}

void takePhoto(ImportEntry& entry, const outlook::ContactItem& card, const QString& displayName)
{
    if (!card.HasPicture())
        return;
    // A photo no reader takes leaves the contact without one; its names and numbers still count.
    entry.picture = pictureForColumn(card.pictureData());
    if (!entry.picture)
        basFuncs::LogToFile(
            QStringLiteral("The contact photo of %1 is no picture that can be read; the contact is imported without it")
                .arg(displayName));
}

} // namespace contactimport::cardentry
