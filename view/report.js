// The report page of quorlex-view. The program embeds the compressed input and a summary of its
// decode by the tool's own decoder and trace; this script decodes the input again, traces it as
// the tool does, and checks its output and its trace text against the summary's hashes, so a
// page that went wrong says so instead of showing wrong offsets or lines.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);

  // --- Problems: a failed check or a script error is shown, never silently ignored -------------

  const problems = [];
  function showProblem(text) {
    problems.push(text);
    const banner = byId('problem');
    banner.textContent = 'This report cannot be trusted: ' + problems.join('; ') + '.';
    banner.hidden = false;
  }
  window.addEventListener('error', (event) => showProblem('the page failed (' + event.message + ')'));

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
  const inputSize = input.length;
  const outputSize = summary.output.size;
  const F = summary.format;
  const WINDOW_MASK = F.windowSize - 1;

  // --- Formatting ------------------------------------------------------------------------------

  const HEX2 = [];
  for (let b = 0; b < 256; b++) HEX2.push((b < 16 ? '0' : '') + b.toString(16).toUpperCase());
  const hex = (value, width) => value.toString(16).toUpperCase().padStart(width || 0, '0');
  const hexWidth = Math.max(2, Math.max(inputSize, outputSize).toString(16).length);
  const off = (value) => hex(value, hexWidth);
  const group3 = (value) => value.toLocaleString('en-US');
  const plural = (n, word) => group3(n) + ' ' + word + (n === 1 ? '' : 's');
  const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

  // --- Trace lines, built from the table of their shapes that the report carries --------------

  // Each shape is a format of fixed text and conversions, %0NX (N hexadecimal digits) and %c (a
  // character), filled by the fields it names in order; tabs for its depth go before its line and
  // the line end after it, as in "debug.log". The trace's hash joins line by line (see
  // view/ReportData.h): h * base^length + hash(line), so a shape hashes its lines without text.
  const LINES = summary.lines;
  const BASE = summary.trace.hashBase;
  const FIELDS = ['value', 'first', 'second', 'length', 'position'];
  const HEX_CODES = Array.from('0123456789ABCDEF', (c) => c.charCodeAt(0));
  const BASE2 = Math.imul(BASE, BASE) >>> 0;
  const PAIRS = new Uint32Array(256);
  for (let b = 0; b < 256; b++) PAIRS[b] = (Math.imul(HEX_CODES[b >> 4], BASE) + HEX_CODES[b & 15]) >>> 0;
  const printable = (byte) => byte >= LINES.printable[0] && byte <= LINES.printable[1];

  function powerOf(length) {
    let power = 1;
    for (let k = 0; k < length; k++) power = Math.imul(power, BASE) >>> 0;
    return power;
  }
  function hashOf(text) {
    let h = 0;
    for (let k = 0; k < text.length; k++) h = (Math.imul(h, BASE) + text.charCodeAt(k)) >>> 0;
    return [h, powerOf(text.length)];
  }

  // A shape as text(fields) and hash(fields) of its line, with fields in FIELDS' order, and the
  // power and length that every line of it has with its tabs and line end.
  function compileShape(shape) {
    // Fixed text as strings; a conversion as [field, digits], 0 digits for a character.
    const pieces = [];
    const conversion = /%(?:0([1-8])X|c)/g;
    let last = 0;
    let n = 0;
    for (let m = conversion.exec(shape.format); m; m = conversion.exec(shape.format)) {
      if (m.index > last) pieces.push(shape.format.slice(last, m.index));
      pieces.push([FIELDS.indexOf(shape.fields[n++]), m[1] ? Number(m[1]) : 0]);
      last = conversion.lastIndex;
    }
    if (last < shape.format.length) pieces.push(shape.format.slice(last));
    if (n !== shape.fields.length || pieces.some((p) => (typeof p === 'string' ? p.includes('%') : p[0] < 0))) {
      throw new Error('a trace line shape the page cannot read: ' + JSON.stringify(shape));
    }
    const indent = LINES.tab.repeat(shape.depth);
    // The hash's steps: fixed text as its hash and power, a character as its field, and digits
    // as their field, taken two at a time (PAIRS), a leading odd one alone.
    const FIXED = 0;
    const CHAR = 1;
    const DIGITS = 2;
    const kinds = [];
    const as = [];
    const bs = [];
    let length = 0;
    for (const p of [indent, ...pieces, LINES.lineEnd]) {
      if (typeof p === 'string') {
        if (p === '') continue;
        const [h, power] = hashOf(p);
        kinds.push(FIXED); as.push(h); bs.push(power);
        length += p.length;
      } else {
        kinds.push(p[1] ? DIGITS : CHAR); as.push(p[0]); bs.push(p[1]);
        length += p[1] || 1;
      }
    }
    const steps = kinds.length;
    return {
      indent,
      length,
      power: powerOf(length),
      text(fields) {
        let text = '';
        for (const p of pieces) {
          if (typeof p === 'string') text += p;
          else text += p[1] ? hex(fields[p[0]], p[1]) : String.fromCharCode(fields[p[0]]);
        }
        return text;
      },
      hash(fields) {
        let h = 0;
        for (let k = 0; k < steps; k++) {
          const kind = kinds[k];
          if (kind === FIXED) {
            h = (Math.imul(h, bs[k]) + as[k]) >>> 0;
          } else if (kind === CHAR) {
            h = (Math.imul(h, BASE) + fields[as[k]]) >>> 0;
          } else {
            const value = fields[as[k]];
            let shift = 4 * bs[k];
            if (bs[k] & 1) {
              shift -= 4;
              h = (Math.imul(h, BASE) + HEX_CODES[(value >>> shift) & 15]) >>> 0;
            }
            for (shift -= 8; shift >= 0; shift -= 8) h = (Math.imul(h, BASE2) + PAIRS[(value >>> shift) & 255]) >>> 0;
          }
        }
        return h;
      },
    };
  }
  const SHAPES = {};
  for (const [name, shape] of Object.entries(LINES.shapes)) {
    const compiled = compileShape(shape);
    // The hash must be that of the text, with its tabs and line end, whatever the fields hold.
    for (const sample of [[0, 0, 0, 0, 0], [0xffffffff, 0x7e, 0xff, 18, 4095], [0x89abcdef, 0x20, 0x5a, 3, 0xc01]]) {
      const line = compiled.indent + compiled.text(sample) + LINES.lineEnd;
      const [h, power] = hashOf(line);
      if (h !== compiled.hash(sample) || power !== compiled.power || line.length !== compiled.length) {
        throw new Error('the page hashes the ' + name + ' line ' + JSON.stringify(line) + ' wrongly');
      }
    }
    SHAPES[name] = compiled;
  }

  // The fields of each kind of line, in one array that every call fills anew.
  const fields = [0, 0, 0, 0, 0];
  function fieldsOf(value, first, second, length, position) {
    fields[0] = value; fields[1] = first; fields[2] = second; fields[3] = length; fields[4] = position;
    return fields;
  }
  const literalShape = (byte) => (printable(byte) ? SHAPES.printable : SHAPES.byte);
  const headerFields = (value) => fieldsOf(value, 0, 0, 0, 0);
  const groupFields = (offset, flags) => fieldsOf(offset % 4294967296, flags, 0, 0, 0);
  const literalFields = (byte) => fieldsOf(0, byte, 0, 0, 0);
  const referenceFields = (b1, b2, length, position) => fieldsOf(0, b1, b2, length, position);
  const cutFields = () => fieldsOf(0, 0, 0, 0, 0);

  // --- Decoding: the groups, the output, the figures and the check of the trace ----------------

  const hasHeader = inputSize >= F.headerSize;
  const header = hasHeader ? (input[0] | (input[1] << 8) | (input[2] << 16) | (input[3] << 24)) >>> 0 : null;
  const maxGroups = hasHeader ? Math.floor((inputSize - F.headerSize) / F.minGroupRemain) + 1 : 0;
  // Each group's flag byte offset, output offset and first item; an item is found from these.
  const groupIn = new Float64Array(maxGroups);
  const groupOut = new Float64Array(maxGroups);
  const groupItem = new Float64Array(maxGroups);
  const output = new Uint8Array(outputSize);

  const ALONG = 120;
  const HEAT = 4096;
  const stats = {
    groups: 0, literals: 0, references: 0, items: 0, zeroReferences: 0, zeroBytes: 0, overlaps: 0,
    referenceBytes: 0, produced: 0, lengths: new Float64Array(19), distanceBins: new Float64Array(13),
    alongLiterals: new Float64Array(ALONG), alongReferences: new Float64Array(ALONG),
    heatBits: new Float64Array(HEAT), cut: null, consumed: 0,
  };
  const alongOf = (offset) => Math.min(ALONG - 1, Math.floor((offset * ALONG) / Math.max(1, inputSize)));
  const heatOf = (offset) => Math.min(HEAT - 1, Math.floor((offset * HEAT) / Math.max(1, outputSize)));

  // The trace's hash and size, line by line as the decode goes.
  let traceHash = 0;
  let traceBytes = 0;
  function addLine(shape, fields) {
    traceHash = (Math.imul(traceHash, shape.power) + shape.hash(fields)) >>> 0;
    traceBytes += shape.length;
  }
  // A token's line depends on its bytes alone, so each is hashed once.
  const literalHashes = [];
  for (let b = 0; b < 256; b++) {
    const shape = literalShape(b);
    literalHashes.push([shape.hash(literalFields(b)), shape.power, shape.length]);
  }
  const REFERENCE = SHAPES.reference;
  const FLAGS = SHAPES.flags;
  const referenceHash = new Uint32Array(65536);
  const referenceKnown = new Uint8Array(65536);

  (function decode() {
    if (!hasHeader) return;
    let items = 1;
    addLine(SHAPES.header, headerFields(header));
    let at = F.headerSize;
    let out = 0;
    let groups = 0;
    const heatScale = HEAT / Math.max(1, outputSize);
    while (inputSize - at >= F.minGroupRemain) {
      const g = groups++;
      groupIn[g] = at;
      groupOut[g] = out;
      groupItem[g] = items++;
      const flags = input[at];
      addLine(FLAGS, groupFields(at, flags));
      at++;
      for (let bit = 0; bit < F.tokensPerGroup; bit++) {
        if ((flags >> bit) & 1) {
          if (at >= inputSize) { stats.cut = { item: items, input: at, read: 0, output: out, group: g }; break; }
          const byte = input[at];
          output[out] = byte;
          const parts = literalHashes[byte];
          traceHash = (Math.imul(traceHash, parts[1]) + parts[0]) >>> 0;
          traceBytes += parts[2];
          stats.heatBits[Math.min(HEAT - 1, Math.floor(out * heatScale))] += 9;
          stats.alongLiterals[alongOf(at)]++;
          stats.literals++;
          at++;
          out++;
        } else {
          if (at + 1 >= inputSize) { stats.cut = { item: items, input: at, read: inputSize - at, output: out, group: g }; break; }
          const b1 = input[at];
          const b2 = input[at + 1];
          const length = (b2 & 15) + F.minMatch;
          const position = b1 | ((b2 & 0xf0) << 4);
          const writePos = (F.windowStart + out) & WINDOW_MASK;
          const distance = ((writePos - position - 1) & WINDOW_MASK) + 1;
          const from = out - distance;
          if (from >= 0) {
            for (let k = 0; k < length; k++) output[out + k] = output[from + k];
          } else {
            for (let k = 0; k < length; k++) output[out + k] = from + k < 0 ? 0 : output[from + k];
            stats.zeroReferences++;
            stats.zeroBytes += Math.min(length, -from);
          }
          const key = (b1 << 8) | b2;
          if (!referenceKnown[key]) {
            referenceHash[key] = REFERENCE.hash(referenceFields(b1, b2, length, position));
            referenceKnown[key] = 1;
          }
          traceHash = (Math.imul(traceHash, REFERENCE.power) + referenceHash[key]) >>> 0;
          traceBytes += REFERENCE.length;
          const first = Math.floor(out * heatScale);
          const last = Math.floor((out + length - 1) * heatScale);
          if (first === last) stats.heatBits[Math.min(HEAT - 1, first)] += 17;
          else for (let k = 0; k < length; k++) stats.heatBits[heatOf(out + k)] += 17 / length;
          stats.lengths[length]++;
          stats.distanceBins[Math.min(12, 31 - Math.clz32(distance))]++;
          stats.referenceBytes += length;
          if (distance < length) stats.overlaps++;
          stats.alongReferences[alongOf(at)]++;
          stats.references++;
          at += 2;
          out += length;
        }
        items++;
      }
      if (stats.cut) {
        addLine(SHAPES.eof, cutFields());
        items++;
        at = inputSize;
      }
    }
    stats.groups = groups;
    stats.items = items;
    stats.produced = out;
    stats.consumed = at;
  })();

  const count = stats.items;
  const groupCount = stats.groups;
  const end = stats.cut ? 'cut' : !hasHeader ? 'short-header' : stats.consumed < inputSize ? 'tail' : 'clean';
  const tailBytes = end === 'tail' ? inputSize - stats.consumed : 0;

  {
    const checks = [
      [stats.items, summary.trace.items, 'trace lines'],
      [stats.groups, summary.groups, 'groups'],
      [stats.literals, summary.literals, 'literals'],
      [stats.references, summary.references, 'references'],
      [stats.zeroReferences, summary.zeroReferences, 'references of never-written cells'],
      [stats.produced, outputSize, 'output bytes'],
      [end, summary.end.kind, 'ending'],
      [tailBytes, summary.end.tail, 'tail bytes'],
      [header, summary.header, 'header'],
      [traceBytes, summary.trace.bytes, 'bytes of trace'],
    ];
    if (stats.cut) {
      checks.push([stats.cut.item, summary.end.item, 'line of the cut'], [stats.cut.input, summary.end.input, 'input offset of the cut'],
        [stats.cut.read, summary.end.read, 'bytes read of the cut token'], [stats.cut.output, summary.end.output, 'output offset of the cut']);
    }
    const wrong = checks.filter(([mine, theirs]) => mine !== theirs)
      .map(([mine, theirs, what]) => what + ' ' + mine + ' here, ' + theirs + ' decoded');
    if (traceHash !== summary.trace.hash) wrong.push('the trace rebuilt here differs from the decoder\'s');
    let hash = 0x811c9dc5;
    for (let i = 0; i < outputSize; i++) hash = Math.imul(hash ^ output[i], 16777619) >>> 0;
    if (hash !== summary.output.fnv1a) wrong.push('the output rebuilt here differs from the decoded output');
    if (wrong.length) {
      console.error('quorlex-view: ' + wrong.join('; '));
      for (const text of wrong) showProblem(text);
    }
  }

  // --- Items -----------------------------------------------------------------------------------

  // One item as the page shows it. A walk fills one in place for each item it passes.
  function newItem() {
    return { i: -1, kind: '', inOff: 0, inLen: 0, outOff: 0, outLen: 0, flags: 0, b1: 0, b2: 0, position: 0, distance: 0 };
  }
  function copyItem(d) { return Object.assign(newItem(), d); }

  // The last index in array[0..n) whose value is at most value, or -1.
  function lastAtOrBefore(array, n, value) {
    let low = 0;
    let high = n - 1;
    let found = -1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      if (array[mid] <= value) { found = mid; low = mid + 1; } else high = mid - 1;
    }
    return found;
  }

  // Fills d with the items of group g in order, calling visit for each from item index `from`
  // on; returns false as soon as visit does.
  function walkGroup(g, from, d, visit) {
    let at = groupIn[g];
    let out = groupOut[g];
    let i = groupItem[g];
    const flags = input[at];
    d.i = i; d.kind = 'group'; d.inOff = at; d.inLen = 1; d.outOff = out; d.outLen = 0; d.flags = flags;
    if (i >= from && visit(d) === false) return false;
    at++;
    for (let bit = 0; bit < F.tokensPerGroup; bit++) {
      i++;
      const cut = stats.cut && stats.cut.group === g && i === stats.cut.item;
      d.i = i; d.inOff = at; d.outOff = out;
      if (cut) {
        d.kind = 'cut'; d.inLen = stats.cut.read; d.outLen = 0;
      } else if ((flags >> bit) & 1) {
        d.kind = 'literal'; d.inLen = 1; d.outLen = 1; d.b1 = input[at];
      } else {
        d.kind = 'reference'; d.inLen = 2;
        d.b1 = input[at]; d.b2 = input[at + 1];
        d.outLen = (d.b2 & 15) + F.minMatch;
        d.position = d.b1 | ((d.b2 & 0xf0) << 4);
        d.distance = ((((F.windowStart + out) & WINDOW_MASK) - d.position - 1) & WINDOW_MASK) + 1;
      }
      if (i >= from && visit(d) === false) return false;
      if (cut) return true;
      at += d.inLen;
      out += d.outLen;
    }
    return true;
  }

  // Calls visit(item) for every item from index `from` on, in order, until it returns false.
  function walk(from, visit) {
    if (from >= count) return;
    const d = newItem();
    if (from <= 0 && hasHeader) {
      d.i = 0; d.kind = 'header'; d.inOff = 0; d.inLen = F.headerSize; d.outOff = 0; d.outLen = 0;
      if (visit(d) === false) return;
    }
    for (let g = Math.max(0, groupOf(from)); g < groupCount; g++) if (walkGroup(g, from, d, visit) === false) return;
  }

  // Calls visit(item) for every item from index `from` down to 0, until it returns false.
  function walkBack(from, visit) {
    if (from < 0) return;
    const d = newItem();
    for (let g = groupOf(Math.min(from, count - 1)); g >= 0; g--) {
      const items = [];
      walkGroup(g, 0, d, (item) => { if (item.i <= from) items.push(copyItem(item)); });
      for (let k = items.length - 1; k >= 0; k--) if (visit(items[k]) === false) return;
    }
    if (hasHeader) visit(itemAt(0));
  }

  // The group an item belongs to, or -1 for the header.
  const groupOf = (i) => lastAtOrBefore(groupItem, groupCount, i);

  function itemAt(i) {
    let found = null;
    walk(i, (d) => { found = copyItem(d); return false; });
    return found;
  }

  const isToken = (d) => d.kind === 'literal' || d.kind === 'reference';

  // A reference's source: its first output offset (negative for never-written cells) and how
  // many of its bytes are initial zeros.
  function sourceOf(d) {
    if (d.kind !== 'reference') return null;
    const start = d.outOff - d.distance;
    return { start, end: start + d.outLen, zeros: Math.max(0, Math.min(d.outLen, -start)) };
  }

  // The shape of item d's line.
  function shapeOf(d) {
    switch (d.kind) {
      case 'header': return SHAPES.header;
      case 'group': return SHAPES.flags;
      case 'literal': return literalShape(d.b1);
      case 'reference': return SHAPES.reference;
    }
    return SHAPES.eof;
  }
  // Item d's line without its tabs, and the tabs.
  function lineText(d) {
    switch (d.kind) {
      case 'header': return SHAPES.header.text(headerFields(header));
      case 'group': return SHAPES.flags.text(groupFields(d.inOff, d.flags));
      case 'literal': return literalShape(d.b1).text(literalFields(d.b1));
      case 'reference': return SHAPES.reference.text(referenceFields(d.b1, d.b2, d.outLen, d.position));
    }
    return SHAPES.eof.text(cutFields());
  }
  const indent = (d) => shapeOf(d).indent;

  // The token that produced output byte at, or -1.
  function writerOf(at) {
    if (at < 0 || at >= outputSize) return -1;
    const g = lastAtOrBefore(groupOut, groupCount, at);
    let found = -1;
    if (g >= 0) walkGroup(g, 0, newItem(), (d) => { if (isToken(d) && at < d.outOff + d.outLen) { found = d.i; return false; } return true; });
    return found;
  }

  // The item that read input byte at, or -1 for a byte no item read.
  function readerOf(at) {
    if (at < 0 || at >= inputSize || !hasHeader) return -1;
    if (at < F.headerSize) return 0;
    const g = lastAtOrBefore(groupIn, groupCount, at);
    let found = -1;
    if (g >= 0) walkGroup(g, 0, newItem(), (d) => { if (at >= d.inOff && at < d.inOff + d.inLen) { found = d.i; return false; } return true; });
    return found;
  }

  // --- Summary and warnings --------------------------------------------------------------------

  function endingText() {
    switch (end) {
      case 'short-header':
        return 'no header: the input has ' + plural(inputSize, 'byte') + ', fewer than ' + F.headerSize;
      case 'clean':
        return 'cleanly, at the end of the last group';
      case 'cut':
        return 'cut: "### EOF" at input ' + off(stats.cut.input) + ', output ' + off(stats.cut.output) +
          ' (line ' + group3(stats.cut.item + 1) + ')';
      case 'tail':
        return 'with an ignored tail of ' + plural(tailBytes, 'byte') + ' at input ' + off(inputSize - tailBytes);
    }
    return end;
  }

  function renderSummary() {
    byId('title').textContent = summary.input.name;
    document.title = 'quorlex-view: ' + summary.input.name;
    const ratio = inputSize > 0 ? outputSize / inputSize : 0;
    const rows = [
      ['header', 'header', header === null ? 'none' : hex(header, 8) + ' (' + group3(header) + ')', header, header !== null && header !== outputSize],
      ['input-size', 'input', plural(inputSize, 'byte'), inputSize],
      ['output-size', 'output', plural(outputSize, 'byte'), outputSize],
      ['groups', 'groups', group3(stats.groups), stats.groups],
      ['literals', 'literals', group3(stats.literals), stats.literals],
      ['references', 'references', group3(stats.references), stats.references],
      ['ratio', 'ratio', inputSize > 0 ? ratio.toFixed(3) + ' bytes out per byte in' : 'none', ratio.toFixed(3)],
      ['ending', 'ends', endingText(), end, end === 'cut' || end === 'tail'],
    ];
    const list = byId('summary');
    for (const [key, label, text, value, warn] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.dataset.key = key;
      dd.dataset.value = String(value);
      dd.textContent = text;
      if (warn) dd.className = 'warn';
      list.append(dt, dd);
    }
    const warnings = [];
    if (header !== null && header !== outputSize) {
      warnings.push(['header', 'the header says ' + plural(header, 'byte') + ', but ' + group3(outputSize) + ' were decoded']);
    }
    if (end === 'cut') {
      warnings.push(['cut', 'the stream is cut inside its last group: the input ends at token ' +
        (stats.cut.item - groupItem[stats.cut.group]) + ' of ' + F.tokensPerGroup]);
    }
    if (end === 'tail') warnings.push(['tail', plural(tailBytes, 'byte') + ' at the end, too few for a group, are never decoded']);
    if (stats.zeroReferences > 0) {
      warnings.push(['zero-cells', plural(stats.zeroReferences, 'reference') + ' read window cells never written (' +
        plural(stats.zeroBytes, 'initial zero') + ')']);
    }
    const ul = byId('warnings');
    for (const [key, text] of warnings) {
      const li = document.createElement('li');
      li.dataset.key = key;
      li.textContent = text;
      ul.append(li);
    }
  }

  // --- Charts ----------------------------------------------------------------------------------

  const CHART_HEIGHT = 130;
  // The largest count sits in a band of its own above the bars, so no bar covers it.
  const PAD = { left: 6, right: 6, top: 16, bottom: 18 };

  // An SVG bar chart as wide as its box: one clickable column per value.
  function bars(element, values, labels, titles, classes) {
    const width = Math.max(120, element.clientWidth);
    const height = CHART_HEIGHT;
    const max = Math.max(1, ...values);
    const column = (width - PAD.left - PAD.right) / values.length;
    const plot = height - PAD.top - PAD.bottom;
    let svg = '<svg width="' + width + '" height="' + height + '" role="img">';
    svg += '<text class="max" x="' + PAD.left + '" y="11">' + group3(max) + (values.length ? ' max' : '') + '</text>';
    svg += '<line x1="' + PAD.left + '" x2="' + (width - PAD.right) + '" y1="' + (height - PAD.bottom) + '" y2="' + (height - PAD.bottom) + '" stroke="#bbb"/>';
    values.forEach((value, i) => {
      const x = PAD.left + i * column;
      svg += '<g class="bin" data-bin="' + i + '"><title>' + escapeHtml(titles[i]) + '</title>';
      svg += '<rect class="hit-area" x="' + x.toFixed(1) + '" y="' + PAD.top + '" width="' + column.toFixed(1) + '" height="' + plot + '"/>';
      let y = height - PAD.bottom;
      for (const [share, cls] of classes(i)) {
        const h = (share / max) * plot;
        y -= h;
        svg += '<rect class="' + cls + '" x="' + (x + 1).toFixed(1) + '" y="' + y.toFixed(1) + '" width="' +
          Math.max(1, column - 2).toFixed(1) + '" height="' + h.toFixed(1) + '"/>';
      }
      svg += '</g>';
      if (labels[i] !== '') {
        // The last label ends at the axis's end, so it is never cut.
        const last = i === values.length - 1 && labels[i].length > 2;
        svg += '<text x="' + (last ? x + column : x + column / 2).toFixed(1) + '" y="' + (height - 5) + '" text-anchor="' +
          (last ? 'end' : 'middle') + '">' + labels[i] + '</text>';
      }
    });
    element.innerHTML = svg + '</svg>';
  }

  const LENGTHS = [];
  for (let length = F.minMatch; length <= 18; length++) LENGTHS.push(length);

  function renderCharts() {
    const lengths = LENGTHS.map((length) => stats.lengths[length]);
    bars(byId('chart-lengths'), lengths, LENGTHS.map((l) => (l % 3 === 0 ? String(l) : '')),
      LENGTHS.map((l, k) => plural(lengths[k], 'reference') + ' of ' + l + ' bytes: click for the next'),
      (k) => [[lengths[k], 'bar-ref']]);
    const distances = Array.from(stats.distanceBins);
    const distanceTitles = distances.map((n, bin) => {
      const low = 2 ** bin;
      const high = bin === 12 ? F.windowSize : 2 ** (bin + 1) - 1;
      return plural(n, 'reference') + ' copying from ' + low + (high > low ? ' to ' + high : '') + ' bytes back: click for the next';
    });
    bars(byId('chart-distances'), distances, distances.map((n, bin) => (bin % 3 === 0 ? String(2 ** bin) : '')),
      distanceTitles, (k) => [[distances[k], 'bar-ref']]);
    // Shares, scaled to the tallest column: each column is 100 %.
    const along = [];
    for (let b = 0; b < ALONG; b++) along.push(stats.alongLiterals[b] + stats.alongReferences[b] > 0 ? 1 : 0);
    bars(byId('chart-along'), along, along.map((v, b) => (b === 0 ? '0' : b === ALONG - 1 ? off(inputSize) : '')),
      along.map((v, b) => 'input from ' + off(Math.floor((b * inputSize) / ALONG)) + ': ' +
        plural(stats.alongLiterals[b], 'literal') + ', ' + plural(stats.alongReferences[b], 'reference') + ': click to go there'),
      (b) => {
        const total = stats.alongLiterals[b] + stats.alongReferences[b];
        return total ? [[stats.alongLiterals[b] / total, 'bar-lit'], [stats.alongReferences[b] / total, 'bar-ref']] : [];
      });
    byId('chart-along').querySelector('.max').textContent = '100%';
  }

  // The next reference after the selection that pred accepts, from the start again past the end.
  function nextReferenceWhere(pred, what) {
    let found = -1;
    const visit = (d) => { if (d.kind === 'reference' && pred(d)) { found = d.i; return false; } return true; };
    walk(cursor + 1, visit);
    if (found < 0) walk(0, visit);
    if (found < 0) { setStatus('no reference ' + what); return; }
    select(found);
    setStatus('the next reference ' + what);
  }

  function onChart(id, pick) {
    byId(id).addEventListener('click', (event) => {
      const bin = event.target.closest('.bin');
      if (bin) pick(Number(bin.dataset.bin));
    });
  }
  onChart('chart-lengths', (k) => nextReferenceWhere((d) => d.outLen === LENGTHS[k], 'of ' + LENGTHS[k] + ' bytes'));
  onChart('chart-distances', (bin) => nextReferenceWhere((d) => Math.min(12, 31 - Math.clz32(d.distance)) === bin,
    'copying from ' + 2 ** bin + (bin < 12 ? ' to ' + (2 ** (bin + 1) - 1) : '') + ' bytes back'));
  onChart('chart-along', (b) => {
    const from = Math.floor((b * inputSize) / ALONG);
    const i = readerOf(from);
    if (i < 0) { setStatus('no line reads input ' + off(from)); return; }
    select(i, { place: 'in=' + hex(from) });
  });

  function chartNotes() {
    const lengthsNote = document.createElement('div');
    lengthsNote.className = 'note';
    lengthsNote.textContent = plural(stats.references, 'reference') + ', ' + group3(stats.overlaps) + ' overlapping their own output';
    byId('chart-lengths').after(lengthsNote);
    const share = stats.references > 0 ? (100 * stats.zeroReferences) / stats.references : 0;
    const byteShare = stats.referenceBytes > 0 ? (100 * stats.zeroBytes) / stats.referenceBytes : 0;
    const distanceNote = document.createElement('div');
    distanceNote.className = 'note';
    distanceNote.dataset.key = 'zero-share';
    distanceNote.dataset.value = String(stats.zeroReferences);
    distanceNote.textContent = 'distance back from the write position (log scale); ' + share.toFixed(1) +
      '% of references (' + byteShare.toFixed(1) + '% of copied bytes) read never-written zero cells';
    byId('chart-distances').after(distanceNote);
    const alongNote = document.createElement('div');
    alongNote.className = 'note';
    alongNote.innerHTML = 'share of tokens by input offset: <span style="color:var(--lit)">■</span> literals <span style="color:var(--ref)">■</span> references';
    byId('chart-along').after(alongNote);
  }

  // --- The heat map: bits spent on each output byte --------------------------------------------

  // A literal costs its byte and its flag bit; a reference its two bytes and its flag bit,
  // spread over the bytes it writes.
  const LITERAL_BITS = 9;
  const REFERENCE_BITS = 17;
  const bitsOf = (d) => (d.kind === 'literal' ? LITERAL_BITS : REFERENCE_BITS / d.outLen);
  const LEAST_BITS = REFERENCE_BITS / 18;
  // Cheap bytes cool, dear ones hot, on a logarithmic scale.
  function heatColour(bits) {
    const t = Math.max(0, Math.min(1, Math.log(bits / LEAST_BITS) / Math.log(LITERAL_BITS / LEAST_BITS)));
    return 'hsl(' + Math.round(220 - 220 * t) + ', 75%, ' + Math.round(88 - 10 * t) + '%)';
  }
  let heatCells = true;

  function renderHeatLegend() {
    const legend = byId('heat-legend');
    const swatch = (bits, what) => '<span><span class="swatch" data-bits="' + bits.toFixed(2) + '" style="background:' + heatColour(bits) +
      '"></span>' + bits.toFixed(2) + ' ' + what + '</span> ';
    legend.innerHTML = 'bits per byte:' + swatch(LEAST_BITS, '(18-byte copy)') + swatch(REFERENCE_BITS / 3, '(3-byte copy)') +
      swatch(LITERAL_BITS, '(literal)') + '<label><input type="checkbox" id="heat-toggle" checked> colour the bytes (h)</label>';
    byId('heat-toggle').addEventListener('change', (event) => { heatCells = event.target.checked; outHex.render(); });
  }

  const heatCanvas = byId('heat');
  // Output bytes in heat bucket b.
  const bucketBytes = (b) => Math.floor(((b + 1) * outputSize) / HEAT) - Math.floor((b * outputSize) / HEAT);

  function drawHeat() {
    const scale = window.devicePixelRatio || 1;
    const height = Math.max(1, Math.round(heatCanvas.clientHeight * scale));
    const width = Math.max(1, Math.round(heatCanvas.clientWidth * scale));
    heatCanvas.width = width;
    heatCanvas.height = height;
    const context = heatCanvas.getContext('2d');
    context.fillStyle = '#eee';
    context.fillRect(0, 0, width, height);
    if (outputSize === 0) return;
    for (let y = 0; y < height; y++) {
      // The buckets under this pixel row; a short output has fewer bytes than rows.
      let from = Math.floor((y * HEAT) / height);
      let to = Math.max(from + 1, Math.floor(((y + 1) * HEAT) / height));
      let bytes = 0;
      for (let b = from; b < to; b++) bytes += bucketBytes(b);
      if (bytes === 0) {
        from = heatOf(Math.floor((y * outputSize) / height));
        to = from + 1;
        bytes = bucketBytes(from);
      }
      let bits = 0;
      for (let b = from; b < to; b++) bits += stats.heatBits[b];
      context.fillStyle = heatColour(bits / Math.max(1, bytes));
      context.fillRect(0, y, width, 1);
    }
    // Where the output pane is.
    const first = outHex.firstVisible() * outHex.perRow;
    const last = Math.min(outputSize, first + outHex.visibleRows() * outHex.perRow);
    context.strokeStyle = 'rgba(0, 0, 0, .8)';
    context.lineWidth = Math.max(1, scale);
    const top = Math.floor((first / outputSize) * height);
    const bottom = Math.max(top + 2, Math.ceil((last / outputSize) * height));
    context.strokeRect(0.5, top + 0.5, width - 1, bottom - top - 1);
  }

  heatCanvas.addEventListener('click', (event) => {
    if (outputSize === 0) return;
    const box = heatCanvas.getBoundingClientRect();
    const at = Math.min(outputSize - 1, Math.floor(((event.clientY - box.top) / box.height) * outputSize));
    flashAt = at;
    select(writerOf(at), { place: 'out=' + hex(at), hex: false });
    outHex.show(Math.floor(at / outHex.perRow), false);
  });

  // --- Virtual scrolling -----------------------------------------------------------------------

  // Browsers cap an element's height; past this the scroll range is scaled to the rows. The
  // position is kept in unscaled pixels, so a wheel notch moves the same rows at any size.
  const MAX_SCROLL_PX = 8000000;

  class Virtual {
    constructor(element, rows, rowHeight, draw) {
      this.element = element;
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
      this.top = 0;
      this.setRows(rows);
      element.addEventListener('scroll', () => {
        // A scroll the page did not make: the reader dragged the bar.
        if (Math.abs(element.scrollTop - this.expected) > 1) {
          this.top = Math.min(this.maxTop(), element.scrollTop * this.ratio);
          this.expected = element.scrollTop;
        }
        this.schedule();
      }, { passive: true });
      element.addEventListener('wheel', (event) => {
        if (event.ctrlKey) return;
        event.preventDefault();
        const unit = event.deltaMode === 1 ? this.rowHeight : event.deltaMode === 2 ? element.clientHeight : 1;
        this.scrollTo(this.top + event.deltaY * unit);
      }, { passive: false });
    }
    setRows(rows) {
      this.rows = rows;
      this.resize();
    }
    resize() {
      const full = this.rows * this.rowHeight;
      const capped = Math.min(full, MAX_SCROLL_PX);
      this.spacer.style.height = capped + 'px';
      const view = this.element.clientHeight;
      const range = capped - view;
      this.ratio = full > MAX_SCROLL_PX && range > 0 ? (full - view) / range : 1;
      this.scrollTo(this.top);
    }
    maxTop() { return Math.max(0, this.rows * this.rowHeight - this.element.clientHeight); }
    scrollTo(top) {
      this.top = Math.max(0, Math.min(this.maxTop(), top));
      this.element.scrollTop = this.top / this.ratio;
      this.expected = this.element.scrollTop;
      this.schedule();
    }
    schedule() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => { this.pending = false; this.render(); });
    }
    visibleRows() { return Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight)); }
    firstVisible() { return Math.min(Math.max(0, this.rows - 1), Math.floor(this.top / this.rowHeight)); }
    render() {
      const top = this.top;
      const first = Math.max(0, Math.floor(top / this.rowHeight) - 2);
      const last = Math.min(this.rows, Math.ceil((top + this.element.clientHeight) / this.rowHeight) + 2);
      const needed = Math.max(0, last - first);
      while (this.pool.length < needed) {
        const row = document.createElement('div');
        this.layer.append(row);
        this.pool.push(row);
      }
      const base = this.element.scrollTop - top;
      const shown = [];
      for (let k = 0; k < this.pool.length; k++) {
        const row = this.pool[k];
        if (k >= needed) { row.style.display = 'none'; continue; }
        row.style.display = '';
        row.style.top = (base + (first + k) * this.rowHeight) + 'px';
        shown.push(row);
      }
      this.draw(shown, first);
      if (this.onRender) this.onRender();
    }
    // Scrolls so that row is in view: centred, or only as far as needed when nearest is set.
    show(row, nearest) {
      const view = this.element.clientHeight;
      const rowTop = row * this.rowHeight;
      let target = rowTop - (view - this.rowHeight) / 2;
      if (nearest) {
        if (rowTop >= this.top && rowTop + this.rowHeight <= this.top + view) { this.render(); return; }
        target = rowTop < this.top ? rowTop : rowTop + this.rowHeight - view;
      }
      this.scrollTo(target);
      this.render();
    }
  }

  // --- Selection -------------------------------------------------------------------------------

  // The selected lines run from anchor to cursor; outRange, when set, is a byte range of the
  // output picked in the output pane.
  let anchor = -1;
  let cursor = -1;
  let outRange = null;
  let flashAt = -1;
  const selFirst = () => Math.min(anchor, cursor);
  const selLast = () => Math.max(anchor, cursor);

  // The output bytes of the selected lines, [start, end).
  function selectedOutput() {
    if (outRange) return outRange;
    if (cursor < 0) return null;
    const first = itemAt(selFirst());
    const last = itemAt(selLast());
    if (!first || !last) return null;
    const stop = last.outOff + last.outLen;
    return stop > first.outOff ? { start: first.outOff, end: stop } : null;
  }

  function selectedInput() {
    if (cursor < 0) return null;
    const first = itemAt(selFirst());
    const last = itemAt(selLast());
    return first && last ? { start: first.inOff, end: last.inOff + last.inLen } : null;
  }

  const statusElement = byId('status');
  function setStatus(text) { statusElement.textContent = text; }

  // The place the address names, kept in step with the selection.
  function setPlace(place) {
    const hash = '#' + place;
    if (location.hash === hash) return;
    try { history.replaceState(null, '', hash); } catch { /* some file: pages refuse it */ }
  }

  // Selects line i (and lines to the anchor when extending); the panes follow. Options: hex
  // (false: leave the output pane where it is), extend, place (the address to show), keepStatus.
  function select(i, options) {
    if (i < 0 || i >= count) return;
    const opts = options || {};
    if (!opts.keepStatus) setStatus('');
    if (opts.extend && anchor >= 0) cursor = i;
    else { anchor = i; cursor = i; }
    if (!opts.keepRange) outRange = null;
    list.show(i, opts.nearest !== false);
    const d = itemAt(i);
    if (opts.hex !== false && isToken(d)) outHex.show(Math.floor(d.outOff / outHex.perRow), true);
    else outHex.render();
    if (opts.input !== false) inHex.show(Math.floor(d.inOff / inHex.perRow), true);
    else inHex.render();
    list.render();
    setPlace(opts.place || (anchor === cursor ? 'line=' + (i + 1) : 'line=' + (selFirst() + 1) + '-' + (selLast() + 1)));
  }

  function jumpToSource() {
    const d = cursor >= 0 ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.zeros === d.outLen) { setStatus('it copies initial zeros only: no output byte is its source'); return; }
    flashAt = Math.max(0, range.start);
    setStatus('');
    outHex.show(Math.floor(flashAt / outHex.perRow), false);
  }

  function jumpToOutput() {
    const d = cursor >= 0 ? itemAt(cursor) : null;
    if (!d || !isToken(d)) { setStatus('the selected line writes no output'); return; }
    flashAt = d.outOff;
    outHex.show(Math.floor(flashAt / outHex.perRow), false);
  }

  function jumpToInput() {
    const d = cursor >= 0 ? itemAt(cursor) : null;
    if (!d) return;
    inHex.show(Math.floor(d.inOff / inHex.perRow), false);
  }

  function selectWriterOfSource() {
    const d = cursor >= 0 ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.start < 0) { setStatus('its first bytes are initial zeros, which no token wrote'); return; }
    select(writerOf(range.start), { keepStatus: true });
  }

  // --- Token list ------------------------------------------------------------------------------

  const listElement = byId('list');
  let search = null;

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

  function drawRow(row, d) {
    const selectedRow = cursor >= 0 && d.i >= selFirst() && d.i <= selLast();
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

  const list = new Virtual(listElement, count, 20, (rows, first) => {
    let k = 0;
    if (rows.length === 0) return;
    walk(first, (d) => { drawRow(rows[k++], d); return k < rows.length; });
  });

  listElement.addEventListener('click', (event) => {
    const jump = event.target.closest('.jump');
    const row = event.target.closest('.row');
    if (!row) return;
    select(Number(row.dataset.i), { hex: !jump, extend: event.shiftKey });
    if (jump) jumpToSource();
    listElement.focus({ preventScroll: true });
  });

  // --- Hex panes -------------------------------------------------------------------------------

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
    const selected = selectedOutput();
    let srcFrom = -1;
    let srcTo = -1;
    const d = cursor >= 0 && anchor === cursor && !outRange ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (range) { srcFrom = Math.max(0, range.start); srcTo = range.end; }
    const hits = search && !search.trace ? search.hitsIn(start, stop) : null;
    // The cost of each byte, from the tokens that wrote the row.
    const bits = new Float64Array(stop - start);
    const writer = writerOf(start);
    if (writer >= 0) {
      walk(writer, (t) => {
        if (!isToken(t)) return true;
        if (t.outOff >= stop) return false;
        for (let at = Math.max(start, t.outOff); at < Math.min(stop, t.outOff + t.outLen); at++) bits[at - start] = bitsOf(t);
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
      if (heatCells && !cls.replace(' flash', '').trim()) attrs += ' style="background:' + heatColour(cost) + '"';
      return { cls, text: text.trim(), attrs };
    };
  });

  // Input bytes: the selected lines' bytes, flag bytes, and bytes no line reads.
  const inHex = new HexPane(byId('in-hex'), input, inputSize, (start, stop) => {
    const selected = selectedInput();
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
      select(writerOf(start), { hex: false, keepRange: true, place: 'out=' + hex(start) });
      if (writerOf(stop - 1) !== writerOf(start)) select(writerOf(stop - 1), { hex: false, extend: true, keepRange: true, place: 'out=' + hex(start) });
      outRange = { start, end: stop };
      outHex.render();
      setStatus('output ' + off(start) + '–' + off(stop - 1) + ' selected: ' + plural(stop - start, 'byte'));
      return;
    }
    outPick = at;
    const d = cursor >= 0 && anchor === cursor ? itemAt(cursor) : null;
    const range = d ? sourceOf(d) : null;
    const inSelected = d && isToken(d) && !outRange && at >= d.outOff && at < d.outOff + d.outLen;
    const inSource = range && !outRange && at >= Math.max(0, range.start) && at < range.end;
    if (inSelected && range) jumpToSource();
    else if (inSource) jumpToOutput();
    else {
      flashAt = -1;
      select(writerOf(at), { hex: false, place: 'out=' + hex(at) });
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
    select(i, { input: false, extend: event.shiftKey, place: 'in=' + hex(at) });
  });

  // --- Search ----------------------------------------------------------------------------------

  // Hits are kept up to this many; past it the count goes on and the rest are found as needed.
  const KEPT_HITS = 1000000;

  // "41 42 ?? 44": bytes and wildcards, spaces optional between pairs.
  function parseHexPattern(text) {
    const clean = text.replace(/\s+/g, '');
    if (clean === '' || clean.length % 2 !== 0 || !/^([0-9a-fA-F]{2}|\?\?)+$/.test(clean)) return null;
    const bytes = new Uint8Array(clean.length / 2);
    const mask = new Uint8Array(clean.length / 2);
    for (let k = 0; k < bytes.length; k++) {
      const pair = clean.slice(2 * k, 2 * k + 2);
      if (pair !== '??') { bytes[k] = parseInt(pair, 16); mask[k] = 1; }
    }
    return { bytes, mask };
  }

  // A search of the output for bytes with wildcards.
  function outputSearch(pattern, label) {
    const { bytes, mask } = pattern;
    const m = bytes.length;
    const anchorAt = mask.indexOf(1);
    const matchAt = (p) => {
      if (p < 0 || p + m > outputSize) return false;
      for (let k = 0; k < m; k++) if (mask[k] && output[p + k] !== bytes[k]) return false;
      return true;
    };
    // The first match at or after p, or -1.
    const forward = (p) => {
      for (p = Math.max(0, p); p + m <= outputSize;) {
        if (anchorAt >= 0) {
          const found = output.indexOf(bytes[anchorAt], p + anchorAt);
          if (found < 0) return -1;
          p = found - anchorAt;
        }
        if (p + m > outputSize) return -1;
        if (matchAt(p)) return p;
        p++;
      }
      return -1;
    };
    const backward = (p) => {
      for (p = Math.min(p, outputSize - m); p >= 0; p--) {
        if (anchorAt >= 0) {
          const found = output.lastIndexOf(bytes[anchorAt], p + anchorAt);
          if (found < 0) return -1;
          p = found - anchorAt;
        }
        if (p >= 0 && matchAt(p)) return p;
      }
      return -1;
    };
    const kept = [];
    let total = 0;
    for (let p = forward(0); p >= 0; p = forward(p + 1)) {
      if (kept.length < KEPT_HITS) kept.push(p);
      total++;
      if (anchorAt < 0 && total > 0) { total = Math.max(0, outputSize - m + 1); break; }
    }
    const complete = total === kept.length;
    return {
      trace: false, label, total,
      // Hits at a position: ranks when every hit is kept.
      next(from) { return forward(from); },
      prev(from) { return backward(from); },
      rank(p) { return complete ? lastAtOrBefore(kept, kept.length, p) + 1 : 0; },
      // Which bytes of [start, stop) a hit covers.
      hitsIn(start, stop) {
        const marks = new Uint8Array(stop - start);
        for (let p = Math.max(0, start - m + 1); p < stop; p++) {
          if (matchAt(p)) for (let k = Math.max(p, start); k < Math.min(p + m, stop); k++) marks[k - start] = 1;
        }
        return marks;
      },
      describe(p) { return 'output ' + off(p); },
      go(p) {
        flashAt = p;
        select(writerOf(p), { hex: false, keepStatus: true, place: 'out=' + hex(p) });
        outHex.show(Math.floor(p / outHex.perRow), false);
      },
    };
  }

  // A search of the trace lines (their text without the indentation), by a test of one line.
  function traceSearch(test, mark, label) {
    const bits = new Uint32Array(Math.ceil(count / 32) + 1);
    const literalHit = new Int8Array(256).fill(-1);
    const referenceHit = new Int8Array(65536).fill(-1);
    let total = 0;
    walk(0, (d) => {
      let hit;
      if (d.kind === 'literal') {
        if (literalHit[d.b1] < 0) literalHit[d.b1] = test(lineText(d)) ? 1 : 0;
        hit = literalHit[d.b1];
      } else if (d.kind === 'reference') {
        const key = (d.b1 << 8) | d.b2;
        if (referenceHit[key] < 0) referenceHit[key] = test(lineText(d)) ? 1 : 0;
        hit = referenceHit[key];
      } else {
        hit = test(lineText(d)) ? 1 : 0;
      }
      if (hit) { bits[d.i >>> 5] |= 1 << (d.i & 31); total++; }
      return true;
    });
    const has = (i) => i >= 0 && i < count && (bits[i >>> 5] >>> (i & 31)) & 1;
    const popcount = (v) => {
      v -= (v >>> 1) & 0x55555555;
      v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
      return (Math.imul((v + (v >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24);
    };
    return {
      trace: true, label, total, mark,
      hasItem: has,
      next(from) {
        for (let i = Math.max(0, from); i < count;) {
          if ((i & 31) === 0 && bits[i >>> 5] === 0) { i += 32; continue; }
          if (has(i)) return i;
          i++;
        }
        return -1;
      },
      prev(from) {
        for (let i = Math.min(from, count - 1); i >= 0;) {
          if ((i & 31) === 31 && bits[i >>> 5] === 0) { i -= 32; continue; }
          if (has(i)) return i;
          i--;
        }
        return -1;
      },
      rank(i) {
        let n = 0;
        for (let w = 0; w < i >>> 5; w++) n += popcount(bits[w]);
        const partial = bits[i >>> 5] & (i & 31 ? (0xffffffff >>> (32 - (i & 31))) : 0);
        return n + popcount(partial) + 1;
      },
      describe(i) { return 'line ' + group3(i + 1); },
      go(i) { select(i, { keepStatus: true }); },
    };
  }

  function buildSearch(mode, query) {
    if (mode === 'output-text') {
      if (query === '') return 'type text to find in the output';
      const bytes = new TextEncoder().encode(query);
      return outputSearch({ bytes, mask: new Uint8Array(bytes.length).fill(1) }, '"' + query + '" in the output');
    }
    if (mode === 'output-hex') {
      const pattern = parseHexPattern(query);
      if (!pattern) return 'not hexadecimal bytes: type pairs such as 41 42 ?? 44 (?? is any byte)';
      return outputSearch(pattern, query.trim() + ' in the output');
    }
    if (mode === 'trace-text') {
      if (query === '') return 'type text to find in the trace';
      return traceSearch((text) => text.includes(query), (text) => {
        const at = text.indexOf(query);
        return at >= 0 ? [at, at + query.length] : null;
      }, '"' + query + '" in the trace');
    }
    let regex;
    try {
      regex = new RegExp(query);
    } catch (error) {
      return 'not a regular expression: ' + error.message;
    }
    if (query === '') return 'type a regular expression to find in the trace';
    return traceSearch((text) => regex.test(text), (text) => {
      const found = regex.exec(text);
      return found && found[0].length > 0 ? [found.index, found.index + found[0].length] : null;
    }, '/' + query + '/ in the trace');
  }

  const searchForm = byId('search');
  let searchKey = '';

  // Moves to the next (step 1) or previous (step -1) hit from the selection, searching anew when
  // the query changed.
  function runSearch(step) {
    const mode = searchForm.elements.mode.value;
    const query = searchForm.elements.q.value;
    if (!search || searchKey !== mode + '\u0000' + query) {
      const made = buildSearch(mode, query);
      if (typeof made === 'string') { search = null; searchKey = ''; setStatus(made); list.render(); outHex.render(); return; }
      search = made;
      searchKey = mode + '\u0000' + query;
      search.current = -1;
    }
    if (search.total === 0) { setStatus('no hit for ' + search.label); list.render(); outHex.render(); return; }
    // From the selection on: past the current hit when the selection is still on it, else from
    // the selected line (or the first byte it writes) itself.
    let from;
    const d = cursor >= 0 ? itemAt(cursor) : null;
    if (search.trace) {
      const base = cursor >= 0 ? cursor : 0;
      from = search.current === base ? base + step : base + (step > 0 ? 0 : -1);
    } else {
      const onHit = d && search.current >= d.outOff && search.current < d.outOff + Math.max(1, d.outLen);
      from = onHit ? search.current + step : d ? d.outOff + (step > 0 ? 0 : -1) : 0;
    }
    let found = step > 0 ? search.next(from) : search.prev(from);
    let wrapped = false;
    if (found < 0) {
      found = step > 0 ? search.next(0) : search.prev(search.trace ? count - 1 : outputSize - 1);
      wrapped = true;
    }
    if (found < 0) { setStatus('no hit for ' + search.label); return; }
    search.current = found;
    search.go(found);
    const rank = search.rank(found);
    setStatus((rank > 0 ? 'hit ' + group3(rank) + ' of ' + group3(search.total) : group3(search.total) + ' hits, this one') +
      ': ' + search.describe(found) + ' (' + search.label + ')' + (wrapped ? ', from the ' + (step > 0 ? 'start' : 'end') + ' again' : ''));
    list.render();
    outHex.render();
  }

  searchForm.addEventListener('submit', (event) => {
    event.preventDefault();
    runSearch(1);
    listElement.focus({ preventScroll: true });
  });
  searchForm.elements.next.addEventListener('click', () => runSearch(1));
  searchForm.elements.prev.addEventListener('click', () => runSearch(-1));
  searchForm.elements.mode.addEventListener('change', () => { search = null; searchKey = ''; });

  function parseNumber(text, radix) {
    const clean = text.trim().replace(/^0x/i, '');
    if (clean === '' || !(radix === 16 ? /^[0-9a-f]+$/i : /^[0-9]+$/).test(clean)) return NaN;
    return parseInt(clean, radix);
  }

  function findOutput(at) {
    if (at >= outputSize) { setStatus('the output has ' + plural(outputSize, 'byte')); return; }
    flashAt = at;
    select(writerOf(at), { place: 'out=' + hex(at), hex: false });
    outHex.show(Math.floor(at / outHex.perRow), false);
  }
  function findInput(at) {
    if (at >= inputSize) { setStatus('the input has ' + plural(inputSize, 'byte')); return; }
    const i = readerOf(at);
    if (i < 0) {
      const last = count - 1;
      if (last >= 0) select(last, { place: 'in=' + hex(at) });
      setStatus(end === 'tail' ? 'input ' + off(at) + ' is in the ignored tail' : 'no line reads input ' + off(at));
      return;
    }
    select(i, { place: 'in=' + hex(at) });
  }
  function findLine(line) {
    if (line < 1 || line > count) { setStatus('the trace has ' + plural(count, 'line')); return; }
    select(line - 1);
  }

  function onFind(id, radix, find) {
    byId(id).addEventListener('submit', (event) => {
      event.preventDefault();
      const value = parseNumber(event.target.elements.q.value, radix);
      listElement.focus({ preventScroll: true });
      if (Number.isNaN(value)) { setStatus('not a ' + (radix === 16 ? 'hexadecimal' : 'decimal') + ' number'); return; }
      setStatus('');
      find(value);
    });
  }
  onFind('find-output', 16, findOutput);
  onFind('find-input', 16, findInput);
  onFind('find-line', 10, findLine);

  // --- Copying rows and saving output ----------------------------------------------------------

  // The rows of the token table: the fields quorlex-info --tokens writes.
  const TSV_HEADER = ['line', 'in_offset', 'in_bytes', 'kind', 'out_offset', 'out_length', 'window_pos', 'source', 'overlap', 'text'];
  const TSV_KIND = { header: 'header', group: 'flags', literal: 'literal', reference: 'reference', cut: 'eof' };
  const MAX_COPY = 1000000;

  function tsvRow(d) {
    const bytes = [];
    for (let b = 0; b < d.inLen; b++) bytes.push(HEX2[input[d.inOff + b]]);
    const reference = d.kind === 'reference';
    const source = reference ? d.outOff - d.distance : 0;
    return [
      d.i + 1, d.inOff, bytes.join(' '), TSV_KIND[d.kind],
      d.kind === 'header' ? '' : d.outOff, d.kind === 'header' ? '' : d.outLen,
      reference ? d.position : '', reference ? (source < 0 ? 'zeros' : source) : '',
      reference ? (d.distance < d.outLen ? 1 : 0) : '', lineText(d),
    ].join('\t');
  }

  // The TSV of lines first to last (at most MAX_COPY of them), header row first.
  function tsv(first, last) {
    const rows = [TSV_HEADER.join('\t')];
    const stop = Math.min(last, first + MAX_COPY - 1);
    walk(first, (d) => { rows.push(tsvRow(d)); return d.i < stop; });
    return rows.join('\n') + '\n';
  }

  document.addEventListener('copy', (event) => {
    if (event.target instanceof HTMLInputElement || cursor < 0) return;
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && String(selection).length > 0) return;
    event.clipboardData.setData('text/plain', tsv(selFirst(), selLast()));
    event.preventDefault();
    const rows = selLast() - selFirst() + 1;
    setStatus(rows > MAX_COPY ? 'copied the first ' + group3(MAX_COPY) + ' of ' + plural(rows, 'row') + ' as TSV; select fewer for the rest'
      : 'copied ' + plural(rows, 'row') + ' as TSV');
  });
  byId('copy-rows').addEventListener('click', () => {
    window.getSelection().removeAllRanges();
    if (!document.execCommand('copy')) setStatus('the browser refused to copy: use Ctrl+C');
    listElement.focus({ preventScroll: true });
  });

  function saveOutput() {
    const range = selectedOutput();
    if (!range) { setStatus('the selection writes no output'); return; }
    const name = summary.input.name.replace(/^.*[\\/]/, '') + '.' + hex(range.start) + '-' + hex(range.end - 1) + '.bin';
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([output.subarray(range.start, range.end)], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    setStatus('saving output ' + off(range.start) + '–' + off(range.end - 1) + ' (' + plural(range.end - range.start, 'byte') + ') as ' + name);
  }
  byId('save-output').addEventListener('click', saveOutput);

  // --- Keys ------------------------------------------------------------------------------------

  function nextReference(from, step) {
    let found = -1;
    const visit = (d) => { if (d.kind === 'reference' && d.i !== from) { found = d.i; return false; } return true; };
    if (step > 0) walk(from + 1, visit); else walkBack(from - 1, visit);
    return found;
  }

  const overlay = byId('keys');
  const pageRows = () => list.visibleRows();
  const at = () => Math.max(0, cursor);

  // Every key of the page: what the overlay lists, the manual describes, and keydown does.
  const KEYS = [
    [['↓', 'j'], 'next line', ['ArrowDown', 'j'], () => select(Math.min(count - 1, at() + 1))],
    [['↑', 'k'], 'previous line', ['ArrowUp', 'k'], () => select(Math.max(0, at() - 1))],
    [['Shift+↓', 'Shift+↑'], 'extend the selection', [], null],
    [['PgDn', 'PgUp'], 'a page down or up', ['PageDown', 'PageUp'], (key) => select(key === 'PageDown' ? Math.min(count - 1, at() + pageRows()) : Math.max(0, at() - pageRows()))],
    [['Home', 'End'], 'first or last line', ['Home', 'End'], (key) => select(key === 'Home' ? 0 : count - 1)],
    [['→', '←'], 'next or previous reference', ['ArrowRight', 'ArrowLeft'], (key) => { const i = nextReference(at(), key === 'ArrowRight' ? 1 : -1); if (i >= 0) select(i); }],
    [['s', 'Enter'], 'show the reference\'s source in the output', ['s', 'Enter'], jumpToSource],
    [['o'], 'show the line\'s output', ['o'], jumpToOutput],
    [['i'], 'show the line\'s input bytes', ['i'], jumpToInput],
    [['g'], 'select the line that wrote the first source byte', ['g'], selectWriterOfSource],
    [['/', 'Ctrl+F'], 'search', ['/'], () => { searchForm.elements.q.focus(); searchForm.elements.q.select(); }],
    [['n', 'N'], 'next or previous hit of the search', ['n', 'N'], (key) => { if (!searchForm.elements.q.value) { setStatus('nothing to search for: type it after /'); return; } runSearch(key === 'n' ? 1 : -1); }],
    [['h'], 'heat colours on the output bytes, on or off', ['h'], () => { heatCells = !heatCells; byId('heat-toggle').checked = heatCells; outHex.render(); }],
    [['Ctrl+C'], 'copy the selected lines as TSV', [], null],
    [['w'], 'save the selected output as a file', ['w'], saveOutput],
    [['?'], 'this list of keys', ['?'], () => showKeys(overlay.hidden)],
    [['Escape'], 'back to the list; close this list; clear the search', ['Escape'], () => {
      if (!overlay.hidden) { showKeys(false); return; }
      search = null; searchKey = ''; outRange = null; setStatus(''); list.render(); outHex.render(); listElement.focus({ preventScroll: true });
    }],
  ];
  const ACTIONS = new Map();
  for (const [, , keys, action] of KEYS) for (const key of keys) ACTIONS.set(key, action);

  {
    const table = byId('keys-table');
    for (const [names, what] of KEYS) {
      const tr = document.createElement('tr');
      const keys = document.createElement('td');
      for (const name of names) {
        const kbd = document.createElement('kbd');
        kbd.textContent = name;
        keys.append(kbd, ' ');
      }
      const td = document.createElement('td');
      td.textContent = what;
      tr.append(keys, td);
      table.append(tr);
    }
  }

  let focusBeforeKeys = null;
  function showKeys(shown) {
    if (shown) { focusBeforeKeys = document.activeElement; overlay.hidden = false; overlay.focus(); return; }
    overlay.hidden = true;
    (focusBeforeKeys && focusBeforeKeys !== document.body ? focusBeforeKeys : listElement).focus({ preventScroll: true });
  }
  byId('show-keys').addEventListener('click', () => showKeys(true));
  overlay.addEventListener('click', (event) => { if (event.target === overlay) showKeys(false); });

  document.addEventListener('keydown', (event) => {
    const inField = event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement;
    if (event.key === 'Escape' && inField) {
      event.target.blur();
      listElement.focus({ preventScroll: true });
      event.preventDefault();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key === 'f' && document.activeElement !== searchForm.elements.q) {
      event.preventDefault();
      searchForm.elements.q.focus();
      searchForm.elements.q.select();
      return;
    }
    if (inField || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    if (!overlay.hidden && event.key !== 'Escape' && event.key !== '?') return;
    if (event.shiftKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      if (cursor < 0) return;
      select(event.key === 'ArrowDown' ? Math.min(count - 1, cursor + 1) : Math.max(0, cursor - 1), { extend: true });
      event.preventDefault();
      return;
    }
    const action = ACTIONS.get(event.key);
    if (!action) return;
    if (count === 0 && event.key !== '?' && event.key !== 'Escape') return;
    event.preventDefault();
    if (overlay.hidden && event.key !== '?') setStatus('');
    action(event.key);
  });

  // --- Links -----------------------------------------------------------------------------------

  // #line=N (decimal), #out=X and #in=X (hexadecimal, as the page shows offsets).
  function openPlace() {
    const match = /^#(line|out|in)=([0-9a-fA-Fx]+)(?:-([0-9]+))?$/.exec(location.hash);
    if (!match) return false;
    const value = parseNumber(match[2], match[1] === 'line' ? 10 : 16);
    if (Number.isNaN(value)) return false;
    if (match[1] === 'line') {
      findLine(value);
      if (match[3] && Number(match[3]) >= value && Number(match[3]) <= count) select(Number(match[3]) - 1, { extend: true });
    } else if (match[1] === 'out') findOutput(value);
    else findInput(value);
    return true;
  }
  window.addEventListener('hashchange', openPlace);

  // --- Layout and first render -----------------------------------------------------------------

  // Counts the layouts done, so a script that resizes the window can wait for the next one.
  let layouts = 0;
  function layout() {
    outHex.fit();
    inHex.fit();
    list.resize();
    renderCharts();
    drawHeat();
    document.body.dataset.layout = String(++layouts);
  }
  let layoutPending = 0;
  window.addEventListener('resize', () => {
    clearTimeout(layoutPending);
    layoutPending = setTimeout(layout, 50);
  });
  outHex.view.onRender = () => drawHeat();

  renderSummary();
  renderHeatLegend();
  chartNotes();
  layout();
  if (count > 0) {
    let first = 0;
    walk(0, (d) => { first = d.i; return !isToken(d); });
    anchor = cursor = first;
  }
  list.render();
  outHex.render();
  inHex.render();
  if (!openPlace() && cursor >= 0) setPlace('line=' + (cursor + 1));
  requestAnimationFrame(() => requestAnimationFrame(() => {
    performance.mark('quorlex-first-render');
    document.body.dataset.ready = '1';
  }));

  // For scripts that drive the page, such as the browser test: the items as the page sees them.
  window.quorlexView = {
    count,
    select: (i, options) => select(i, options),
    selected: () => cursor,
    selection: () => [selFirst(), selLast()],
    item: (i) => {
      const d = itemAt(i);
      return d && Object.assign(copyItem(d), { line: indent(d) + lineText(d), source: sourceOf(d) });
    },
    tsv: (first, last) => tsv(first, last),
    outputRange: () => selectedOutput(),
    hexFirstLine: () => outHex.firstVisible(),
    hexBytesPerRow: () => outHex.perRow,
    inputFirstLine: () => inHex.firstVisible(),
    listFirstRow: () => list.firstVisible(),
    search: () => (search ? { total: search.total, current: search.current } : null),
    problems: () => problems.slice(),
  };
})();
