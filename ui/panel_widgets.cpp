/*
 * Builds the panels' widgets in one order: the subclass sets up its Designer form, then attach()
 * maps the ids, connects the controls to the logic and runs the logic's creation step. Busy state
 * goes on to the id map, filtered by the logic's LiveWhileBusy. The network and PTZ panels also
 * watch their list's viewport and hand events there to their logic.
 */
#include "ui/panel_widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QTableWidget>

#include "ui_image_panel.h"
#include "ui_network_panel.h"
#include "ui_ptz_panel.h"

namespace lv {

PanelWidget::PanelWidget(AppContext& context, std::unique_ptr<PanelLogic> logic, QWidget* parent)
    : QWidget(parent), m_context(context), m_logic(std::move(logic))
{
}

PanelWidget::~PanelWidget()
{
    // The controls still exist here; they go with the base QWidget afterwards.
    m_logic->OnDestroy();
}

void PanelWidget::attach()
{
    m_surface = std::make_unique<FormSurface>(this);
    for (int id : m_surface->ids()) {
        QWidget* w = m_surface->control(id);
        // Check boxes and radio buttons count as buttons here; clicked and activated come only
        // from the user, so the logic's own setChecked or setCurrentIndex never calls it back.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_logic->OnCommand(id); });
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            connect(combo, &QComboBox::activated, this, [this, id] { m_logic->OnCommand(id); });
    }
    // Last, so the logic gets a surface whose ids are all mapped and wired.
    m_logic->OnCreate(*m_surface, m_context);
}

void PanelWidget::setBusy(bool busy)
{
    // Needs attach() to have run first. The surface keeps this filter; it holds the logic, not the
    // widget, and both go with the widget.
    m_surface->setBusy(busy, [logic = m_logic.get()](int id) { return logic->LiveWhileBusy(id); });
}

NetworkPanelWidget::NetworkPanelWidget(AppContext& context, QWidget* parent)
    : PanelWidget(context, std::make_unique<NetworkPanel>(), parent), m_form(std::make_unique<Ui::NetworkPanelForm>())
{
    // The logic made in the initializer list is a NetworkPanel, so the cast holds.
    m_net = static_cast<NetworkPanel*>(&logic());
    m_form->setupUi(this);
    // A double click anywhere in the list counts, on a row or on empty space.
    m_form->cameraList->viewport()->installEventFilter(this);
    attach();
}

NetworkPanelWidget::~NetworkPanelWidget() = default;

bool NetworkPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter returns false, so the list still gets the double click after the logic.
    if (watched == m_form->cameraList->viewport() && event->type() == QEvent::MouseButtonDblClick)
        m_net->OnListDoubleClick();
    return PanelWidget::eventFilter(watched, event);
}

ImagePanelWidget::ImagePanelWidget(AppContext& context, QWidget* parent)
    : PanelWidget(context, std::make_unique<ImagePanel>(), parent), m_form(std::make_unique<Ui::ImagePanelForm>())
{
    m_form->setupUi(this);
    attach();
}

ImagePanelWidget::~ImagePanelWidget() = default;

PtzPanelWidget::PtzPanelWidget(AppContext& context, QWidget* parent)
    : PanelWidget(context, std::make_unique<PtzPanel>(), parent), m_form(std::make_unique<Ui::PtzPanelForm>())
{
    m_ptz = static_cast<PtzPanel*>(&logic());
    m_form->setupUi(this);
    m_form->presetList->viewport()->installEventFilter(this);
    attach();
}

PtzPanelWidget::~PtzPanelWidget() = default;

bool PtzPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // After the press has moved the selection, as a list's click notification comes.
    if (watched == m_form->presetList->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_ptz->OnListClick();
    return PanelWidget::eventFilter(watched, event);
}

PanelWidget* CreatePanelWidget(AppContext& context, int tab, QWidget* parent)
{
    // Any other index gives null, which MainWindow::ShowPanel checks.
    switch (tab) {
    case 0: return new NetworkPanelWidget(context, parent);
    case 1: return new ImagePanelWidget(context, parent);
    case 2: return new PtzPanelWidget(context, parent);
    default: return nullptr;
    }
}

QWidget* CreateBareForm(int tab, QWidget* parent)
{
    auto* form = new QWidget(parent);
    switch (tab) {
    // setupUi parents the controls to `form`, so they stay after the temporary form object is
    // gone; an unknown tab leaves the widget empty.
    case 0: Ui::NetworkPanelForm().setupUi(form); break;
    case 1: Ui::ImagePanelForm().setupUi(form); break;
    case 2: Ui::PtzPanelForm().setupUi(form); break;
    default: break;
    }
    return form;
}

}  // namespace lv
