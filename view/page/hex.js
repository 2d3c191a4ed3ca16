// The hex panes: the compressed input and the output, byte by byte, in step with the list, each
// under a ruler of its columns. The selected lines' bytes are boxed in both, a reference's source
// and the hits of a search in the output, over each output byte in the colour of the bits it
// cost; a click on a byte puts the cursor there and selects the line that read or wrote it, a
// double click goes from a token to its source and back.
'use strict';
/* exported hexPart */

// Gives page: outHex, inHex (each fit, show, render, firstVisible, visibleRows, perRow, view),
// hexPaneWidth(perRow), and jumpToSource, jumpToOutput, jumpToInput; both panes follow the
// selection.
function hexPart(page) {
  const { byId, input, inputSize, inputBase, output, outputSize, hex, hexWidth, off, plural, escapeHtml, HEX2 } = page;
  const { printable, end, stats, walk, itemAt, isToken, sourceOf, writerOf, readerOf, Virtual } = page;
  const { selection, setStatus, charWidth, scrollbarWidth } = page;

  document.documentElement.style.setProperty('--offset-width', (hexWidth + 1) + 'ch');
  const hexRowWidth = (perRow) => 12 + charWidth * (hexWidth + 1 + 3 * perRow + (perRow > 8 ? 1 : 0) + 1 + perRow) + 2;
  // What a hex pane needs across for perRow bytes a row: the row, its scroll bar, the borders
  // and the heat strip beside the output.
  const hexPaneWidth = (perRow) => Math.ceil(hexRowWidth(perRow) + scrollbarWidth + 2 + 19);

  class HexPane {
    constructor(element, ruler, readout, bytes, size, base, classesOf) {
      this.bytes = bytes;
      this.size = size;
      this.base = base;
      this.classesOf = classesOf;
      this.ruler = ruler;
      this.readout = readout;
      this.perRow = 16;
      this.view = new Virtual(element, Math.ceil(size / 16), 20, (rows, first) => {
        for (let k = 0; k < rows.length; k++) this.drawRow(rows[k], first + k);
        this.showReadout();
      });
      this.element = element;
      this.drawRuler();
    }
    // 16 bytes a row where the pane has room for them, else 8, else 4.
    fit() {
      const width = this.element.clientWidth;
      const perRow = width >= hexRowWidth(16) ? 16 : width >= hexRowWidth(8) ? 8 : 4;
      if (perRow === this.perRow && this.view.rows === Math.ceil(this.size / perRow)) { this.view.resize(); return; }
      const firstByte = this.view.firstVisible() * this.perRow;
      this.perRow = perRow;
      this.drawRuler();
      this.view.setRows(Math.ceil(this.size / perRow));
      this.view.scrollTo(Math.floor(firstByte / perRow) * this.view.rowHeight);
    }
    // The column of each byte in a row: its offset's last digit, over the byte and its character.
    drawRuler() {
      let cells = '';
      let text = '';
      for (let k = 0; k < this.perRow; k++) {
        const column = (this.base + k) % this.perRow;
        cells += '<span class="hb' + (k === 8 ? ' mid' : '') + '">' + HEX2[column] + '</span>';
        text += hex(column % 16);
      }
      this.ruler.innerHTML = '<span class="ha"></span>' + cells + '<span class="hc">' + text + '</span>';
    }
    showReadout() {
      if (this.size === 0) { this.readout.textContent = 'no bytes'; return; }
      const first = this.view.firstVisible() * this.perRow;
      const last = Math.min(this.size, first + this.view.visibleRows() * this.perRow) - 1;
      const cursor = selection.byte && selection.byte.pane === this.name ? ' · cursor ' + off(this.base + selection.byte.at) : '';
      this.readout.textContent = off(this.base + first) + '–' + off(this.base + last) + ' of ' + plural(this.size, 'byte') + cursor;
    }
    drawRow(row, line) {
      row.className = 'hl';
      const start = line * this.perRow;
      const stop = Math.min(this.size, start + this.perRow);
      const marks = this.classesOf(start, stop);
      const cursor = selection.byte && selection.byte.pane === this.name ? selection.byte.at : -1;
      let cells = '';
      let text = '';
      for (let at = start; at < stop; at++) {
        const mark = marks(at);
        const byte = this.bytes[at];
        cells += '<span class="hb' + (at - start === 8 ? ' mid' : '') + mark.cls + (at === cursor ? ' cursor' : '') + '" data-o="' + at + '"' + mark.attrs + '>' + HEX2[byte] + '</span>';
        const ch = printable(byte) ? escapeHtml(String.fromCharCode(byte)) : '.';
        text += mark.text ? '<span class="' + mark.text + '">' + ch + '</span>' : ch;
      }
      row.innerHTML = '<span class="ha">' + off(this.base + start) + '</span>' + cells + '<span class="hc">' + text + '</span>';
    }
    show(line, how) { this.view.show(line, how); }
    showByte(at, how) { this.view.show(Math.floor(Math.max(0, Math.min(this.size - 1, at)) / this.perRow), how); }
    render() { this.view.render(); }
    firstVisible() { return this.view.firstVisible(); }
    visibleRows() { return this.view.visibleRows(); }
  }

  // The classes of a byte at in a range [start, end) boxed with prefix: the box's left and right
  // edges at its ends.
  const boxed = (at, range, prefix) => {
    if (!range || at < range.start || at >= range.end) return '';
    return ' ' + prefix + (at === range.start ? ' ' + prefix + '-l' : '') + (at === range.end - 1 ? ' ' + prefix + '-r' : '');
  };

  // The source the output pane boxes: that of the one selected reference.
  function selectedSource() {
    const { anchor, cursor, outRange } = selection;
    const d = cursor >= 0 && anchor === cursor && !outRange ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    return range && range.zeros < d.outLen ? { start: Math.max(0, range.start), end: range.end } : null;
  }

  // Output bytes: the selection and its source, the hits of a search, and the bits each cost.
  const outHex = new HexPane(byId('hex'), byId('out-ruler'), byId('out-readout'), output, outputSize, 0, (start, stop) => {
    const selected = selection.output();
    const source = selectedSource();
    const { flashAt } = selection;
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
      let cls = boxed(at, selected, 'sel') + boxed(at, source, 'src');
      let text = '';
      if (selected && at >= selected.start && at < selected.end) text += ' sel';
      if (source && at >= source.start && at < source.end) text += ' src';
      if (hits && hits[at - start]) { cls += ' hit'; text += ' hit'; }
      if (at === flashAt) cls += ' flash';
      const cost = bits[at - start];
      let attrs = ' title="output ' + off(at) + ': ' + cost.toFixed(2) + ' bits"';
      if (heat.cells) attrs += ' style="background:' + heat.colour(cost) + '"';
      return { cls, text: text.trim(), attrs };
    };
  });
  outHex.name = 'out';

  // Input bytes: the selected lines' bytes, flag bytes, and bytes no line reads.
  const inHex = new HexPane(byId('in-hex'), byId('in-ruler'), byId('in-readout'), input, inputSize, inputBase, (start, stop) => {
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
      let cls = boxed(at, selected, 'sel');
      const text = selected && at >= selected.start && at < selected.end ? 'sel' : '';
      if (flags[at - start]) cls += ' flag';
      if (at >= unread) cls += ' tail';
      return { cls, text, attrs: '' };
    };
  });
  inHex.name = 'in';

  function jumpToSource() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.zeros === d.outLen) { setStatus('it copies initial zeros only: no output byte is its source'); return; }
    selection.flashAt = Math.max(0, range.start);
    setStatus('');
    outHex.showByte(selection.flashAt, 'jump');
    selection.repaint();
  }

  function jumpToOutput() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (!d || !isToken(d)) { setStatus('the selected line writes no output'); return; }
    selection.flashAt = d.outOff;
    outHex.showByte(selection.flashAt, 'jump');
    selection.repaint();
  }

  function jumpToInput() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (!d) return;
    inHex.showByte(d.inOff, 'jump');
  }

  // The output byte clicked last, where a shift-click range starts; and the line selected before
  // a double click began, which it goes from.
  let outPick = -1;
  let beforeClicks = -1;
  const outElement = byId('hex');
  outElement.addEventListener('mousedown', (event) => { if (event.detail <= 1) beforeClicks = selection.cursor; });
  outElement.addEventListener('click', (event) => {
    const cell = event.target.closest('.hb');
    if (!cell) return;
    const at = Number(cell.dataset.o);
    outElement.focus({ preventScroll: true });
    // The second click of a double click: a drawn row is drawn anew at each click, so the
    // browser's dblclick, which wants the same element twice, may never come.
    if (event.detail === 2 && !event.shiftKey) { doubleClick(at); return; }
    if (event.shiftKey && outPick >= 0) {
      // A byte range of the output, from the byte picked before, which stays where it is.
      const start = Math.min(outPick, at);
      const stop = Math.max(outPick, at) + 1;
      selection.select(writerOf(start), { hex: false, keepRange: true, place: 'out=' + hex(start) + '-' + hex(stop - 1) });
      if (writerOf(stop - 1) !== writerOf(start)) selection.select(writerOf(stop - 1), { hex: false, extend: true, keepRange: true, keepStatus: true, place: 'out=' + hex(start) + '-' + hex(stop - 1) });
      selection.outRange = { start, end: stop };
      selection.byte = { pane: 'out', at };
      selection.repaint();
      setStatus('output ' + off(start) + '–' + off(stop - 1) + ' selected: ' + plural(stop - start, 'byte'));
      return;
    }
    outPick = at;
    selection.flashAt = -1;
    selection.byte = { pane: 'out', at };
    selection.select(writerOf(at), { hex: false, place: 'out=' + hex(at) });
  });
  // A double click on a reference's bytes shows its source; on its source, the reference's bytes.
  function doubleClick(at) {
    if (beforeClicks < 0) return;
    const d = itemAt(beforeClicks);
    const range = d ? sourceOf(d) : null;
    if (range && at >= Math.max(0, range.start) && at < range.end && !(at >= d.outOff && at < d.outOff + d.outLen)) {
      selection.select(d.i, { hex: false, jump: true });
      jumpToOutput();
    } else if (range && at >= d.outOff && at < d.outOff + d.outLen) {
      selection.select(d.i, { hex: false, jump: true });
      jumpToSource();
    }
  }

  byId('in-hex').addEventListener('click', (event) => {
    const cell = event.target.closest('.hb');
    if (!cell) return;
    const at = Number(cell.dataset.o);
    byId('in-hex').focus({ preventScroll: true });
    selection.byte = { pane: 'in', at };
    const i = readerOf(at);
    if (i < 0) {
      setStatus(end === 'tail' ? 'input ' + off(inputBase + at) + ' is in the ignored tail' : 'no line reads input ' + off(inputBase + at));
      selection.repaint();
      return;
    }
    selection.select(i, { input: false, extend: event.shiftKey, place: 'in=' + hex(inputBase + at) });
  });

  Object.assign(page, { outHex, inHex, hexPaneWidth, jumpToSource, jumpToOutput, jumpToInput });
  // The output pane follows the line's place in the output: a token's bytes, or where a flag
  // byte, the header or a cut stands.
  selection.addView({
    follow: (d, opts) => {
      if (opts.hex !== false && outputSize > 0) outHex.showByte(d.kind === 'header' ? 0 : d.outOff, opts.jump || opts.context ? 'jump' : 'step');
      else outHex.render();
    },
    render: () => outHex.render(),
  });
  selection.addView({
    follow: (d, opts) => {
      if (opts.input !== false) inHex.showByte(d.inOff, opts.jump || opts.context ? 'jump' : 'step');
      else inHex.render();
    },
    render: () => inHex.render(),
  });
  page.onLayout(() => { outHex.fit(); inHex.fit(); });
}
