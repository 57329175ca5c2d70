import QtQuick
import Vorn.QuickAccess

// One display's card on the displays page. It checks nothing: each edit goes into its record
// first (through the delegate's model object, so a write reaches the root's rows) and then to
// the page as a callback; the UI layer's answer comes back as a new model.
Rectangle {
    id: row_card
    objectName: "DisplayOverrideRow"

    // The row's record (the delegate's model object) and its index in the rows, from the page's
    // repeater.
    required property var model
    required property int index
    property bool edits_locked: false

    signal edit_display_override(string text, int row, int aspect_index)
    signal reset_display_override(int row)
    signal edit_display_refresh(int row, string text)

    readonly property string display_name: model.display_name
    readonly property string diagonal_label: display_name + " diagonal in inches"
    readonly property string aspect_label: display_name + " physical aspect ratio"
    readonly property string refresh_label:
        display_name + " refresh rate in hertz; empty uses detected rate"
    // The problem, else the size; "EDID · " marks a size taken from the EDID.
    readonly property string info_text: model.problem_text !== "" ? model.problem_text
        : model.diagonal_text !== "" ? model.physical_size_text
        : model.edid_diagonal_text !== "" ? "EDID · " + model.physical_size_text
        : model.physical_size_text
    // Only the fields grow with the card; they never go below the stock field's least width.
    readonly property real content_width: width - 20
    readonly property real diagonal_width: Math.max(120, content_width - 8 - 16 - 8 - 112)
    readonly property real refresh_width: Math.max(120, content_width - 8 - 24)

    height: 184
    radius: 12
    color: Theme.surface

    component RowText: PlainText {
        color: Theme.on_surface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        objectName: "header_column"
        x: 10
        y: 10
        width: row_card.content_width
        height: 38
        RowText {
            objectName: "display_name_text"
            width: parent.width
            height: 20
            text: row_card.display_name
            font.pixelSize: 16
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        RowText {
            objectName: "resolution_text"
            y: 22
            width: parent.width
            height: 16
            text: row_card.model.native_resolution_text
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }

    Item {
        objectName: "size_row"
        x: 10
        y: 52
        width: row_card.content_width
        height: 48
        DecimalField {
            id: diagonal_field
            objectName: "diagonal_field"
            width: row_card.diagonal_width
            height: 48
            linked_text: row_card.model.diagonal_text
            placeholderText: row_card.model.edid_diagonal_text !== ""
                             ? row_card.model.edid_diagonal_text : "Size"
            enabled: !row_card.edits_locked
            Accessible.name: row_card.diagonal_label
            onText_edited: (value) => {
                // Only the accessible set-value reaches a disabled field.
                if (row_card.edits_locked) {
                    text = linked_text
                    return
                }
                row_card.model.diagonal_text = value
                if (value !== "")
                    row_card.edit_display_override(value, row_card.index, aspect_dropdown.current_index)
                else
                    row_card.reset_display_override(row_card.index)
            }
        }
        RowText {
            objectName: "diagonal_unit_text"
            x: row_card.diagonal_width + 8
            width: 16
            height: 48
            text: "in"
            font.pixelSize: 12
            verticalAlignment: Text.AlignVCenter
        }
        DropDown {
            id: aspect_dropdown
            objectName: "aspect_dropdown"
            x: row_card.diagonal_width + 32
            width: 112
            height: 48
            model: Choices.display_aspect_choices
            current_index: row_card.model.aspect_index
            input_enabled: !row_card.edits_locked && diagonal_field.text !== ""
            accessible_label: row_card.aspect_label
            onCurrent_index_edited: (index) => row_card.model.aspect_index = index
            onSelected: row_card.edit_display_override(diagonal_field.text, row_card.index,
                                                       current_index)
        }
    }

    Item {
        objectName: "refresh_row"
        x: 10
        y: 104
        width: row_card.content_width
        height: 48
        DecimalField {
            objectName: "refresh_field"
            width: row_card.refresh_width
            height: 48
            linked_text: row_card.model.refresh_text
            placeholderText: row_card.model.detected_refresh_text
            enabled: !row_card.edits_locked
            Accessible.name: row_card.refresh_label
            onText_edited: (value) => {
                if (row_card.edits_locked) {
                    text = linked_text
                    return
                }
                row_card.model.refresh_text = value
                row_card.edit_display_refresh(row_card.index, value)
            }
        }
        RowText {
            objectName: "refresh_unit_text"
            x: row_card.refresh_width + 8
            width: 24
            height: 48
            text: "Hz"
            font.pixelSize: 12
            verticalAlignment: Text.AlignVCenter
        }
    }

    RowText {
        objectName: "edid_info_text"
        x: 10
        y: 156
        width: row_card.content_width
        height: 16
        text: row_card.info_text
        font.pixelSize: 12
        elide: Text.ElideRight
        color: row_card.model.problem_text !== "" ? Theme.error : Theme.on_surface
    }
}
