// The hex panes: the compressed input and the output, byte by byte, in step with the list. The
// selected lines' bytes are marked in both, a reference's source and the hits of a search in the
// output, with each output byte in the colour of the bits it cost; a click on a byte selects the
// line that read or wrote it.
'use strict';
/* exported hexPart */

// Gives page: outHex, inHex (each fit, show, render, firstVisible, visibleRows, perRow, view), and
// jumpToSource, jumpToOutput, jumpToInput; both panes follow the selection.
function hexPart(page) {
  const { byId, input, inputSize, output, outputSize, hex, hexWidth, off, plural, escapeHtml, HEX2 } = page;
  const { printable, end, stats, walk, itemAt, isToken, sourceOf, writerOf, readerOf, Virtual } = page;
  const { selection, setStatus } = page;

  // Bytes per row: 16 where the pane has room for them, else 8.
  let charWidth = 7.2;
  {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font:12px var(--mono)';
    probe.textContent = '0'.repeat(100);
    document.body.append(probe);
    charWidth = probe.getBoundingClientRect().width / 100 || charWidth;
    probe.remove();
  }
  document.documentElement.style.setProperty('--offset-width', (hexWidth + 1) + 'ch');
  const hexRowWidth = (perRow) => 12 + charWidth * (hexWidth + 1 + 3 * perRow + (perRow > 8 ? 1 : 0) + 1 + perRow) + 2;

  class HexPane {
    constructor(element, bytes, size, classesOf) {
      this.bytes = bytes;
      this.size = size;
      this.classesOf = classesOf;
      this.perRow = 16;
      this.view = new Virtual(element, Math.ceil(size / 16), 20, (rows, first) => {
        for (let k = 0; k < rows.length; k++) this.drawRow(rows[k], first + k);
      });
      this.element = element;
    }
    fit() {
      const perRow = this.element.clientWidth >= hexRowWidth(16) ? 16 : 8;
      if (perRow === this.perRow && this.view.rows === Math.ceil(this.size / perRow)) { this.view.resize(); return; }
      const firstByte = this.view.firstVisible() * this.perRow;
      this.perRow = perRow;
      this.view.setRows(Math.ceil(this.size / perRow));
      this.view.scrollTo(Math.floor(firstByte / perRow) * this.view.rowHeight);
    }
    drawRow(row, line) {
      row.className = 'hl';
      const start = line * this.perRow;
      const stop = Math.min(this.size, start + this.perRow);
      const marks = this.classesOf(start, stop);
      let cells = '';
      let text = '';
      for (let at = start; at < stop; at++) {
        const mark = marks(at);
        const byte = this.bytes[at];
        cells += '<span class="hb' + (at - start === 8 ? ' mid' : '') + mark.cls + '" data-o="' + at + '"' + mark.attrs + '>' + HEX2[byte] + '</span>';
        const ch = printable(byte) ? escapeHtml(String.fromCharCode(byte)) : '.';
        text += mark.text ? '<span class="' + mark.text + '">' + ch + '</span>' : ch;
      }
      row.innerHTML = '<span class="ha">' + off(start) + '</span>' + cells + '<span class="hc">' + text + '</span>';
    }
    show(line, nearest) { this.view.show(line, nearest); }
    render() { this.view.render(); }
    firstVisible() { return this.view.firstVisible(); }
    visibleRows() { return this.view.visibleRows(); }
  }

  // Output bytes: the selection and its source, the hits of a search, and the bits each cost.
  const outHex = new HexPane(byId('hex'), output, outputSize, (start, stop) => {
    const selected = selection.output();
    let srcFrom = -1;
    let srcTo = -1;
    const { anchor, cursor, outRange, flashAt } = selection;
    const d = cursor >= 0 && anchor === cursor && !outRange ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (range) { srcFrom = Math.max(0, range.start); srcTo = range.end; }
    const search = page.search.active;
    const hits = search && !search.trace ? search.hitsIn(start, stop) : null;
    const heat = page.heat;
    // The cost of each byte, from the tokens that wrote the row.
    const bits = new Float64Array(stop - start);
    const writer = writerOf(start);
    if (writer >= 0) {
      walk(writer, (t) => {
        if (!isToken(t)) return true;
        if (t.outOff >= stop) return false;
        for (let at = Math.max(start, t.outOff); at < Math.min(stop, t.outOff + t.outLen); at++) bits[at - start] = heat.bitsOf(t);
        return true;
      });
    }
    return (at) => {
      let cls = '';
      let text = '';
      if (selected && at >= selected.start && at < selected.end) { cls += ' sel'; text += ' sel'; }
      if (at >= srcFrom && at < srcTo) { cls += ' src'; text += ' src'; }
      if (hits && hits[at - start]) { cls += ' hit'; text += ' hit'; }
      if (at === flashAt) cls += ' flash';
      const cost = bits[at - start];
      let attrs = ' title="output ' + off(at) + ': ' + cost.toFixed(2) + ' bits"';
      if (heat.cells && !cls.replace(' flash', '').trim()) attrs += ' style="background:' + heat.colour(cost) + '"';
      return { cls, text: text.trim(), attrs };
    };
  });

  // Input bytes: the selected lines' bytes, flag bytes, and bytes no line reads.
  const inHex = new HexPane(byId('in-hex'), input, inputSize, (start, stop) => {
    const selected = selection.input();
    const flags = new Uint8Array(stop - start);
    const reader = readerOf(start);
    if (reader >= 0) {
      walk(reader, (t) => {
        if (t.inOff >= stop) return false;
        if (t.kind === 'group' && t.inOff >= start) flags[t.inOff - start] = 1;
        return true;
      });
    }
    const unread = end === 'short-header' ? 0 : stats.consumed;
    return (at) => {
      let cls = '';
      let text = '';
      if (selected && at >= selected.start && at < selected.end) { cls += ' sel'; text = 'sel'; }
      if (flags[at - start]) cls += ' flag';
      if (at >= unread) cls += ' tail';
      return { cls, text, attrs: '' };
    };
  });

  function jumpToSource() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.zeros === d.outLen) { setStatus('it copies initial zeros only: no output byte is its source'); return; }
    selection.flashAt = Math.max(0, range.start);
    setStatus('');
    outHex.show(Math.floor(selection.flashAt / outHex.perRow), false);
  }

  function jumpToOutput() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (!d || !isToken(d)) { setStatus('the selected line writes no output'); return; }
    selection.flashAt = d.outOff;
    outHex.show(Math.floor(selection.flashAt / outHex.perRow), false);
  }

  function jumpToInput() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (!d) return;
    inHex.show(Math.floor(d.inOff / inHex.perRow), false);
  }

  // The output byte clicked last, where a shift-click range starts.
  let outPick = -1;
  byId('hex').addEventListener('click', (event) => {
    const cell = event.target.closest('.hb');
    if (!cell) return;
    const at = Number(cell.dataset.o);
    byId('hex').focus({ preventScroll: true });
    if (event.shiftKey && outPick >= 0) {
      // A byte range of the output, from the byte picked before.
      const start = Math.min(outPick, at);
      const stop = Math.max(outPick, at) + 1;
      selection.select(writerOf(start), { hex: false, keepRange: true, place: 'out=' + hex(start) });
      if (writerOf(stop - 1) !== writerOf(start)) selection.select(writerOf(stop - 1), { hex: false, extend: true, keepRange: true, place: 'out=' + hex(start) });
      selection.outRange = { start, end: stop };
      outHex.render();
      setStatus('output ' + off(start) + '–' + off(stop - 1) + ' selected: ' + plural(stop - start, 'byte'));
      return;
    }
    outPick = at;
    const { anchor, cursor, outRange } = selection;
    const d = cursor >= 0 && anchor === cursor ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    const inSelected = d && isToken(d) && !outRange && at >= d.outOff && at < d.outOff + d.outLen;
    const inSource = range && !outRange && at >= Math.max(0, range.start) && at < range.end;
    if (inSelected && range) jumpToSource();
    else if (inSource) jumpToOutput();
    else {
      selection.flashAt = -1;
      selection.select(writerOf(at), { hex: false, place: 'out=' + hex(at) });
    }
  });

  byId('in-hex').addEventListener('click', (event) => {
    const cell = event.target.closest('.hb');
    if (!cell) return;
    const at = Number(cell.dataset.o);
    byId('in-hex').focus({ preventScroll: true });
    const i = readerOf(at);
    if (i < 0) {
      setStatus(end === 'tail' ? 'input ' + off(at) + ' is in the ignored tail' : 'no line reads input ' + off(at));
      return;
    }
    selection.select(i, { input: false, extend: event.shiftKey, place: 'in=' + hex(at) });
  });

  Object.assign(page, { outHex, inHex, jumpToSource, jumpToOutput, jumpToInput });
  selection.addView({
    follow: (d, opts) => {
      if (opts.hex !== false && isToken(d)) outHex.show(Math.floor(d.outOff / outHex.perRow), true);
      else outHex.render();
    },
    render: () => outHex.render(),
  });
  selection.addView({
    follow: (d, opts) => {
      if (opts.input !== false) inHex.show(Math.floor(d.inOff / inHex.perRow), true);
      else inHex.render();
    },
    render: () => inHex.render(),
  });
  page.onLayout(() => { outHex.fit(); inHex.fit(); });
}
