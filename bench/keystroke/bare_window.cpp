// The reference of the cold start: a plain Qt Widgets window, shown as the program shows its own.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bonjour"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
