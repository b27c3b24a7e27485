#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>

class QLabel;

namespace picturereader {
class PendingRead;
}

namespace callwindows {

// How a picture file asked for a label came out.
enum class PictureShown
{
    Shown,    // the label shows it
    NotShown, // it gave no picture, or a later one that did replaced it
    Dropped,  // no answer: the reads were stopped, or the label is going (the window must not be touched then)
};

// The picture reads of one label, made on the picture thread (picturereader::ReadPictureFileLater) at the size the
// label shows them at. Once every read asked for has its answer, the label shows the picture of the last one that
// gave a picture: a picture is replaced only by a later one that loads, and a file that gives none leaves the label as
// it was, as when they were read one after the other. A party's picture place says meanwhile that it is read. A
// child of its label: it goes with the window, and its reads with it.
class PictureLoad : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(PictureShown)>;

    // The label's reads; made at the first.
    static PictureLoad* of(QLabel* target);

    // Reads the file for the label. `done`, when given, hears once how it came out.
    void read(const QString& file, Done done = {});
    // Drops the reads under way (their `done` hears Dropped); the label keeps what it shows. For a window that sets
    // or clears the label itself.
    void stop();
    // A read is under way.
    bool reading() const { return !m_reads.empty(); }

    ~PictureLoad() override;

private:
    explicit PictureLoad(QLabel* target);

    struct Read
    {
        quint64 number = 0;
        std::shared_ptr<picturereader::PendingRead> pending;
        Done done;
        bool answered = false;
        QImage picture;
    };
    void answer(quint64 number, const QImage& picture);
    void dropAll();

    QLabel* m_target;
    std::list<Read> m_reads;
    quint64 m_lastNumber = 0;
};

} // namespace callwindows
