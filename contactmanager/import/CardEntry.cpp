#include "contactmanager/import/CardEntry.h"

#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/PictureReader.h"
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

// What a TEL line is to the number columns, from its TYPE values, read as the address book reads them for its
// fields: a fax before anything else, a pager, car or main number never the home, work or mobile one.
enum class Meaning
{
    Preferred, // marked preferred and nothing else
    Home,
    Work,
    Mobile,
    WorkFax,
    Fax, // a fax said to be neither home nor work
    HomeFax,
    Other, // pager, car, main, other, untyped, and the second number of a kind this program writes
};

Meaning meaningOf(const QStringList& types)
{
    auto has = [&](const char* type) { return types.contains(QLatin1String(type)); };
    if (has("x-business2") || has("x-home2") || has("x-company-main"))
        return Meaning::Other;
    if (has("fax"))
        return has("work") ? Meaning::WorkFax : has("home") ? Meaning::HomeFax : Meaning::Fax;
    if (has("pager") || has("car"))
        return Meaning::Other;
    if (has("cell"))
        return Meaning::Mobile;
    if (has("main"))
        return Meaning::Other;
    if (has("work"))
        return Meaning::Work;
    if (has("home"))
        return Meaning::Home;
    if (has("pref") && std::all_of(types.cbegin(), types.cend(), [](const QString& t) {
            return t == QLatin1String("pref") || t == QLatin1String("voice");
        }))
        return Meaning::Preferred;
    return Meaning::Other;
}

constexpr std::array<Column, 5> kNumberColumns{ColNumber1, ColNumber2, ColNumber3, ColNumber4, ColNumber5};

} // namespace

void takeNumbers(ImportEntry& entry, const outlook::ContactItem& card, const QString& cardName)
{
    struct Number
    {
        Meaning meaning;
        QString text;
        bool placed = false;
    };
    QList<Number> numbers;
    for (const outlook::TelephoneLine& line : outlook::cardTelephoneLines(card.component()))
        if (!line.number.isEmpty())
            numbers.append({meaningOf(line.types), line.number});

    std::array<std::optional<QString>, kNumberColumns.size()> columns;
    // The first number of the first meaning the card has, in the card's order.
    auto byMeaning = [&](qsizetype column, std::initializer_list<Meaning> meanings) {
        for (const Meaning meaning : meanings)
            for (Number& number : numbers)
                if (!number.placed && number.meaning == meaning) {
                    columns[column] = number.text;
                    number.placed = true;
                    return;
                }
    };
    byMeaning(0, {Meaning::Preferred, Meaning::Home});
    byMeaning(1, {Meaning::Work});
    byMeaning(2, {Meaning::Mobile});
    byMeaning(3, {Meaning::WorkFax, Meaning::Fax, Meaning::HomeFax});
    // The rest in the card's order, each into the first column still free.
    for (Number& number : numbers) {
        if (number.placed)
            continue;
        for (qsizetype column = 0; column < qsizetype(columns.size()); ++column)
            if (!columns[column]) {
                columns[column] = number.text;
                number.placed = true;
                break;
            }
        if (!number.placed)
            basFuncs::LogToFile(ProgramLocGuru().getTranslation(
                QStringLiteral("%s has more than five telephone numbers; %s is not imported"),
                {plaintext::outsideText(cardName, fieldsize::kLongText),
                 plaintext::outsideNumber(number.text, fieldsize::kLongText)}));
    }
    // Every column is written, an empty one too: a number the card no longer holds must not stay in the row and
    // name the next caller from it after this contact.
    for (qsizetype column = 0; column < qsizetype(kNumberColumns.size()); ++column)
        entry.values[kNumberColumns[column]] = columns[column].value_or(QString());
    // "Match by number" looks for the number this card writes into Number1 (or, without one, the first number
    // it writes, in its column), so that importing the card again finds the row it wrote, whatever the card's
    // preferred and home numbers are.
    entry.matchNumber.clear();
    entry.matchColumn = ColNumber1;
    for (qsizetype column = 0; column < qsizetype(kNumberColumns.size()); ++column)
        if (columns[column]) {
            entry.matchNumber = *columns[column];
            entry.matchColumn = kNumberColumns[column];
            break;
        }
}

std::optional<QByteArray> pictureForColumn(const QByteArray& photo, picturereader::Problem* problem)
{
    const picturereader::PictureRead read = picturereader::ReadPictureBytes(photo, contactmanager::kPictureCanvas);
    if (problem)
        *problem = read.problem;
    if (read.image.isNull())
        return std::nullopt;
    QByteArray bitmap;
    if (!basApis::SavePictureToField(contactmanager::ScalePictureToCanvas(read.image),
                                     [&](const QByteArray& piece) { bitmap += piece; }))
        throw ComError(-2147467259, QStringLiteral("The contact photo could not be stored."), QStringLiteral("Import"));
    return bitmap;
}

void takePhoto(ImportEntry& entry, const outlook::ContactItem& card, const QString& displayName)
{
    if (!card.HasPicture())
        return;
    // A photo no reader takes leaves the contact without one; its names and numbers still count, and the run's
    // summary counts the photos left out.
    picturereader::Problem problem = picturereader::Problem::None;
    entry.picture = pictureForColumn(card.pictureData(), &problem);
    if (entry.picture)
        return;
    entry.photoLeftOut = problem == picturereader::Problem::None ? picturereader::Problem::Damaged : problem;
    picturereader::PictureRead why;
    why.problem = entry.photoLeftOut;
    const picturereader::ProblemText text = picturereader::DescribeProblem(why);
    QVariantList values;
    for (const QString& value : text.values)
        values.append(value);
    basFuncs::LogToFile(QStringLiteral("The contact photo of %1 cannot be read; the contact is imported without it. ")
                            .arg(displayName) +
                        ProgramLocGuru().getTranslation(text.text, values));
}

} // namespace contactimport::cardentry
