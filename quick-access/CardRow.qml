import QtQuick

// A row of an editor card: 12 in from the card's sides, 48 high, its two children in cells of
// equal width 8 apart.
Item {
    id: row
    x: 12
    width: parent.width - 24
    height: 48

    function place() {
        const cell = (width - 8) / 2
        for (let i = 0; i < children.length; ++i) {
            children[i].x = i * (cell + 8)
            children[i].width = cell
            children[i].height = 48
        }
    }
    onChildrenChanged: place()
    onWidthChanged: place()
}
