.pragma library

// The box-layout rule of the mapping page's rows and columns. A cell is a fixed length (a
// number) or `free` (minimum 0, no maximum, stretch 1). Fixed cells keep their length whatever
// the room, free cells share what is left equally and never go below 0, so cells that do not fit
// run on past the end padding. The spacing stays around a cell of length 0.
var free = null

// [{ pos, size }] per cell, in cell order, along an axis of length `extent`.
function solve(extent, spacing, start_padding, end_padding, cells) {
    let fixed = 0
    let free_cells = 0
    for (const cell of cells) {
        if (cell === free) ++free_cells
        else fixed += cell
    }
    const room = extent - start_padding - end_padding - spacing * Math.max(0, cells.length - 1) - fixed
    const share = free_cells > 0 ? Math.max(0, room) / free_cells : 0
    const solved = []
    let pos = start_padding
    for (const cell of cells) {
        const size = cell === free ? share : cell
        solved.push({ pos: pos, size: size })
        pos += size + spacing
    }
    return solved
}

// Alignment center: cells keep their lengths and the block of them is centred between the
// paddings while it fits; otherwise it starts at the start padding.
function centre(extent, spacing, start_padding, end_padding, lengths) {
    const block = lengths.reduce((sum, length) => sum + length, 0) + spacing * Math.max(0, lengths.length - 1)
    const offset = Math.max(0, (extent - start_padding - end_padding - block) / 2)
    return solve(block, spacing, 0, 0, lengths).map(cell => ({ pos: start_padding + offset + cell.pos, size: cell.size }))
}

// As `solve`, for cells given as [name, length] pairs: { name: { pos, size } } for the cells
// present, so a conditional cell is found by name whichever cells precede it.
function solve_named(extent, spacing, start_padding, end_padding, named_cells) {
    const solved = solve(extent, spacing, start_padding, end_padding, named_cells.map(cell => cell[1]))
    const by_name = {}
    named_cells.forEach((cell, index) => by_name[cell[0]] = solved[index])
    return by_name
}
