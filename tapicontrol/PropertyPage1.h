#pragma once

#include <QWidget>

class QLabel;

// The about page of the control for a design environment: version, description, maker and links.
class PropertyPage1 : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kWebAddress = "https://www.veloran.com";
    static constexpr const char* kGermanWebAddress = "https://www.veloran.com/de/";
    static constexpr const char* kSupportMail = "mailto:support@veloran.com?subject=Telwick%20Betatest";
    static constexpr const char* kOrderMail = "mailto:order@veloran.com?subject=Telwick%20Bestellung";

    explicit PropertyPage1(QWidget* parent = nullptr);

    QLabel* lblVersion = nullptr;
    QLabel* lblMaker = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblWebGerman = nullptr;
    QLabel* lblSupport = nullptr;
    QLabel* lblOrder = nullptr;

    // What a click on a link label opens.
    static void openLink(const QString& target, QWidget* parent);

private:
    QLabel* link(const char* name, const QString& text, const char* target);
};
