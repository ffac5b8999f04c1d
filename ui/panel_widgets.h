#pragma once
// The three panels as widgets: each holds its Designer form, the id map over it and the
// panel's logic. Every click of a button, check box or radio button and every choice in a
// combo box goes to the logic's OnCommand with the control's id; the widget's end is the
// logic's OnDestroy.

#include <QWidget>

#include <memory>

#include "panels/image_panel.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"
#include "ui/form_surface.h"

namespace Ui {
class NetworkPanelForm;
class ImagePanelForm;
class PtzPanelForm;
}  // namespace Ui

namespace lv {

class PanelWidget : public QWidget {
    Q_OBJECT
public:
    ~PanelWidget() override;
    FormSurface& surface() { return *m_surface; }
    // A long operation runs: no input but through the controls the logic keeps live.
    void setBusy(bool busy);

protected:
    PanelWidget(AppContext& context, std::unique_ptr<PanelLogic> logic, QWidget* parent);
    // Called by the subclass once its form is set up: maps the ids, wires the commands and
    // runs the logic's creation step.
    void attach();
    PanelLogic& logic() { return *m_logic; }

private:
    AppContext& m_context;
    std::unique_ptr<PanelLogic> m_logic;
    std::unique_ptr<FormSurface> m_surface;
};

class NetworkPanelWidget : public PanelWidget {
    Q_OBJECT
public:
    explicit NetworkPanelWidget(AppContext& context, QWidget* parent = nullptr);
    ~NetworkPanelWidget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NetworkPanel* m_net = nullptr;   // owned by the base
    std::unique_ptr<Ui::NetworkPanelForm> m_form;
};

class ImagePanelWidget : public PanelWidget {
    Q_OBJECT
public:
    explicit ImagePanelWidget(AppContext& context, QWidget* parent = nullptr);
    ~ImagePanelWidget() override;

private:

    std::unique_ptr<Ui::ImagePanelForm> m_form;
};

class PtzPanelWidget : public PanelWidget {
    Q_OBJECT
public:
    explicit PtzPanelWidget(AppContext& context, QWidget* parent = nullptr);
    ~PtzPanelWidget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PtzPanel* m_ptz = nullptr;   // owned by the base
    std::unique_ptr<Ui::PtzPanelForm> m_form;
};

// The panel of tab 0, 1 or 2.
PanelWidget* CreatePanelWidget(AppContext& context, int tab, QWidget* parent);

// The form of tab 0, 1 or 2 as its file describes it, with no logic behind it.
QWidget* CreateBareForm(int tab, QWidget* parent);

}  // namespace lv
