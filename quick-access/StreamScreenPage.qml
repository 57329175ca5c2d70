import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The stream-only screen editor. Like the manual reference page it computes nothing: an edit
// reaches the root through its link before `changed`, and the page shows what the handler wrote.
Item {
    id: page
    objectName: "StreamScreenPage"
    width: 384
    height: 544
    implicitHeight: page_column.implicitHeight + 32

    property string width_text: "3840"
    property string height_text: "2160"
    property string diagonal_text: ""
    property string refresh_text: "60"
    property int aspect_index: 1
    property int orientation_index: 0
    property string width_suggestion: ""
    property string width_completion: ""
    property string height_suggestion: ""
    property string height_completion: ""
    property string error_text: ""
    property string summary_title_text: "Configure the streaming screen"
    property string summary_detail_text: "Reference geometry determines the virtual mode"

    signal close()
    signal save()
    signal changed()
    signal width_text_edited(string value)
    signal height_text_edited(string value)
    signal diagonal_text_edited(string value)
    signal refresh_text_edited(string value)
    signal aspect_index_edited(int index)
    signal orientation_index_edited(int index)

    Keys.onPressed: (event) => {
        if (KeyInput.is_escape(event)) {
            page.close()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    // A captioned drop-down row: the label 132 wide, the drop-down filling the rest.
    component LabelledChoice: Item {
        id: choice_row
        property alias label: row_label.text
        property alias label_name: row_label.objectName
        default property alias drop_down: cell.data
        x: 12
        width: parent.width - 24
        height: 48
        PlainText {
            id: row_label
            width: 132
            height: 48
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
            color: Theme.on_surface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            id: cell
            x: 148
            width: choice_row.width - 148
            height: 48
        }
    }

    Rectangle {
        objectName: "page_background"
        anchors.fill: parent
        color: Theme.background

        ColumnLayout {
            id: page_column
            x: 16
            y: 16
            width: parent.width - 32
            height: parent.height - 32
            spacing: 8

            EditorHeader {
                objectName: "header"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                title: "Streaming screen"
                back_label: "Back to mapping group"
                onBack: page.close()
            }

            EditorCard {
                id: mode_card
                objectName: "mode_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                title: "Screen mode"
                title_item.height: Math.max(12, Math.ceil(title_item.implicitHeight))
                // Rows follow the title, 8 apart; a tall title pushes them into the bottom padding.
                readonly property real rows_top: 12 + title_item.height + 8

                CardRow {
                    objectName: "size_row"
                    y: mode_card.rows_top
                    SuggestionField {
                        objectName: "width_field"
                        text: page.width_text
                        placeholder: "Width px"
                        accessible_label: "Streaming screen width in pixels"
                        suggestion: page.width_suggestion
                        completion: page.width_completion
                        onText_edited: (value) => page.width_text_edited(value)
                        onEdited: page.changed()
                    }
                    SuggestionField {
                        objectName: "height_field"
                        text: page.height_text
                        placeholder: "Height px"
                        accessible_label: "Streaming screen height in pixels"
                        suggestion: page.height_suggestion
                        completion: page.height_completion
                        onText_edited: (value) => page.height_text_edited(value)
                        onEdited: page.changed()
                    }
                }
                CardRow {
                    objectName: "diagonal_refresh_row"
                    y: mode_card.rows_top + 56
                    DecimalField {
                        objectName: "diagonal_field"
                        linked_text: page.diagonal_text
                        placeholderText: "Diagonal in"
                        Accessible.name: "Streaming screen diagonal in inches"
                        onText_edited: (value) => {
                            page.diagonal_text_edited(value)
                            page.changed()
                        }
                    }
                    DecimalField {
                        objectName: "refresh_field"
                        linked_text: page.refresh_text
                        placeholderText: "Refresh Hz"
                        Accessible.name: "Streaming screen refresh rate in hertz"
                        onText_edited: (value) => {
                            page.refresh_text_edited(value)
                            page.changed()
                        }
                    }
                }
                LabelledChoice {
                    objectName: "aspect_row"
                    y: mode_card.rows_top + 112
                    label: "Screen ratio"
                    label_name: "aspect_label"
                    DropDown {
                        objectName: "aspect_dropdown"
                        anchors.fill: parent
                        model: Choices.aspect_ratio_choices
                        current_index: page.aspect_index
                        accessible_label: "Streaming screen physical aspect ratio"
                        onCurrent_index_edited: (index) => page.aspect_index_edited(index)
                        onSelected: page.changed()
                    }
                }
                LabelledChoice {
                    objectName: "orientation_row"
                    y: mode_card.rows_top + 168
                    label: "Direction"
                    label_name: "orientation_label"
                    DropDown {
                        objectName: "orientation_dropdown"
                        anchors.fill: parent
                        model: Choices.orientation_choices
                        current_index: page.orientation_index
                        accessible_label: "Streaming screen orientation"
                        onCurrent_index_edited: (index) => page.orientation_index_edited(index)
                        onSelected: page.changed()
                    }
                }
            }

            EditorSummary {
                objectName: "summary_panel"
                Layout.fillWidth: true
                Layout.preferredHeight: 76
                spacing: 3
                vertical_padding: 12
                error_shown: page.error_text !== ""
                title_text: error_shown ? "Check the values" : page.summary_title_text
                detail_text: error_shown ? page.error_text : page.summary_detail_text
            }

            Item {
                objectName: "bottom_spacer"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            TonalButton {
                objectName: "save_button"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: "Save screen"
                accessible_label: "Save stream-only screen mode"
                enabled: page.error_text === ""
                onClicked: page.save()
            }
        }
    }
}
