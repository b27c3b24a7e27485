#pragma once

#include <QLabel>

namespace callwindows {

// The picture place of a call's party, stretched to its size: the party's picture when one is set, else the
// default picture of a caller without one. The default is only painted, never set, so the place holds no picture
// of its own (`pixmap()` stays null) and any picture set later replaces it whole.
class PartyPicture : public QLabel
{
public:
    explicit PartyPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace callwindows
