#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class Telwick;

// The settings page of the control for a design environment: the file name of the event log.
class PropertyPage2 : public QWidget
{
    Q_OBJECT

public:
    explicit PropertyPage2(QWidget* parent = nullptr);

    // The controls the page is shown for; the text box shows the first one's LogFileName.
    void SelectionChanged(const QList<Telwick*>& selected);
    // Writes the text box to the first selected control.
    void ApplyChanges();
    bool changed() const { return m_changed; }

    QLineEdit* txtLogFileName = nullptr;

signals:
    // An edit made the page differ from the control: the frame enables its Apply button.
    void Changed();

private:
    QList<QPointer<Telwick>> m_selected;
    bool m_changed = false;
    bool m_loading = false;
};
