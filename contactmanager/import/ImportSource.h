#pragma once

#include "common/PictureReader.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace contactimport {

// The columns an entry fills, in the order they are written; their names are the Data settings of the
// same name.
enum Column
{
    ColFirstName,
    ColLastName,
    ColExtraField,
    ColNumber1,
    ColNumber2,
    ColNumber3,
    ColNumber4,
    ColNumber5,
    kColumnCount
};

// One source entry, read whole before anything is written.
struct ImportEntry
{
    // What the matching rules compare: the names, and the number the entry writes into the number column
    // `matchColumn` (Number1, or the first it writes when it writes none there).
    QString firstName;
    QString lastName;
    QString matchNumber;
    int matchColumn = ColNumber1;
    // The key of a new row, and for the Skype friends also the match key.
    QString key;
    // A column left unset is not written, so an updated row keeps its value.
    std::array<std::optional<QString>, kColumnCount> values;
    // The picture step's result; none leaves Picture as it is (Null in a new row).
    std::optional<QByteArray> picture;
    // Why the entry's photo was left out, when it brought one that cannot be read.
    picturereader::Problem photoLeftOut = picturereader::Problem::None;
};

// Where the entries of a run come from. Every failure is thrown (ComError, DbError or
// std::exception); where it is thrown decides whether one entry or the whole run fails.
class ImportSource
{
public:
    virtual ~ImportSource() = default;

    // Makes sure the source can be read, before the contact table is touched: a throw ends the run.
    virtual void check() = 0;
    // How many progress steps the run may take (the progress bar's maximum before it is made at least 1).
    virtual qint64 total() = 0;
    // Moves to the next entry; false when there is none. A throw ends the run.
    virtual bool next() = 0;
    // The current entry's display text; a throw fails that entry.
    virtual QString displayText() = 0;
    // The current entry's values, its picture step included; a throw fails that entry.
    virtual ImportEntry read() = 0;
};

} // namespace contactimport
