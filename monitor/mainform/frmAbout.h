#pragma once

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

// The program's about box: name, icon, version, the maker's notice and a link to the maker's home page.
// Shown modeless; a click on any line of the notice opens the home page and leaves the box open.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // "Version major.minor.revision", each part in decimal.
    static QString versionCaption(int major, int minor, int revision);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    std::vector<QLabel*> Label;
    QPushButton* cmdOK = nullptr;

    void Label_Click(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
