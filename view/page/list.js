// The token list: every trace line with its input and output offsets, its bytes, its text exactly
// as "debug.log" has it, and the output bytes a reference copies; the selected lines and the hits
// of a search of the trace are marked. A click selects a line, or shows a reference's source.
'use strict';
/* exported listPart */

// Gives page: list (render, show, resize, visibleRows, firstVisible, focus); follows the selection.
function listPart(page) {
  const { byId, input, HEX2, hexWidth, off, escapeHtml, count, stats, Virtual, selection } = page;
  const { walk, isToken, sourceOf, lineText, indent } = page;

  const listElement = byId('list');

  // Column widths in characters, from the widest content each can have.
  function listColumns() {
    const lineDigits = Math.max(4, String(count).length);
    const outWidth = 2 * hexWidth + 1;
    const srcWidth = (stats.zeroReferences > 0 ? 'initial zeros ×18, '.length : 0) + outWidth + 2;
    const widths = [lineDigits, Math.max(5, hexWidth), 11, Math.max(6, outWidth), 4 + 31, Math.max(11, srcWidth)];
    return widths;
  }
  const columns = listColumns();
  document.documentElement.style.setProperty('--list-columns', columns.map((w) => w + 'ch').join(' '));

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
    const range = sourceOf(d);
    if (range) {
      const parts = [];
      if (range.zeros > 0) parts.push('<span class="zeros">initial zeros ×' + range.zeros + '</span>');
      if (range.zeros < d.outLen) parts.push(off(Math.max(0, range.start)) + '–' + off(range.end - 1));
      source = '<span class="jump" data-i="' + d.i + '">' + parts.join(', ') + '</span>' +
        (d.distance < d.outLen ? ' <span class="overlap" title="overlaps its own output">↻</span>' : '');
    }
    const text = lineText(d);
    let shown = escapeHtml(text);
    if (hit && search.mark) {
      const marked = search.mark(text);
      if (marked) shown = escapeHtml(text.slice(0, marked[0])) + '<mark>' + escapeHtml(text.slice(marked[0], marked[1])) + '</mark>' + escapeHtml(text.slice(marked[1]));
    }
    row.innerHTML = '<span class="c-n">' + (d.i + 1) + '</span><span class="c-in">' + off(d.inOff) +
      '</span><span class="c-bytes">' + bytes + '</span><span class="c-out">' + out +
      '</span><span class="c-line">' + escapeHtml(indent(d)) + shown + '</span><span class="c-src">' + source + '</span>';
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

  const view = new Virtual(listElement, count, 20, (rows, first) => {
    let k = 0;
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

  page.list = {
    render: () => view.render(),
    show: (i, nearest) => view.show(i, nearest),
    resize: () => view.resize(),
    visibleRows: () => view.visibleRows(),
    firstVisible: () => view.firstVisible(),
    focus: () => listElement.focus({ preventScroll: true }),
  };
  selection.addView({ follow: (d, opts) => view.show(d.i, opts.nearest !== false), render: page.list.render });
  page.onLayout(() => view.resize());
}
