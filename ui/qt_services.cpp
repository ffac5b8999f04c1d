#include "ui/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace lv {

void QtUiDispatcher::post(Task task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool QtUiDispatcher::onOwnerThread() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void QtMessageSink::show(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QtServices::QtServices()
{
    SetUiDispatcher(&m_dispatcher);
    SetMessageSink(&m_messages);
}

QtServices::~QtServices()
{
    SetMessageSink(nullptr);
    SetUiDispatcher(nullptr);
}

}  // namespace lv
