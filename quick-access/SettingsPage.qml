import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The settings page: the active group's three rendering options, linked both ways with the
// root, and the global map-on-login switch. The page root is its key scope: Escape, which no row
// and not the back button accepts, leaves the page.
Item {
    id: page
    objectName: "SettingsPage"
    width: 384
    height: 544

    property bool rendering_editable: true
    property bool login_editable: true
    property int group_number: 1
    property bool high_performance_sampling_on: false
    property bool full_frame_copy_on: false
    property bool static_refresh_on: false
    property bool map_on_login: false

    signal back()
    signal rendering_toggled()
    signal map_on_login_toggled(bool enabled)
    signal high_performance_sampling_on_edited(bool value)
    signal full_frame_copy_on_edited(bool value)
    signal static_refresh_on_edited(bool value)

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (KeyInput.is_escape(event)) {
            page.back()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    // A rendering row on a two-way link: the row flips its own `checked`, the page reports it
    // and the host writes the root property, which the Binding carries back. A plain binding
    // would be broken by the row's own write.
    component RenderingRow: SettingsSwitchRow {
        id: rendering_row
        property bool linked: false
        signal edited(bool value)
        Layout.fillWidth: true
        enabled: page.rendering_editable
        Binding {
            target: rendering_row
            property: "checked"
            value: rendering_row.linked
        }
        onToggled: {
            edited(checked)
            page.rendering_toggled()
        }
    }

    Rectangle {
        objectName: "page_background"
        anchors.fill: parent
        color: Theme.background

        MouseArea {
            anchors.fill: parent
            onPressed: page.forceActiveFocus(Qt.MouseFocusReason)
        }

        ColumnLayout {
            x: 16
            y: 16
            width: parent.width - 32
            height: parent.height - 32
            spacing: 8

            Item {
                objectName: "header"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    BackButton {
                        objectName: "back_button"
                        Layout.preferredWidth: 80
                        Layout.preferredHeight: 48
                        accessible_label: "Back to quick access"
                        onActivated: page.back()
                    }
                    Item {
                        objectName: "title_column"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        ColumnLayout {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            spacing: 0
                            PlainText {
                                objectName: "title"
                                Layout.fillWidth: true
                                text: "Settings"
                                font.pixelSize: 22
                                font.weight: Font.Medium
                                color: Theme.on_surface
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            PlainText {
                                objectName: "subtitle"
                                Layout.fillWidth: true
                                text: "Group " + page.group_number
                                font.pixelSize: 12
                                color: Theme.on_surface
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "rendering_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 264
                radius: 16
                color: Theme.surface
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    RenderingRow {
                        objectName: "high_performance_sampling_row"
                        title: "High-performance sampling"
                        description: "Legacy filter"
                        linked: page.high_performance_sampling_on
                        onEdited: (value) => page.high_performance_sampling_on_edited(value)
                    }
                    RenderingRow {
                        objectName: "full_frame_copy_row"
                        title: "Full-frame copy"
                        description: "Copy the entire frame"
                        linked: page.full_frame_copy_on
                        onEdited: (value) => page.full_frame_copy_on_edited(value)
                    }
                    RenderingRow {
                        objectName: "static_refresh_row"
                        title: "Static refresh"
                        description: "Refresh unchanged frames"
                        linked: page.static_refresh_on
                        onEdited: (value) => page.static_refresh_on_edited(value)
                    }
                }
            }

            Rectangle {
                objectName: "login_card"
                Layout.fillWidth: true
                Layout.preferredHeight: 88
                radius: 16
                color: Theme.surface
                // One way until the first toggle: the row's own write ends the binding and the
                // row keeps its state until the page is built again.
                SettingsSwitchRow {
                    objectName: "map_on_login_row"
                    width: parent.width
                    title: "Map on login"
                    description: "Global setting"
                    checked: page.map_on_login
                    enabled: page.login_editable
                    onToggled: page.map_on_login_toggled(checked)
                }
            }

            Loader {
                objectName: "read_only_badge_slot"
                active: !page.rendering_editable
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                sourceComponent: ReadOnlyBadge {}
            }

            Item {
                objectName: "filler"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
