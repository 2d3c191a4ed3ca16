// The report page of quorlex-view. The program embeds the input, one code byte per trace line,
// the references' distances and the lines as edits of one another; this script derives every
// offset, rebuilds the output and shows it all. It knows no trace format: each line is the text
// the decoder's trace wrote, and each code's kind and sizes come with the data.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);

  function bytesOf(id) {
    const text = byId(id).textContent.trim();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  const summary = JSON.parse(byId('q-summary').textContent);
  const input = bytesOf('q-input');
  const codes = bytesOf('q-codes');
  const distanceBytes = bytesOf('q-distances');
  const edits = bytesOf('q-lines');
  const count = codes.length;

  const CODE_MASK = 0x3f;
  const LINE_FOLLOWS = 0x80;
  const LENGTH_FOLLOWS = 0x40;

  // What each code stands for.
  const kindOf = new Array(64).fill('');
  const inOfCode = new Int32Array(64);
  const outOfCode = new Int32Array(64);
  for (const entry of summary.codes) {
    kindOf[entry.code] = entry.kind;
    inOfCode[entry.code] = entry.in;
    outOfCode[entry.code] = entry.out;
  }

  // --- The table: offsets, distances and lines of every item -----------------------------------

  const inOff = new Float64Array(count);
  const outOff = new Float64Array(count);
  const distance = new Uint16Array(count);
  const lineOf = new Int32Array(count);
  const texts = [];
  const problems = [];

  // The latest line of each key (code, input length and input bytes) and of each code.
  const latestOfKey = new Map();
  const latestOfCode = new Int32Array(64).fill(-1);

  let editAt = 0;
  function readVarint() {
    let value = 0;
    let scale = 1;
    for (;;) {
      const byte = edits[editAt++];
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value;
      scale *= 128;
    }
  }

  function applyEdit(base, length) {
    const chars = [];
    while (chars.length < length) {
      const op = edits[editAt++];
      if (op === 0) {
        for (let k = chars.length; k < length; k++) chars.push(base.charCodeAt(k));
        break;
      }
      const kept = op >> 4;
      for (let k = 0; k < kept; k++) chars.push(base.charCodeAt(chars.length));
      const replaced = op & 0x0f;
      for (let k = 0; k < replaced; k++) chars.push(edits[editAt++]);
    }
    let text = '';
    for (let k = 0; k < chars.length; k += 4096) {
      text += String.fromCharCode.apply(null, chars.slice(k, k + 4096));
    }
    return text;
  }

  {
    let inputAt = 0;
    let outputAt = 0;
    let reference = 0;
    for (let i = 0; i < count; i++) {
      const raw = codes[i];
      const code = raw & CODE_MASK;
      const inLength = inOfCode[code];
      inOff[i] = inputAt;
      outOff[i] = outputAt;
      if (kindOf[code] === 'reference') {
        distance[i] = distanceBytes[2 * reference] | (distanceBytes[2 * reference + 1] << 8);
        reference++;
      }
      let key = -1;
      if (inLength <= 4) {
        let value = 0;
        for (let k = inLength - 1; k >= 0; k--) value = value * 256 + input[inputAt + k];
        key = code * 2 ** 40 + inLength * 2 ** 32 + value;
      }
      if (raw & LINE_FOLLOWS) {
        let base = '';
        const ofKey = key >= 0 ? latestOfKey.get(key) : undefined;
        if (ofKey !== undefined) base = texts[ofKey];
        else if (latestOfCode[code] >= 0) base = texts[latestOfCode[code]];
        const length = raw & LENGTH_FOLLOWS ? readVarint() : base.length;
        const index = texts.push(applyEdit(base, length)) - 1;
        if (key >= 0) latestOfKey.set(key, index);
        latestOfCode[code] = index;
        lineOf[i] = index;
      } else {
        const index = latestOfKey.get(key);
        if (index === undefined && problems.length === 0) problems.push('line ' + (i + 1) + ' has no text');
        lineOf[i] = index === undefined ? -1 : index;
      }
      inputAt += inLength;
      outputAt += outOfCode[code];
    }
  }

  const kind = (i) => kindOf[codes[i] & CODE_MASK];
  const inLen = (i) => inOfCode[codes[i] & CODE_MASK];
  const outLen = (i) => outOfCode[codes[i] & CODE_MASK];
  const lineText = (i) => (lineOf[i] >= 0 ? texts[lineOf[i]] : '');
  const isToken = (i) => outLen(i) > 0;

  // --- The output, rebuilt from the literals and the copies -------------------------------------

  const outputSize = summary.output.size;
  const output = new Uint8Array(outputSize);
  const stats = {
    lengths: new Float64Array(19),
    distanceBins: new Float64Array(13),
    zeroReferences: 0,
    zeroBytes: 0,
    referenceBytes: 0,
    overlaps: 0,
    along: null,
  };
  const BUCKETS = 120;
  const alongLiterals = new Float64Array(BUCKETS);
  const alongReferences = new Float64Array(BUCKETS);
  const bucketOf = (offset) => Math.min(BUCKETS - 1, Math.floor((offset * BUCKETS) / Math.max(1, summary.input.size)));
  for (let i = 0; i < count; i++) {
    const k = kind(i);
    const at = outOff[i];
    if (k === 'literal') {
      output[at] = input[inOff[i]];
      alongLiterals[bucketOf(inOff[i])]++;
    } else if (k === 'reference') {
      const length = outLen(i);
      const d = distance[i];
      const from = at - d;
      for (let j = 0; j < length; j++) output[at + j] = from + j < 0 ? 0 : output[from + j];
      stats.lengths[length]++;
      stats.distanceBins[Math.min(12, Math.floor(Math.log2(d)))]++;
      stats.referenceBytes += length;
      if (from < 0) {
        stats.zeroReferences++;
        stats.zeroBytes += Math.min(length, -from);
      }
      if (d < length) stats.overlaps++;
      alongReferences[bucketOf(inOff[i])]++;
    }
  }
  {
    let hash = 0x811c9dc5;
    for (let i = 0; i < outputSize; i++) hash = Math.imul(hash ^ output[i], 16777619) >>> 0;
    if (hash !== summary.output.fnv1a) problems.push('the output rebuilt here differs from the decoded output');
  }
  if (problems.length) {
    console.error('quorlex-view: ' + problems.join('; '));
    byId('problem').textContent = 'This report is damaged: ' + problems.join('; ') + '.';
    byId('problem').hidden = false;
  }

  // --- Formatting ------------------------------------------------------------------------------

  const hexWidth = Math.max(2, Math.max(summary.input.size, outputSize).toString(16).length);
  const hex = (value, width) => value.toString(16).toUpperCase().padStart(width || 0, '0');
  const off = (value) => hex(value, hexWidth);
  const group3 = (value) => value.toLocaleString('en-US');
  const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const plural = (n, word) => group3(n) + ' ' + word + (n === 1 ? '' : 's');

  // The ending of the stream in words.
  function endingText() {
    const end = summary.end;
    switch (end.kind) {
      case 'short-header':
        return 'no header: the input has ' + plural(summary.input.size, 'byte') + ', fewer than 4';
      case 'clean':
        return 'cleanly, at the end of the last group';
      case 'cut':
        return 'cut: "### EOF" at input ' + off(end.input) + ', output ' + off(end.output) +
          ' (line ' + group3(end.item + 1) + ')';
      case 'tail':
        return 'with an ignored tail of ' + plural(end.tail, 'byte') + ' at input ' + off(summary.input.size - end.tail);
    }
    return end.kind;
  }

  // --- Summary ---------------------------------------------------------------------------------

  function renderSummary() {
    byId('title').textContent = summary.input.name;
    document.title = 'quorlex-view: ' + summary.input.name;
    const ratio = summary.input.size > 0 ? outputSize / summary.input.size : 0;
    const rows = [
      ['header', 'header', summary.header === null ? 'none' : hex(summary.header, 8) + ' (' + group3(summary.header) + ')', summary.header],
      ['input-size', 'input', plural(summary.input.size, 'byte'), summary.input.size],
      ['output-size', 'output', plural(outputSize, 'byte'), outputSize],
      ['groups', 'groups', group3(summary.groups), summary.groups],
      ['literals', 'literals', group3(summary.literals), summary.literals],
      ['references', 'references', group3(summary.references), summary.references],
      ['ratio', 'ratio', summary.input.size > 0 ? ratio.toFixed(3) + ' bytes out per byte in' : 'none', ratio.toFixed(3)],
      ['ending', 'ends', endingText(), summary.end.kind],
    ];
    const list = byId('summary');
    for (const [key, label, text, value] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.dataset.key = key;
      dd.dataset.value = String(value);
      dd.textContent = text;
      list.append(dt, dd);
    }
  }

  // --- Charts ----------------------------------------------------------------------------------

  const W = 320;
  const H = 150;
  const PAD = { left: 30, right: 6, top: 8, bottom: 22 };

  function bars(values, labels, cls, titles) {
    const max = Math.max(1, ...values);
    const width = (W - PAD.left - PAD.right) / values.length;
    const height = H - PAD.top - PAD.bottom;
    let svg = '<svg viewBox="0 0 ' + W + ' ' + H + '" preserveAspectRatio="none" role="img">';
    svg += '<text x="2" y="' + (PAD.top + 8) + '">' + group3(max) + '</text>';
    svg += '<line x1="' + PAD.left + '" x2="' + (W - PAD.right) + '" y1="' + (H - PAD.bottom) + '" y2="' + (H - PAD.bottom) + '" stroke="#bbb"/>';
    values.forEach((value, i) => {
      const h = (value / max) * height;
      const x = PAD.left + i * width;
      svg += '<rect class="' + cls + '" x="' + (x + 1).toFixed(1) + '" y="' + (H - PAD.bottom - h).toFixed(1) +
        '" width="' + Math.max(1, width - 2).toFixed(1) + '" height="' + h.toFixed(1) + '"><title>' +
        escapeHtml(titles[i]) + '</title></rect>';
      if (labels[i] !== '') {
        svg += '<text x="' + (x + width / 2).toFixed(1) + '" y="' + (H - 8) + '" text-anchor="middle">' + labels[i] + '</text>';
      }
    });
    return svg + '</svg>';
  }

  function renderCharts() {
    const lengths = [];
    const lengthLabels = [];
    const lengthTitles = [];
    for (let length = 3; length <= 18; length++) {
      lengths.push(stats.lengths[length]);
      lengthLabels.push(length % 3 === 0 ? String(length) : '');
      lengthTitles.push(plural(stats.lengths[length], 'reference') + ' of ' + length + ' bytes');
    }
    byId('chart-lengths').innerHTML = bars(lengths, lengthLabels, 'bar-ref', lengthTitles) +
      '<div class="note">' + plural(summary.references, 'reference') + ', ' + group3(stats.overlaps) + ' overlapping their own output</div>';

    const distanceLabels = [];
    const distanceTitles = [];
    for (let bin = 0; bin < 13; bin++) {
      const low = 2 ** bin;
      const high = bin === 12 ? 4096 : 2 ** (bin + 1) - 1;
      distanceLabels.push(bin % 3 === 0 ? String(low) : '');
      distanceTitles.push(plural(stats.distanceBins[bin], 'reference') + ' copying from ' + low + (high > low ? ' to ' + high : '') + ' bytes back');
    }
    const share = summary.references > 0 ? (100 * stats.zeroReferences) / summary.references : 0;
    const byteShare = stats.referenceBytes > 0 ? (100 * stats.zeroBytes) / stats.referenceBytes : 0;
    byId('chart-distances').innerHTML = bars(Array.from(stats.distanceBins), distanceLabels, 'bar-ref', distanceTitles) +
      '<div class="note" data-key="zero-share" data-value="' + stats.zeroReferences + '">distance back from the write position (log scale); ' +
      share.toFixed(1) + '% of references (' + byteShare.toFixed(1) + '% of copied bytes) read never-written zero cells</div>';

    const height = H - PAD.top - PAD.bottom;
    const width = (W - PAD.left - PAD.right) / BUCKETS;
    let svg = '<svg viewBox="0 0 ' + W + ' ' + H + '" preserveAspectRatio="none" role="img">';
    svg += '<text x="2" y="' + (PAD.top + 8) + '">100%</text><text x="2" y="' + (H - PAD.bottom) + '">0%</text>';
    for (let b = 0; b < BUCKETS; b++) {
      const total = alongLiterals[b] + alongReferences[b];
      if (total === 0) continue;
      const litH = (alongLiterals[b] / total) * height;
      const x = (PAD.left + b * width).toFixed(2);
      const from = Math.floor((b * summary.input.size) / BUCKETS);
      const title = 'input from ' + off(from) + ': ' + plural(alongLiterals[b], 'literal') + ', ' + plural(alongReferences[b], 'reference');
      svg += '<g><title>' + escapeHtml(title) + '</title><rect class="bar-lit" x="' + x + '" y="' + (H - PAD.bottom - litH).toFixed(1) +
        '" width="' + (width + 0.05).toFixed(2) + '" height="' + litH.toFixed(1) + '"/><rect class="bar-ref" x="' + x + '" y="' + PAD.top +
        '" width="' + (width + 0.05).toFixed(2) + '" height="' + (height - litH).toFixed(1) + '"/></g>';
    }
    svg += '<text x="' + PAD.left + '" y="' + (H - 8) + '">0</text><text x="' + (W - PAD.right) + '" y="' + (H - 8) + '" text-anchor="end">' + off(summary.input.size) + '</text>';
    byId('chart-along').innerHTML = svg + '</svg><div class="note">share of tokens by input offset: <span style="color:var(--lit)">■</span> literals <span style="color:var(--ref)">■</span> references</div>';
  }

  // --- Virtual scrolling -----------------------------------------------------------------------

  // Browsers cap an element's height; past this the scroll range is scaled to the rows.
  const MAX_SCROLL_PX = 8000000;

  class Virtual {
    constructor(element, rows, rowHeight, draw) {
      this.element = element;
      this.rows = rows;
      this.rowHeight = rowHeight;
      this.draw = draw;
      this.spacer = document.createElement('div');
      this.spacer.className = 'spacer';
      this.layer = document.createElement('div');
      this.layer.className = 'layer';
      this.spacer.append(this.layer);
      element.append(this.spacer);
      this.pool = [];
      this.pending = false;
      this.resize();
      element.addEventListener('scroll', () => this.schedule(), { passive: true });
      window.addEventListener('resize', () => { this.resize(); this.schedule(); });
    }
    resize() {
      const full = this.rows * this.rowHeight;
      this.spacer.style.height = Math.min(full, MAX_SCROLL_PX) + 'px';
      const view = this.element.clientHeight;
      const range = Math.min(full, MAX_SCROLL_PX) - view;
      this.ratio = full > MAX_SCROLL_PX && range > 0 ? (full - view) / range : 1;
    }
    schedule() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => { this.pending = false; this.render(); });
    }
    // The row offset, in pixels of the unscaled list, at the top of the view.
    virtualTop() { return this.element.scrollTop * this.ratio; }
    visibleRows() { return Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight)); }
    firstVisible() { return Math.min(this.rows - 1, Math.floor(this.virtualTop() / this.rowHeight)); }
    render() {
      const top = this.virtualTop();
      const first = Math.max(0, Math.floor(top / this.rowHeight) - 4);
      const last = Math.min(this.rows, Math.ceil((top + this.element.clientHeight) / this.rowHeight) + 4);
      const needed = last - first;
      while (this.pool.length < needed) {
        const row = document.createElement('div');
        this.layer.append(row);
        this.pool.push(row);
      }
      for (let k = 0; k < this.pool.length; k++) {
        const row = this.pool[k];
        if (k >= needed) { row.style.display = 'none'; continue; }
        const index = first + k;
        row.style.display = '';
        row.style.top = (this.element.scrollTop + index * this.rowHeight - top) + 'px';
        this.draw(row, index);
      }
    }
    // Scrolls so that row is in view: centred, or only as far as needed when nearest is set.
    show(row, nearest) {
      const top = this.virtualTop();
      const view = this.element.clientHeight;
      const rowTop = row * this.rowHeight;
      let target = rowTop - (view - this.rowHeight) / 2;
      if (nearest) {
        if (rowTop >= top && rowTop + this.rowHeight <= top + view) { this.render(); return; }
        target = rowTop < top ? rowTop : rowTop + this.rowHeight - view;
      }
      this.element.scrollTop = Math.max(0, target / this.ratio);
      this.render();
    }
  }

  // --- Selection -------------------------------------------------------------------------------

  let selected = -1;
  let flashAt = -1;

  // The last item that starts at or before value in offsets (sorted ascending).
  function lastAtOrBefore(offsets, value) {
    let low = 0;
    let high = count - 1;
    let found = -1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      if (offsets[mid] <= value) { found = mid; low = mid + 1; } else high = mid - 1;
    }
    return found;
  }

  // The token that produced output byte at.
  const writerOf = (at) => lastAtOrBefore(outOff, at);

  function sourceRange(i) {
    if (kind(i) !== 'reference') return null;
    const start = outOff[i] - distance[i];
    return { start, end: start + outLen(i), zeros: Math.max(0, Math.min(outLen(i), -start)) };
  }

  function setStatus(text) { byId('status').textContent = text; }

  function select(i, options) {
    if (i < 0 || i >= count) return;
    selected = i;
    const opts = options || {};
    list.show(i, opts.nearest !== false);
    if (opts.hex !== false && isToken(i)) hexView.show(Math.floor(outOff[i] / 16), true);
    else hexView.render();
    list.render();
  }

  function jumpToSource() {
    const range = selected >= 0 ? sourceRange(selected) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.zeros === outLen(selected)) { setStatus('it copies initial zeros only: no output byte is its source'); return; }
    flashAt = Math.max(0, range.start);
    setStatus('');
    hexView.show(Math.floor(flashAt / 16), false);
  }

  function jumpToOutput() {
    if (selected < 0 || !isToken(selected)) return;
    flashAt = outOff[selected];
    hexView.show(Math.floor(flashAt / 16), false);
  }

  function selectWriterOfSource() {
    const range = selected >= 0 ? sourceRange(selected) : null;
    if (!range) return;
    if (range.start < 0) { setStatus('its first bytes are initial zeros, which no token wrote'); return; }
    select(writerOf(range.start));
  }

  // --- Token list ------------------------------------------------------------------------------

  const listElement = byId('list');
  const list = new Virtual(listElement, count, 20, (row, i) => {
    const k = kind(i);
    row.className = 'row k-' + k + (i === selected ? ' sel' : '');
    row.dataset.i = String(i);
    let bytes = '';
    const inputLength = inLen(i);
    for (let b = 0; b < Math.min(inputLength, 4); b++) bytes += (b ? ' ' : '') + hex(input[inOff[i] + b], 2);
    let out = '';
    if (isToken(i)) out = outLen(i) === 1 ? off(outOff[i]) : off(outOff[i]) + '–' + off(outOff[i] + outLen(i) - 1);
    let source = '';
    const range = sourceRange(i);
    if (range) {
      const parts = [];
      if (range.zeros > 0) parts.push('<span class="zeros">initial zeros ×' + range.zeros + '</span>');
      if (range.zeros < outLen(i)) parts.push(off(Math.max(0, range.start)) + '–' + off(range.end - 1));
      source = '<span class="jump" data-i="' + i + '">' + parts.join(', ') + '</span>' +
        (distance[i] < outLen(i) ? ' <span class="overlap" title="overlaps its own output">↻</span>' : '');
    }
    row.innerHTML = '<span class="c-n">' + (i + 1) + '</span><span class="c-in">' + off(inOff[i]) +
      '</span><span class="c-bytes">' + bytes + '</span><span class="c-out">' + out +
      '</span><span class="c-line"></span><span class="c-src">' + source + '</span>';
    row.children[4].textContent = lineText(i);
    if (range) {
      row.dataset.srcStart = String(range.start);
      row.dataset.srcEnd = String(range.end - 1);
      row.dataset.overlap = distance[i] < outLen(i) ? '1' : '0';
    } else {
      delete row.dataset.srcStart;
      delete row.dataset.srcEnd;
      delete row.dataset.overlap;
    }
  });

  listElement.addEventListener('click', (event) => {
    const jump = event.target.closest('.jump');
    const row = event.target.closest('.row');
    if (!row) return;
    select(Number(row.dataset.i), { hex: !jump });
    if (jump) jumpToSource();
    listElement.focus({ preventScroll: true });
  });

  // --- Hex view --------------------------------------------------------------------------------

  const hexElement = byId('hex');
  const hexView = new Virtual(hexElement, Math.ceil(outputSize / 16), 20, (row, line) => {
    row.className = 'hl';
    const start = line * 16;
    const end = Math.min(outputSize, start + 16);
    let selFrom = -1;
    let selTo = -1;
    let srcFrom = -1;
    let srcTo = -1;
    if (selected >= 0 && isToken(selected)) {
      selFrom = outOff[selected];
      selTo = selFrom + outLen(selected);
      const range = sourceRange(selected);
      if (range) { srcFrom = Math.max(0, range.start); srcTo = range.end; }
    }
    let cells = '';
    let text = '';
    for (let at = start; at < end; at++) {
      let cls = 'hb';
      let textCls = '';
      if (at >= selFrom && at < selTo) { cls += ' sel'; textCls += ' sel'; }
      if (at >= srcFrom && at < srcTo) { cls += ' src'; textCls += ' src'; }
      if (at === flashAt) cls += ' flash';
      const byte = output[at];
      cells += '<span class="' + cls + '" data-o="' + at + '">' + hex(byte, 2) + '</span>';
      const ch = byte >= 0x20 && byte < 0x7f ? escapeHtml(String.fromCharCode(byte)) : '.';
      text += textCls ? '<span class="' + textCls.trim() + '">' + ch + '</span>' : ch;
    }
    row.innerHTML = '<span class="ha">' + off(start) + '</span>' + cells + '<span class="hc">' + text + '</span>';
  });

  hexElement.addEventListener('click', (event) => {
    const cell = event.target.closest('.hb');
    if (!cell) return;
    const at = Number(cell.dataset.o);
    const range = selected >= 0 ? sourceRange(selected) : null;
    const inSelected = selected >= 0 && isToken(selected) && at >= outOff[selected] && at < outOff[selected] + outLen(selected);
    const inSource = range && at >= Math.max(0, range.start) && at < range.end;
    if (inSelected && range) jumpToSource();
    else if (inSource) jumpToOutput();
    else {
      flashAt = -1;
      select(writerOf(at), { hex: false });
    }
    hexElement.focus({ preventScroll: true });
  });

  // --- Search ----------------------------------------------------------------------------------

  function parseNumber(text, radix) {
    const clean = text.trim().replace(/^0x/i, '');
    if (clean === '' || !(radix === 16 ? /^[0-9a-f]+$/i : /^[0-9]+$/).test(clean)) return NaN;
    return parseInt(clean, radix);
  }

  function onFind(id, radix, find) {
    byId(id).addEventListener('submit', (event) => {
      event.preventDefault();
      const value = parseNumber(event.target.elements.q.value, radix);
      if (Number.isNaN(value)) { setStatus('not a ' + (radix === 16 ? 'hexadecimal' : 'decimal') + ' number'); return; }
      setStatus('');
      find(value);
    });
  }

  onFind('find-output', 16, (at) => {
    if (at >= outputSize) { setStatus('the output has ' + plural(outputSize, 'byte')); return; }
    flashAt = at;
    select(writerOf(at));
    hexView.show(Math.floor(at / 16), false);
  });
  onFind('find-input', 16, (at) => {
    if (at >= summary.input.size) { setStatus('the input has ' + plural(summary.input.size, 'byte')); return; }
    const i = lastAtOrBefore(inOff, at);
    if (i < 0 || at >= inOff[i] + inLen(i)) {
      if (summary.end.kind === 'tail' && at >= summary.input.size - summary.end.tail) {
        setStatus('in the ignored tail');
      } else {
        setStatus('no line reads input ' + off(at));
      }
      if (i >= 0) select(i);
      return;
    }
    select(i);
  });
  onFind('find-line', 10, (line) => {
    if (line < 1 || line > count) { setStatus('the trace has ' + plural(count, 'line')); return; }
    select(line - 1);
  });

  // --- Keyboard --------------------------------------------------------------------------------

  function nextReference(from, step) {
    for (let i = from + step; i >= 0 && i < count; i += step) if (kind(i) === 'reference') return i;
    return -1;
  }

  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement || event.altKey || event.ctrlKey || event.metaKey) return;
    const page = list.visibleRows();
    let handled = true;
    switch (event.key) {
      case 'ArrowDown': case 'j': select(Math.min(count - 1, selected + 1)); break;
      case 'ArrowUp': case 'k': select(Math.max(0, selected - 1)); break;
      case 'PageDown': select(Math.min(count - 1, selected + page)); break;
      case 'PageUp': select(Math.max(0, selected - page)); break;
      case 'Home': select(0); break;
      case 'End': select(count - 1); break;
      case 'ArrowRight': { const i = nextReference(selected, 1); if (i >= 0) select(i); break; }
      case 'ArrowLeft': { const i = nextReference(selected, -1); if (i >= 0) select(i); break; }
      case 's': case 'Enter': jumpToSource(); break;
      case 'o': jumpToOutput(); break;
      case 'g': selectWriterOfSource(); break;
      case '/': byId('find-output').elements.q.focus(); break;
      default: handled = false;
    }
    if (handled) event.preventDefault();
  });

  // --- First render ----------------------------------------------------------------------------

  renderSummary();
  renderCharts();
  selected = 0;
  while (selected < count - 1 && !isToken(selected)) selected++;
  if (count === 0) selected = -1;
  list.render();
  hexView.render();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    performance.mark('quorlex-first-render');
    document.body.dataset.ready = '1';
  }));

  // For scripts that drive the page, such as the browser test: the items as the page sees them.
  window.quorlexView = {
    count,
    select: (i) => select(i),
    selected: () => selected,
    item: (i) => ({
      kind: kind(i),
      line: lineText(i),
      inputOffset: inOff[i],
      inputLength: inLen(i),
      outputOffset: outOff[i],
      outputLength: outLen(i),
      source: sourceRange(i),
    }),
    hexFirstLine: () => hexView.firstVisible(),
  };
})();
