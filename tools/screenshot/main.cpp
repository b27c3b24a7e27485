// calindo-screenshot FILE.png: saves the whole X screen of $DISPLAY as a picture, for the review screenshots
// that scripts/screenshots.sh takes.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: calindo-screenshot FILE.png" << Qt::endl;
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "calindo-screenshot: no screen" << Qt::endl;
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(args.at(0))) {
        err << "calindo-screenshot: cannot save " << args.at(0) << Qt::endl;
        return 1;
    }
    return 0;
}
