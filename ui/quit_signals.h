#pragma once
// SIGTERM (a desktop logout, `kill`) and SIGINT (Ctrl+C in a terminal) end the program the way
// closing its window does: the event loop is asked to quit, and the program's normal stop order
// runs after it (connections told to stop and joined, jobs stopped, playback closed), exit
// status 0. A second signal, should the first not get through, ends the program at once.

#include <QObject>

class QSocketNotifier;

namespace lv {

class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one object may exist at a time. UI thread, after the
    // application object exists.
    QuitOnSignals();
    // Puts the handlers that were there before back.
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    bool installed() const { return m_installed; }

private:
    void OnSignalByte();

    // The handler writes the signal's number into this pipe, which is all it may safely do;
    // the notifier reads it on the UI thread.
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

}  // namespace lv
