#pragma once
// The controls of one panel form as the panels' logic sees them: each widget that carries a
// numeric "controlId" property is reachable by that id. The map is built once, after setupUi,
// and lives no longer than the form.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/control_surface.h"

namespace lv {

// The widget under `root` whose "controlId" property is `id`, or null.
QWidget* FindControl(const QWidget* root, int id);

class FormSurface : public ControlSurface {
public:
    explicit FormSurface(QWidget* form);

    QWidget* control(int id) const;
    template <typename T>
    T* controlAs(int id) const { return qobject_cast<T*>(control(id)); }
    // Every id of the form, in no particular order.
    QList<int> ids() const { return m_controls.keys(); }

    void setText(int id, const std::string& text) override;
    std::string text(int id) const override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void setRange(int id, int low, int high) override;
    void setProgress(int id, int value) override;
    int progress(int id) const override;
    void setItems(int id, const std::vector<std::string>& items) override;
    void setCurrentIndex(int id, int index) override;
    int currentIndex(int id) const override;
    void setColumns(int id, const std::vector<std::pair<std::string, int>>& titlesAndWidths) override;
    void clearRows(int id) override;
    void insertRow(int id, int row, const std::vector<std::string>& cells) override;
    void removeRow(int id, int row) override;
    int rowCount(int id) const override;
    std::string cellText(int id, int row, int column) const override;
    int selectionMark(int id) const override;
    void setLightFont(int id) override;

    // While a long operation runs the form takes no input but through the controls `live`
    // names. What the logic enables meanwhile takes effect when the operation ends;
    // isEnabled() tells the logic's state throughout.
    void setBusy(bool busy, const std::function<bool(int id)>& live);

private:
    void applyEnabled(int id);

    QHash<int, QPointer<QWidget>> m_controls;
    QHash<int, bool> m_enabled;          // as the form starts them, then as the logic sets them
    bool m_busy = false;
    std::function<bool(int id)> m_live;  // the controls that take input while busy
};

// The text of an IPv4 field as four decimal octets; a blank or missing octet reads as 0 and a
// number above 255 as 255, as an address field control gives them.
std::string NormalizeIpText(const std::string& typed);

}  // namespace lv
