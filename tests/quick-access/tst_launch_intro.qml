import QtQuick
import QtTest
import Vorn.QuickAccess

// The launch intro overlay in the real root: its timeline over the steps, its geometry, its
// colours in both schemes, its animations and its two choices.
TestCase {
    id: test_case
    name: "LaunchIntro"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: started_counter
        // How often an animation starts.
        Connections {
            property int count: 0
            function onRunningChanged() { if (target.running) count += 1 }
        }
    }

    property var window

    function init() {
        Theme.animations_enabled = false
        ColorScheme.scheme = ColorScheme.Light
        window = createTemporaryObject(root_component, test_case, { launch_intro_visible: true })
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function cleanup() {
        Theme.animations_enabled = false
        ColorScheme.scheme = ColorScheme.NotReported
    }

    function rgb(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }
    // An item or an animation: animations are the resources of the item that declares them.
    function find_object(parent, name) {
        for (const child of Array.from(parent.children).concat(Array.from(parent.resources || []))) {
            if (child.objectName === name) return child
            const found = child.children !== undefined ? find_object(child, name) : null
            if (found) return found
        }
        return null
    }
    function item(name) {
        const found = find_object(window.contentItem, name)
        verify(found, name)
        return found
    }
    // An item's rectangle in the window's coordinates.
    function rect_of(name) {
        const found = item(name)
        const origin = found.mapToItem(window.contentItem, 0, 0)
        return Qt.rect(origin.x, origin.y, found.width, found.height)
    }
    function rect_in_parent(name) {
        const found = item(name)
        return Qt.rect(found.x, found.y, found.width, found.height)
    }

    function test_timeline_data() {
        // tiles: tile group x; cut: cut-out shown and its opacity; o, v: holder x and opacity and
        // the letter's offset; overlay: its opacity.
        const away = { x: -96, opacity: 0, offset: Qt.point(0, 0) }
        const o = { x: 112, opacity: 1, offset: Qt.point(0, 0) }
        const v = { x: 52, opacity: 1, offset: Qt.point(0, 0) }
        return [
            { tag: "-1", step: -1, tiles: 124, shown: false, cut: 0, o: away, v: away, overlay: 1 },
            { tag: "0", step: 0, tiles: 124, shown: false, cut: 0, o: away, v: away, overlay: 1 },
            { tag: "1", step: 1, tiles: 188, shown: true, cut: 1 / 16, o: away, v: away, overlay: 1 },
            { tag: "4", step: 4, tiles: 188, shown: true, cut: 4 / 16, o: away, v: away, overlay: 1 },
            { tag: "5", step: 5, tiles: 188, shown: true, cut: 5 / 16, o: o, v: away, overlay: 1 },
            { tag: "6", step: 6, tiles: 188, shown: true, cut: 6 / 16, o: { x: 112, opacity: 1, offset: Qt.point(4, -1) }, v: away, overlay: 1 },
            { tag: "7", step: 7, tiles: 188, shown: true, cut: 7 / 16, o: { x: 112, opacity: 1, offset: Qt.point(-2, 1) }, v: v, overlay: 1 },
            { tag: "8", step: 8, tiles: 188, shown: true, cut: 8 / 16, o: o, v: { x: 52, opacity: 1, offset: Qt.point(4, 1) }, overlay: 1 },
            { tag: "9", step: 9, tiles: 188, shown: true, cut: 9 / 16, o: o, v: { x: 52, opacity: 1, offset: Qt.point(-2, -1) }, overlay: 1 },
            { tag: "15", step: 15, tiles: 188, shown: true, cut: 15 / 16, o: o, v: v, overlay: 1 },
            { tag: "16", step: 16, tiles: 188, shown: true, cut: 1, o: o, v: v, overlay: 1 },
            { tag: "17", step: 17, tiles: 188, shown: true, cut: 1, o: o, v: v, overlay: 0 },
            { tag: "20", step: 20, tiles: 188, shown: true, cut: 1, o: o, v: v, overlay: 0 },
        ]
    }

    function test_timeline(data) {
        window.launch_intro_step = data.step
        compare(item("tile_group").x, data.tiles, "tile group x")
        compare(item("cutout_gate").visible, data.shown, "cut-outs shown")
        fuzzyCompare(item("cutout_layer").opacity, data.cut, 1e-9, "cut-out opacity")
        for (const [letter, expected] of [["o", data.o], ["v", data.v]]) {
            const holder = item("letter_" + letter + "_holder")
            compare(holder.x, expected.x, letter + " holder x")
            compare(holder.opacity, expected.opacity, letter + " holder opacity")
            const glyph = item("letter_" + letter)
            compare(Qt.point(glyph.x, glyph.y), expected.offset, letter + " offset")
        }
        compare(item("launch_intro_overlay").opacity, data.overlay, "overlay opacity")
        verify(item("launch_intro_gate").visible)
    }

    function test_hiding_removes_the_overlay_at_once_without_a_fade() {
        Theme.animations_enabled = true
        window.launch_intro_step = 10
        window.launch_intro_visible = false
        verify(!item("launch_intro_gate").visible)
        compare(item("launch_intro_overlay").opacity, 1)
        const page = item("MappingPage")
        verify(page.visible && page.enabled)
    }

    function test_geometry() {
        window.launch_intro_step = 17
        const cases = [
            ["launch_intro_overlay", Qt.rect(0, 0, 384, 544)],
            ["launch_intro_backdrop", Qt.rect(0, 0, 384, 544)],
            ["launch_intro_stage", Qt.rect(0, 0, 384, 544)],
            ["tile_group", Qt.rect(188, 192, 136, 136)],
            ["tile_red", Qt.rect(188, 192, 64, 64)],
            ["tile_green", Qt.rect(260, 192, 64, 64)],
            ["tile_blue", Qt.rect(188, 264, 64, 64)],
            ["tile_yellow", Qt.rect(260, 264, 64, 64)],
            ["cutout_layer", Qt.rect(188, 192, 136, 136)],
            ["cutout_box", Qt.rect(188, 192, 136, 136)],
            ["cutout_vertical_bar", Qt.rect(252, 192, 8, 136)],
            ["cutout_horizontal_bar", Qt.rect(188, 256, 136, 8)],
            ["cutout_path", Qt.rect(188, 192, 136, 136)],
            ["letter_o_holder", Qt.rect(112, 212, 60, 96)],
            ["letter_o_box", Qt.rect(112, 212, 60, 96)],
            ["letter_o", Qt.rect(112, 212, 60, 96)],
            ["letter_v_holder", Qt.rect(52, 212, 60, 96)],
            ["letter_v_box", Qt.rect(52, 212, 60, 96)],
            ["letter_v", Qt.rect(52, 212, 60, 96)],
            ["decline_choice", Qt.rect(16, 352, 352, 56)],
            ["accept_choice", Qt.rect(16, 420, 352, 104)],
        ]
        for (const [name, expected] of cases)
            compare(rect_of(name), expected, name)
        // The gates are empty boxes that hold their content in place.
        for (const name of ["launch_intro_gate", "cutout_gate"])
            compare(rect_in_parent(name), Qt.rect(0, 0, 0, 0), name)

        const letter = item("letter_v")
        const layers = [
            ["outer_glow", Qt.rect(-5, -5, 70, 106)], ["outer_glow_text", Qt.rect(0, 0, 70, 106)],
            ["inner_glow", Qt.rect(-2, -2, 64, 100)], ["inner_glow_text", Qt.rect(0, 0, 64, 100)],
            ["face_text", Qt.rect(0, 0, 60, 96)],
        ]
        for (const [name, expected] of layers) {
            const layer = findChild(letter, name)
            compare(Qt.rect(layer.x, layer.y, layer.width, layer.height), expected, name)
        }

        for (const [name, height] of [["decline_choice", 56], ["accept_choice", 104]]) {
            const choice = item(name)
            for (const [part, expected] of [["state_layer", Qt.rect(0, 0, 352, height)], ["layer", Qt.rect(0, 0, 352, height)],
                                            ["touch_area", Qt.rect(0, 0, 352, height)], ["label", Qt.rect(14, 8, 324, height - 16)]]) {
                const found = findChild(choice, part)
                compare(Qt.rect(found.x, found.y, found.width, found.height), expected, name + " " + part)
            }
        }
    }

    function test_letters_are_three_glowing_texts() {
        for (const letter of ["O", "V"]) {
            const glyph = item("letter_" + letter.toLowerCase())
            const texts = [["outer_glow_text", 100, rgb(255, 43, 32)], ["inner_glow_text", 96, rgb(255, 36, 24)],
                           ["face_text", 92, rgb(240, 20, 20)]]
            for (const [name, size, colour] of texts) {
                const text = findChild(glyph, name)
                compare(text.text, letter)
                compare(text.font.family, "Segoe UI")
                compare(text.font.weight, 800)
                compare(text.font.pixelSize, size)
                verify(Qt.colorEqual(text.color, colour), name + " " + text.color)
                compare(text.horizontalAlignment, Text.AlignHCenter)
                compare(text.verticalAlignment, Text.AlignVCenter)
            }
            compare(findChild(glyph, "outer_glow").opacity, 0.24)
            compare(findChild(glyph, "inner_glow").opacity, 0.32)
        }
    }

    function test_choices() {
        const decline = item("decline_choice")
        const accept = item("accept_choice")
        compare(decline.text, "Never show me again this IDIOT logo and fuck off")
        verify(!decline.primary)
        verify(accept.primary)
        const lines = accept.text.split("\n")
        compare(lines.length, 2)
        compare(lines[0], "What a masterpiece this developer design!!!")
        for (const choice of [decline, accept]) {
            compare(choice.radius, 12)
            compare(choice.border.width, 1)
            const label = findChild(choice, "label")
            compare(label.font.pixelSize, 13)
            compare(label.font.weight, Font.DemiBold)
            compare(label.wrapMode, Text.WordWrap)
            compare(label.verticalAlignment, Text.AlignVCenter)
            compare(label.horizontalAlignment, Text.AlignLeft)
            compare(label.font.family, "Roboto")
        }
        // The line feed starts the second line; each fits on one line.
        compare(findChild(accept, "label").lineCount, 2)
    }

    function test_colours_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, backdrop: rgb(248, 243, 249), outline: rgb(121, 116, 126),
              plain_fill: rgb(255, 251, 254), plain_content: rgb(28, 27, 31), primary_fill: rgb(234, 221, 255), primary_content: rgb(33, 0, 93) },
            { tag: "dark", scheme: ColorScheme.Dark, backdrop: rgb(42, 40, 45), outline: rgb(147, 143, 153),
              plain_fill: rgb(28, 27, 31), plain_content: rgb(230, 225, 229), primary_fill: rgb(79, 55, 139), primary_content: rgb(234, 221, 255) },
        ]
    }

    function test_colours(data) {
        ColorScheme.scheme = data.scheme
        window.launch_intro_step = 16
        verify(Qt.colorEqual(item("launch_intro_backdrop").color, data.backdrop))
        for (const [name, fill, content] of [["decline_choice", data.plain_fill, data.plain_content],
                                              ["accept_choice", data.primary_fill, data.primary_content]]) {
            const choice = item(name)
            verify(Qt.colorEqual(choice.color, fill), name + " fill " + choice.color)
            verify(Qt.colorEqual(choice.border.color, data.outline), name + " border")
            verify(Qt.colorEqual(findChild(choice, "label").color, content), name + " label")
            verify(Qt.colorEqual(findChild(choice, "layer").color, content), name + " layer")
        }
        for (const letter of ["letter_o", "letter_v"])
            verify(Qt.colorEqual(findChild(item(letter), "face_text").color, rgb(240, 20, 20)), letter)
        // What the scheme leaves alone, as drawn: tiles, bars, the polygons and the letter faces.
        const image = grabImage(window.contentItem)
        const drawn = [
            [Qt.point(188 + 10, 192 + 40), rgb(242, 80, 34)],      // red tile, beside its cut-outs
            [Qt.point(188 + 120, 192 + 10), rgb(127, 186, 0)],    // green tile
            [Qt.point(188 + 10, 192 + 100), rgb(0, 164, 239)],    // blue tile, left of the polygons
            [Qt.point(188 + 120, 192 + 110), rgb(255, 185, 0)],   // yellow tile
            [Qt.point(188 + 68, 192 + 30), rgb(5, 5, 5)],         // vertical bar
            [Qt.point(188 + 30, 192 + 68), rgb(5, 5, 5)],         // horizontal bar
            [Qt.point(188 + 32, 192 + 20), rgb(5, 5, 5)],         // first polygon
            [Qt.point(188 + 37, 192 + 110), rgb(5, 5, 5)],        // third polygon
            [Qt.point(188 + 90, 192 + 84), rgb(5, 5, 5)],         // fifth polygon
        ]
        for (const [point, colour] of drawn)
            verify(Qt.colorEqual(image.pixel(point.x, point.y), colour), point + " " + image.pixel(point.x, point.y))
    }

    function test_a_jump_animates_each_value_once_to_its_target() {
        window.launch_intro_step = 4
        Theme.animations_enabled = true
        // What moves from 4 to 8 and what stays.
        const moving = ["cutout_fade_animation", "letter_o_slide_animation", "letter_o_fade_animation",
                        "letter_v_slide_animation", "letter_v_fade_animation",
                        "letter_v_jolt_x_animation", "letter_v_jolt_y_animation"]
        const still = ["tiles_slide_animation", "overlay_fade_animation", "letter_o_jolt_x_animation",
                       "letter_o_jolt_y_animation"]
        const counters = {}
        for (const name of moving.concat(still))
            counters[name] = createTemporaryObject(started_counter, test_case, { target: item(name) })
        window.launch_intro_step = 8
        for (const name of moving)
            verify(item(name).running, name + " runs")
        tryVerify(() => moving.every((name) => !item(name).running), 1000)
        for (const name of moving)
            compare(counters[name].count, 1, name)
        for (const name of still)
            compare(counters[name].count, 0, name)
        compare(item("letter_o_holder").x, 112)
        compare(item("letter_o_holder").opacity, 1)
        compare(Qt.point(item("letter_o").x, item("letter_o").y), Qt.point(0, 0))
        compare(item("letter_v_holder").x, 52)
        compare(item("letter_v_holder").opacity, 1)
        compare(Qt.point(item("letter_v").x, item("letter_v").y), Qt.point(4, 1))
        fuzzyCompare(item("cutout_layer").opacity, 0.5, 1e-9)
    }

    function test_animations_data() {
        const ease = [0.42, 0, 0.58, 1, 1, 1]
        const emphasised = [0.05, 0.7, 0.1, 1, 1, 1]
        return [
            { tag: "overlay", name: "overlay_fade_animation", duration: 240, curve: ease },
            { tag: "tiles", name: "tiles_slide_animation", duration: 460, curve: [0.2, 0, 0, 1, 1, 1] },
            { tag: "cut-outs", name: "cutout_fade_animation", duration: 150, curve: null },
            { tag: "O slide", name: "letter_o_slide_animation", duration: 260, curve: emphasised },
            { tag: "O fade", name: "letter_o_fade_animation", duration: 80, curve: null },
            { tag: "V slide", name: "letter_v_slide_animation", duration: 250, curve: emphasised },
            { tag: "V fade", name: "letter_v_fade_animation", duration: 80, curve: null },
            { tag: "O jolt x", name: "letter_o_jolt_x_animation", duration: 90, curve: ease },
            { tag: "O jolt y", name: "letter_o_jolt_y_animation", duration: 90, curve: ease },
            { tag: "V jolt x", name: "letter_v_jolt_x_animation", duration: 90, curve: ease },
            { tag: "V jolt y", name: "letter_v_jolt_y_animation", duration: 90, curve: ease },
            { tag: "choice state layer", name: "state_layer_animation", duration: 100, curve: ease },
        ]
    }

    function test_animations(data) {
        Theme.animations_enabled = true
        const animation = item(data.name)
        compare(animation.duration, data.duration)
        if (data.curve === null) {
            compare(animation.easing.type, Easing.Linear)
        } else {
            compare(animation.easing.type, Easing.BezierSpline)
            compare(animation.easing.bezierCurve, data.curve)
        }
    }

    function test_a_choice_shows_hover_and_press_and_takes_no_focus() {
        const choice = item("accept_choice")
        const layer = findChild(choice, "state_layer")
        compare(layer.opacity, 0)
        mouseMove(choice, 100, 50)
        compare(layer.opacity, 0.08)
        mousePress(choice, 100, 50)
        compare(layer.opacity, 0.12)
        mouseRelease(choice, 100, 50)
        compare(layer.opacity, 0.08)
        mouseMove(choice, 100, -100)
        compare(layer.opacity, 0)
        verify(!choice.activeFocus && !findChild(choice, "touch_area").activeFocus)
    }
}
