#include "callwindows/PictureLoad.h"

#include "callwindows/PartyPicture.h"
#include "common/PictureReadLater.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace callwindows {

namespace {

const QString kName = QStringLiteral("pictureLoad");

} // namespace

PictureLoad::PictureLoad(QLabel* target) : QObject(target), m_target(target)
{
    setObjectName(kName);
}

PictureLoad::~PictureLoad()
{
    // The label is going: nothing of it is touched any more.
    dropAll();
}

PictureLoad* PictureLoad::of(QLabel* target)
{
    if (auto* load = target->findChild<PictureLoad*>(kName, Qt::FindDirectChildrenOnly))
        return load;
    return new PictureLoad(target);
}

void PictureLoad::read(const QString& file, Done done)
{
    Read read;
    read.number = ++m_lastNumber;
    read.done = std::move(done);
    const quint64 number = read.number;
    if (file.isEmpty()) {
        // Nothing to read: answered from the event loop as any other, without waiting for the picture thread.
        QTimer::singleShot(0, this, [this, number] { answer(number, QImage()); });
    } else {
        // Read for the label's device pixels; a label not laid out yet reads at the frame's size.
        const QSize place = m_target->size().isEmpty() ? QSize(82, 102) : m_target->size();
        read.pending = picturereader::ReadPictureFileLater(
            file, place * m_target->devicePixelRatioF(), this,
            [this, number](const picturereader::PictureRead& answered) { answer(number, answered.image); });
        if (auto* place = dynamic_cast<PartyPicture*>(m_target))
            place->setReading(true);
    }
    m_reads.push_back(std::move(read));
}

void PictureLoad::answer(quint64 number, const QImage& picture)
{
    bool waiting = false;
    for (Read& read : m_reads) {
        if (read.number == number) {
            read.answered = true;
            read.picture = picture;
        }
        waiting = waiting || !read.answered;
    }
    if (waiting || m_reads.empty())
        return;
    std::list<Read> answered;
    answered.swap(m_reads);
    if (auto* place = dynamic_cast<PartyPicture*>(m_target))
        place->setReading(false);
    const Read* shown = nullptr;
    for (const Read& read : answered)
        if (!read.picture.isNull())
            shown = &read;
    if (shown)
        m_target->setPixmap(QPixmap::fromImage(shown->picture));
    // Each hears how it came out; what one does may ask for further reads.
    for (Read& read : answered)
        if (read.done)
            read.done(&read == shown ? PictureShown::Shown : PictureShown::NotShown);
}

void PictureLoad::stop()
{
    if (auto* place = dynamic_cast<PartyPicture*>(m_target))
        place->setReading(false);
    dropAll();
}

void PictureLoad::dropAll()
{
    std::list<Read> dropped;
    dropped.swap(m_reads);
    for (Read& read : dropped) {
        if (read.pending)
            read.pending->stop();
        if (read.done)
            read.done(PictureShown::Dropped);
    }
}

} // namespace callwindows
