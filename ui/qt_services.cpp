/*
 * Connects the core's dispatcher, message and file-dialog hooks to Qt. QtServices installs its
 * dispatcher globally when constructed and clears it when destroyed; InstallInto hands the message
 * box sink and the file dialog to one context.
 */
#include "ui/qt_services.h"

#include "app/file_chooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace lv {

void QtUiDispatcher::post(Task task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A queued call on the application object runs the task on the application's thread when its
    // event loop next turns, whichever thread posts it.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool QtUiDispatcher::onOwnerThread() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application no thread counts as the owner.
    return app && QThread::currentThread() == app->thread();
}

void QtMessageSink::show(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

std::string ShowUpgradeFileDialog(const std::string& title, const std::string& filterText, const std::string& pattern)
{
    // Qt takes the patterns from the filter's last brackets: "files (wiu) (*wiu)".
    const QString filter = QString::fromStdString(filterText + " (" + pattern + ")");
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(title), QString(), filter)
        .toStdString();
}

QtServices::QtServices()
{
    SetUiDispatcher(&m_dispatcher);
}

void QtServices::InstallInto(AppContext& context)
{
    SetMessageSink(context, &m_messages);
    SetFileDialog(context, ShowUpgradeFileDialog);
}

QtServices::~QtServices()
{
    SetUiDispatcher(nullptr);
}

}  // namespace lv
