// The token list: every trace line with its input and output offsets, its bytes, its text exactly
// as "debug.log" has it, and the output bytes a reference copies; the selected lines and the hits
// of a search of the trace are marked. A click selects a line, or shows a reference's source.
'use strict';
/* exported listPart */

// Gives page: list (render, show, resize, visibleRows, firstVisible, focus, columns), charWidth,
// scrollbarWidth; follows the selection.
function listPart(page) {
  const { byId, input, HEX2, hexWidth, off, inOff, escapeHtml, group3, count, stats, Virtual, selection } = page;
  const { walk, isToken, sourceOf, lineText, indent } = page;

  const listElement = byId('list');
  const listPane = listElement.closest('.list-pane');

  // The width of a character of the monospace font, and of a scroll bar, which lay out the panes.
  let charWidth = 7.2;
  {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font:12px var(--mono)';
    probe.textContent = '0'.repeat(100);
    document.body.append(probe);
    charWidth = probe.getBoundingClientRect().width / 100 || charWidth;
    probe.remove();
  }
  const scrollbarWidth = listElement.offsetWidth - listElement.clientWidth;

  // Column widths in characters, each as wide as what its rows show: a reference's bytes and a
  // range of output offsets. The rare wider values are shortened: the header's four bytes (its
  // line shows them), and initial zeros, written as ∅ and their count before the range.
  const rangeWidth = 2 * hexWidth + 1;
  const columns = {
    n: Math.max(4, String(count).length),
    in: Math.max(5, hexWidth),
    bytes: 5,
    out: Math.max(6, rangeWidth),
    line: 4 + 31,
    src: Math.max(11, rangeWidth + (stats.zeroReferences > 0 ? 4 : 0)),
    ov: 1,
  };
  let showBytes = true;
  function listWidth(bytes) {
    const names = Object.keys(columns).filter((name) => bytes || name !== 'bytes');
    const characters = names.reduce((sum, name) => sum + columns[name], 0) + names.length - 1;
    // The row's padding, the pane's borders and its scroll bar.
    return Math.ceil(characters * charWidth + 12 + 2 + scrollbarWidth) + 1;
  }
  function setColumns() {
    const names = Object.keys(columns).filter((name) => showBytes || name !== 'bytes');
    document.documentElement.style.setProperty('--list-columns', names.map((name) => columns[name] + 'ch').join(' '));
    document.documentElement.style.setProperty('--list-width', listWidth(showBytes) + 'px');
    listPane.classList.toggle('no-bytes', !showBytes);
  }

  function drawRow(row, d, search) {
    const selectedRow = selection.cursor >= 0 && d.i >= selection.first() && d.i <= selection.last();
    const hit = search && search.trace && search.hasItem(d.i);
    row.className = 'row k-' + d.kind + (selectedRow ? ' sel' : '') + (hit ? ' hit' : '');
    row.dataset.i = String(d.i);
    let bytes = '';
    for (let b = 0; b < Math.min(d.inLen, 4); b++) bytes += (b ? ' ' : '') + HEX2[input[d.inOff + b]];
    let out = '';
    if (isToken(d)) out = d.outLen === 1 ? off(d.outOff) : off(d.outOff) + '–' + off(d.outOff + d.outLen - 1);
    let source = '';
    let mark = '';
    const range = sourceOf(d);
    if (range) {
      const zeros = range.zeros > 0 ? '<span class="zeros">∅' + range.zeros + '</span>' : '';
      const copied = range.zeros < d.outLen ? off(Math.max(0, range.start)) + '–' + off(range.end - 1) : '';
      const title = (range.zeros > 0 ? range.zeros + ' never-written cells (initial zeros)' + (copied ? ', then ' : '') : '') +
        (copied ? 'output ' + copied : '');
      source = '<span class="jump" data-i="' + d.i + '" title="' + title + '">' + zeros + (zeros && copied ? ' ' : '') + copied + '</span>';
      if (d.distance < d.outLen) mark = '<span title="overlaps its own output">↻</span>';
    }
    const text = lineText(d);
    let shown = escapeHtml(text);
    if (hit && search.mark) {
      const marked = search.mark(text);
      if (marked) shown = escapeHtml(text.slice(0, marked[0])) + '<mark>' + escapeHtml(text.slice(marked[0], marked[1])) + '</mark>' + escapeHtml(text.slice(marked[1]));
    }
    row.innerHTML = '<span class="c-n">' + (d.i + 1) + '</span><span class="c-in">' + inOff(d.inOff) +
      '</span><span class="c-bytes"' + (d.inLen > 2 ? ' title="' + bytes + '"' : '') + '>' + bytes + '</span><span class="c-out">' + out +
      '</span><span class="c-line">' + escapeHtml(indent(d)) + shown + '</span><span class="c-src">' + source +
      '</span><span class="c-ov">' + mark + '</span>';
    if (range) {
      row.dataset.srcStart = String(range.start);
      row.dataset.srcEnd = String(range.end - 1);
      row.dataset.overlap = d.distance < d.outLen ? '1' : '0';
    } else {
      delete row.dataset.srcStart;
      delete row.dataset.srcEnd;
      delete row.dataset.overlap;
    }
  }

  // Where the list is, since a scroll bar may not show it (Firefox hides them until hovered).
  const readout = byId('list-readout');
  function showReadout(first, shown) {
    if (count === 0) { readout.textContent = 'no lines'; return; }
    const top = Math.min(count, first + 1);
    const bottom = Math.min(count, first + shown);
    readout.textContent = (selection.cursor >= 0 ? 'line ' + group3(selection.cursor + 1) + ' of ' + group3(count) + ' · ' : '') +
      'rows ' + group3(top) + '–' + group3(bottom) + ' of ' + group3(count);
  }

  const view = new Virtual(listElement, count, 20, (rows, first) => {
    let k = 0;
    showReadout(view.firstVisible(), view.visibleRows());
    if (rows.length === 0) return;
    // The search part comes later; it is there by the time anything is drawn.
    const search = page.search.active;
    walk(first, (d) => { drawRow(rows[k++], d, search); return k < rows.length; });
  });

  listElement.addEventListener('click', (event) => {
    const jump = event.target.closest('.jump');
    const row = event.target.closest('.row');
    if (!row) return;
    selection.select(Number(row.dataset.i), { hex: !jump, extend: event.shiftKey });
    if (jump) page.jumpToSource();
    listElement.focus({ preventScroll: true });
  });

  // The list is as wide as its columns; the bytes column, which the line's text repeats, goes
  // where the window is too narrow for it beside 16 bytes a row of each hex pane, or beside 8.
  function layOut() {
    const panes = document.querySelector('.panes');
    const room = panes.clientWidth - 20 - 6;
    const fits = (bytes, perRow) => listWidth(bytes) + page.hexPaneWidth(perRow) <= room;
    showBytes = fits(true, 16) || (!fits(false, 16) && fits(true, 8));
    setColumns();
  }
  setColumns();

  page.list = {
    render: () => view.render(),
    show: (i, how) => view.show(i, how),
    resize: () => view.resize(),
    visibleRows: () => view.visibleRows(),
    firstVisible: () => view.firstVisible(),
    focus: () => listElement.focus({ preventScroll: true }),
    bytesShown: () => showBytes,
  };
  Object.assign(page, { charWidth, scrollbarWidth });
  selection.addView({ follow: (d, opts) => view.show(d.i, opts.jump || opts.context ? 'jump' : 'step'), render: page.list.render });
  page.onLayout(layOut);
  page.onLayout(() => view.resize());
}
