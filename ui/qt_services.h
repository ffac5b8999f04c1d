#pragma once
// The core's services over Qt: posting to the UI thread through the event loop, and operator
// messages as modal message boxes. Installed at start-up for the life of the application.

#include "app/operator_messages.h"
#include "app/ui_thread.h"

namespace lv {

struct AppContext;

class QtUiDispatcher : public Dispatcher {
public:
    // Queues the task on the application object; dropped once the application is gone.
    void post(Task task) override;
    bool onOwnerThread() const override;
};

class QtMessageSink : public MessageSink {
public:
    // A modal box over the active window with the exact text and caption (which may be empty).
    void show(const std::string& text, const std::string& caption) override;
};

// The open-file dialog for firmware files (QFileDialog), existing files only.
std::string ShowUpgradeFileDialog(const std::string& title, const std::string& filterText, const std::string& pattern);

// Installs the dispatcher for the lifetime of the object, and restores the built-in one after.
// The message boxes and the file dialog go into the window's context.
class QtServices {
public:
    QtServices();
    // `context` must not outlive this object while it names the message sink.
    void InstallInto(AppContext& context);
    ~QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

private:
    QtUiDispatcher m_dispatcher;
    QtMessageSink m_messages;
};

}  // namespace lv
