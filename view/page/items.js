// The items of the trace, one per line of "debug.log": the header, each group's flag byte and its
// tokens, and the "### EOF" of a cut stream. The decode keeps only where each group starts; an item
// is made again from the input whenever a part asks for it, so a file of any size costs a few
// arrays, not an object per line.
'use strict';
/* exported itemsPart */

// Gives page: newItem, copyItem, lastAtOrBefore, walk, walkBack, itemAt, isToken, sourceOf,
// lineText, indent, writerOf, readerOf, slotOf.
function itemsPart(page) {
  const { input, inputSize, outputSize, FORMAT, WINDOW_MASK } = page;
  const { SHAPES, literalShape, headerFields, groupFields, literalFields, referenceFields, cutFields } = page;
  const { hasHeader, header, groupIn, groupOut, groupItem, count, groupCount, stats } = page;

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
    for (let bit = 0; bit < FORMAT.tokensPerGroup; bit++) {
      i++;
      // A stream inside a larger file ends at the token that completes its header's length.
      if (i >= count) return true;
      const cut = stats.cut && stats.cut.group === g && i === stats.cut.item;
      d.i = i; d.inOff = at; d.outOff = out;
      if (cut) {
        d.kind = 'cut'; d.inLen = stats.cut.read; d.outLen = 0;
      } else if ((flags >> bit) & 1) {
        d.kind = 'literal'; d.inLen = 1; d.outLen = 1; d.b1 = input[at];
      } else {
        d.kind = 'reference'; d.inLen = 2;
        d.b1 = input[at]; d.b2 = input[at + 1];
        d.outLen = (d.b2 & 15) + FORMAT.minMatch;
        d.position = d.b1 | ((d.b2 & 0xf0) << 4);
        d.distance = ((((FORMAT.windowStart + out) & WINDOW_MASK) - d.position - 1) & WINDOW_MASK) + 1;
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
      d.i = 0; d.kind = 'header'; d.inOff = 0; d.inLen = FORMAT.headerSize; d.outOff = 0; d.outLen = 0;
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
  // A token's place in its group, from 0.
  const slotOf = (i) => i - groupItem[groupOf(i)] - 1;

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
    if (at < FORMAT.headerSize) return 0;
    const g = lastAtOrBefore(groupIn, groupCount, at);
    let found = -1;
    if (g >= 0) walkGroup(g, 0, newItem(), (d) => { if (at >= d.inOff && at < d.inOff + d.inLen) { found = d.i; return false; } return true; });
    return found;
  }

  Object.assign(page, {
    newItem, copyItem, lastAtOrBefore, walk, walkBack, itemAt, isToken, sourceOf, lineText, indent, writerOf, readerOf, slotOf,
  });
}
