import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The manual reference editor. It computes nothing: each edit goes into the root through its
// link (`<name>_edited`, the host writes the root) before the page reports it, and the page
// shows the suggestions, summary and error the handler wrote back. Escape that no element
// took leaves the page.
Item {
    id: page
    objectName: "ManualReferencePage"
    width: 384
    height: 544
    implicitHeight: page_column.implicitHeight + 32

    property string width_text: ""
    property string height_text: ""
    property string diagonal_text: ""
    property string error_text: ""
    property string summary_title_text: "Enter display measurements"
    property string summary_hint_text: "All values use pixels or millimetres"
    property bool config_invalid: false
    property bool geometry_ready: false
    property int aspect_index: 0
    property int orientation_index: 0
    property int strategy_index: 0
    property string height_completion: ""
    property string height_suggestion: ""
    property string width_completion: ""
    property string width_suggestion: ""
    property bool stream_only_selected: false

    signal close()
    signal preset_changed()
    signal save()
    signal sizing_changed()
    signal width_text_edited(string value)
    signal height_text_edited(string value)
    signal diagonal_text_edited(string value)
    signal aspect_index_edited(int index)
    signal orientation_index_edited(int index)
    signal strategy_index_edited(int index)

    Keys.onPressed: (event) => {
        if (KeyInput.is_escape(event)) {
            page.close()
            event.accepted = true
        } else {
            event.accepted = false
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
                title: "Manual reference"
                back_label: "Back to quick access"
                onBack: page.close()
            }

            FixedScrollView {
                id: content_scroll
                objectName: "content_scroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 50
                Layout.preferredHeight: 0
                // The card's least width: two 120 px fields, their spacing and the card's insets.
                content_width: Math.max(flickable.width, 24 + 120 + 8 + 120)
                content_height: Math.max(flickable.height, reference_card.height)

                Item {
                    objectName: "content_column"
                    width: content_scroll.content_width
                    height: content_scroll.content_height

                    EditorCard {
                        id: reference_card
                        objectName: "reference_card"
                        width: parent.width
                        height: 200
                        title: "Reference display"
                        title_item.height: 20

                        CardRow {
                            objectName: "size_row"
                            y: 36
                            SuggestionField {
                                objectName: "width_field"
                                text: page.width_text
                                placeholder: "Width px"
                                accessible_label: "Reference display width in pixels"
                                suggestion: page.width_suggestion
                                completion: page.width_completion
                                onText_edited: (value) => page.width_text_edited(value)
                                onEdited: page.preset_changed()
                            }
                            SuggestionField {
                                objectName: "height_field"
                                text: page.height_text
                                placeholder: "Height px"
                                accessible_label: "Reference display height in pixels"
                                suggestion: page.height_suggestion
                                completion: page.height_completion
                                onText_edited: (value) => page.height_text_edited(value)
                                onEdited: page.preset_changed()
                            }
                        }
                        CardRow {
                            objectName: "diagonal_aspect_row"
                            y: 88
                            DecimalField {
                                objectName: "diagonal_field"
                                linked_text: page.diagonal_text
                                placeholderText: "Diagonal in"
                                Accessible.name: "Reference display diagonal in inches"
                                onText_edited: (value) => {
                                    page.diagonal_text_edited(value)
                                    page.preset_changed()
                                }
                            }
                            DropDown {
                                objectName: "aspect_dropdown"
                                model: Choices.aspect_ratio_choices
                                current_index: page.aspect_index
                                accessible_label: "Reference display physical aspect ratio"
                                onCurrent_index_edited: (index) => page.aspect_index_edited(index)
                                onSelected: page.preset_changed()
                            }
                        }
                        CardRow {
                            objectName: "orientation_strategy_row"
                            y: 140
                            DropDown {
                                objectName: "orientation_dropdown"
                                model: Choices.orientation_choices
                                current_index: page.orientation_index
                                accessible_label: "Reference display orientation"
                                onCurrent_index_edited: (index) => page.orientation_index_edited(index)
                                onSelected: page.preset_changed()
                            }
                            DropDown {
                                objectName: "strategy_dropdown"
                                model: Choices.sizing_strategy_choices
                                current_index: page.strategy_index
                                accessible_label: "Virtual display sizing strategy"
                                onCurrent_index_edited: (index) => page.strategy_index_edited(index)
                                onSelected: {
                                    page.sizing_changed()
                                    page.preset_changed()
                                }
                            }
                        }
                    }
                }
            }

            EditorSummary {
                objectName: "summary_panel"
                Layout.fillWidth: true
                Layout.preferredHeight: error_shown ? 84 : 64
                error_shown: page.error_text !== ""
                title_text: page.summary_title_text
                detail_text: error_shown ? page.error_text : page.summary_hint_text
                detail_name: "summary_hint"
            }

            TonalButton {
                objectName: "save_button"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: page.stream_only_selected ? "Save reference" : "Save plan"
                accessible_label: page.stream_only_selected ? "Save manual streaming reference display"
                                                            : "Save planned virtual display geometry"
                enabled: page.geometry_ready && !page.config_invalid
                onClicked: page.save()
            }
        }
    }
}
