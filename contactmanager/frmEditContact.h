#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QVariant>
#include <array>
#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;

namespace picturereader {
class PendingRead;
struct PictureRead;
} // namespace picturereader

namespace contactmanager {

class MainForm;

// Shows one contact of the contact table for editing, creates a new one or deletes the shown one. Always a
// top-level window: opened from the list it outlives the list, under "/command=" it is the program's only one.
class frmEditContact : public QDialog
{
    Q_OBJECT
public:
    // list: the list to reload after a change (may go away meanwhile; it never owns the editor).
    explicit frmEditContact(MainForm* list);
    ~frmEditContact() override;

    // Loads the contact with the key and shows the editor (modal for the rest of the program when asked).
    // A key that no row has gives an empty editor whose Save adds a new contact with a new key.
    void ShowWithContact(const QString& sGUID, bool modal = false);
    // An empty editor for a new contact with the number, name and extra text filled in; always modal.
    void ShowWithNewContact(const QString& sNumber, const QString& sName, const QString& sExtra);

    bool Changed() const { return m_changed; }
    void setChanged(bool changed);
    bool hasPicture() const { return bHasPicture; }
    // The full canvas's picture, what Save stores.
    QImage canvasPicture() const { return m_canvas; }

    // Save as the button runs it; true when the row was written. While a chosen picture is still read, nothing is
    // written yet: the save is made once the picture is read, and the editor closes then.
    bool btnSave_Click();
    void btnDelete_Click();
    // Loads a picture file onto the canvas (the file dialog's choice), read off the window's thread: the picture
    // place says meanwhile that it is being read, and pictureChosen tells the end. A file that gives no picture is
    // reported. A picture chosen, or removed, while another is still read replaces it.
    void choosePicture(const QString& fileName);
    // A chosen picture is being read.
    bool readingPicture() const { return m_pictureRead != nullptr; }
    void removePicture();

signals:
    // The chosen picture file has been read: taken onto the canvas, or not (the user was told why).
    void pictureChosen(bool taken);

public:
    // The eight text boxes in the order first name, last name, extra, numbers 1 to 5.
    std::array<QLabel*, 8> labels{};
    std::array<QLineEdit*, 8> boxes{};
    QLineEdit* txtFirstName = nullptr;
    QLineEdit* txtLastName = nullptr;
    QLineEdit* txtExtra = nullptr;
    QLabel* lblPicture = nullptr;
    QToolButton* btnPicture = nullptr;
    // Says, while a save waits for the chosen picture, that it waits and how to leave it.
    QLabel* lblSaveWaits = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDelete = nullptr;
    QFileDialog* dlgImage = nullptr;
    QMenu* mnuPic = nullptr;
    QAction* mnuRemoveImage = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void btnPicture_Click();
    void ShowPictureOnButton();
    // The picture place as it is now, paled, saying that a picture is being read.
    void showPictureReading();
    bool takeChosenPicture(const QString& fileName, const picturereader::PictureRead& read);
    // The save asked for while the picture was read, made now that it is (`taken`: the picture could be used).
    void saveWaitingForPicture(bool taken);
    // The chosen picture is no longer wanted: its read stops, and a save waiting for it is not made.
    void dropPictureRead();
    // Shows, or hides, that a save waits for the chosen picture.
    void showSaveWaiting(bool waiting);
    // Closing while a save waits for a picture the system has not given yet (a mount gone away may never give it):
    // saved now without it, left unsaved, or waited for on. True when the editor may close.
    bool leaveSaveWaiting();
    void showEditor(bool modal);
    void edited(int box, const QString& text);
    QString tr_(const QString& text) const;

    QPointer<MainForm> m_list;
    QString sContactKey;
    QVariant m_keyValue; // the key as the contact's row holds it
    bool bNewContact = true;
    bool bHasPicture = false;
    QString m_pictureFile; // the picture file last chosen, where the chooser opens next
    bool m_changed = false;
    bool m_closing = false;
    QImage m_canvas;
    std::array<QString, 8> m_previous;
    std::shared_ptr<picturereader::PendingRead> m_pictureRead;
    QString m_pictureReadFile;            // the file of the picture being read
    bool m_pictureTaken = false;          // the picture read last could be used
    bool m_askingToLeave = false;         // the box asks whether to leave a waiting save
    bool m_saveWhenRead = false;          // Save (or Yes to closing) came while the picture was read
    bool m_saveEnabledBeforeRead = false; // Save's state before the choice, for a picture that cannot be used
};

} // namespace contactmanager
