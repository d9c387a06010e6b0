#include <QApplication>
#include <QIcon>

#include "app/main_window.h"
#include "app/qt_dialog_services.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lattisaw/lattisaw.png")));
    lattisaw::QtDialogServices ui;
    lattisaw::MainWindow window(ui, QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
