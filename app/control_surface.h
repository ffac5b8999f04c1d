#pragma once
// The controls of one shown panel, addressed by their numeric ids, as the panels' logic sees
// them. The Qt layer implements it over a Designer form; tests implement it over a map.
// Every call happens on the UI thread. A lookup of an id the panel does not have is no error:
// setters do nothing and getters return empty values.

#include <string>
#include <vector>

namespace lv {

class ControlSurface {
public:
    virtual ~ControlSurface() = default;

    // Labels, edits, buttons, group boxes, check boxes; the IP field takes and gives "a.b.c.d";
    // a list view's text is its placeholder, shown while it has no rows.
    virtual void setText(int id, const std::string& text) = 0;
    virtual std::string text(int id) const = 0;

    virtual void setEnabled(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) const = 0;

    // Check boxes and radio buttons.
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) const = 0;

    // Progress bars.
    virtual void setRange(int id, int low, int high) = 0;
    virtual void setProgress(int id, int value) = 0;
    virtual int progress(int id) const = 0;

    // Combo boxes.
    virtual void setItems(int id, const std::vector<std::string>& items) = 0;
    virtual void setCurrentIndex(int id, int index) = 0;
    virtual int currentIndex(int id) const = 0;

    // Report-style list views.
    virtual void setColumns(int id, const std::vector<std::pair<std::string, int>>& titlesAndWidths) = 0;
    virtual void clearRows(int id) = 0;
    virtual void insertRow(int id, int row, const std::vector<std::string>& cells) = 0;
    virtual void removeRow(int id, int row) = 0;
    virtual int rowCount(int id) const = 0;
    virtual std::string cellText(int id, int row, int column) const = 0;
    // The row last selected, or -1.
    virtual int selectionMark(int id) const = 0;

    // The light (weight 300) default UI font of the dead-pixel hint.
    virtual void setLightFont(int id) = 0;
};

}  // namespace lv
