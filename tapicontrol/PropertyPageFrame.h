#pragma once

#include <QDialog>
#include <QList>

class PropertyPage1;
class PropertyPage2;
class QDialogButtonBox;
class QPushButton;
class Telwick;

// The frame a design environment shows the control's pages in: the settings page, then the about page, with
// OK, Cancel and Apply. The running programs never open it.
class PropertyPageFrame : public QDialog
{
    Q_OBJECT

public:
    explicit PropertyPageFrame(const QList<Telwick*>& selected, QWidget* parent = nullptr);

    PropertyPage2* settingsPage() const { return m_settings; }
    PropertyPage1* aboutPage() const { return m_about; }
    QPushButton* applyButton() const;

private:
    PropertyPage2* m_settings = nullptr;
    PropertyPage1* m_about = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
