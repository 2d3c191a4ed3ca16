// The decode and its check: the page decodes the embedded input again, as the tool's decoder does,
// builds the figures its panels show and the hash of the trace it would write, and checks them
// against the digest of the program's own decode, so a page that went wrong says so instead of
// showing wrong offsets or lines.
'use strict';
/* exported decodePart */

// Gives page: hasHeader, header, output, groupIn, groupOut, groupItem (each group's flag byte
// offset, output offset and first item), count (the trace's lines), groupCount, stats, end,
// tailBytes, ALONG, HEAT, heatOf.
function decodePart(page) {
  const { summary, input, inputSize, outputSize, FORMAT, WINDOW_MASK, showProblem } = page;
  const { SHAPES, literalShape, headerFields, groupFields, literalFields, referenceFields, cutFields } = page;

  const hasHeader = inputSize >= FORMAT.headerSize;
  // A stream inside a larger file ends at the token that completes its header's length; its
  // groups start while 9 bytes of the file remain, of which the input holds those of the stream
  // and `beyond` tells how many of the next few follow it.
  const endsAtHeader = Boolean(summary.input.endsAtHeader);
  const beyond = summary.input.beyond || 0;
  const header = hasHeader ? (input[0] | (input[1] << 8) | (input[2] << 16) | (input[3] << 24)) >>> 0 : null;
  const maxGroups = hasHeader ? Math.floor((inputSize - FORMAT.headerSize) / FORMAT.minGroupRemain) + 1 : 0;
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
    let at = FORMAT.headerSize;
    let out = 0;
    let groups = 0;
    const heatScale = HEAT / Math.max(1, outputSize);
    const reached = () => endsAtHeader && out >= header;
    while (!reached() && inputSize + beyond - at >= FORMAT.minGroupRemain) {
      const g = groups++;
      groupIn[g] = at;
      groupOut[g] = out;
      groupItem[g] = items++;
      const flags = input[at];
      addLine(FLAGS, groupFields(at, flags));
      at++;
      for (let bit = 0; bit < FORMAT.tokensPerGroup && !reached(); bit++) {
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
          const length = (b2 & 15) + FORMAT.minMatch;
          const position = b1 | ((b2 & 0xf0) << 4);
          const writePos = (FORMAT.windowStart + out) & WINDOW_MASK;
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
    // Too few bytes left for the group that would reach the header's length: cut there, with no
    // line of its own.
    if (endsAtHeader && !stats.cut && out < header) {
      stats.cut = { item: items, input: at, read: 0, output: out, group: groups - 1, short: true };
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

  Object.assign(page, {
    hasHeader, header, output, groupIn, groupOut, groupItem, count, groupCount, stats, end, tailBytes,
    ALONG, HEAT, heatOf,
  });
}
