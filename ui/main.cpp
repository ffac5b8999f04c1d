#include <QApplication>
#include <QMainWindow>

#include "app/settings.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    lv::LoadSettings();
    QMainWindow window;
    window.setWindowTitle("Lumivane(V8.3.0.8)");
    window.show();
    return app.exec();
}
