// The search: text or bytes (41 42 ?? 44) in the output, text or a regular expression in the trace
// lines, across the whole file, with next and previous and the hits marked in the views.
'use strict';
/* exported searchPart */

// Gives page: search (active, the search whose hits the views mark, or null; field, its box;
// run(step), focus(), clear()).
function searchPart(page) {
  const { byId, output, outputSize, hex, off, group3, count, walk, itemAt, lineText, writerOf } = page;
  const { lastAtOrBefore, selection, setStatus, list, outHex } = page;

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
        selection.flashAt = p;
        selection.select(writerOf(p), { hex: false, keepStatus: true, place: 'out=' + hex(p) });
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
      go(i) { selection.select(i, { keepStatus: true }); },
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
  // The search whose hits are marked, or null, and the mode and query it was made from.
  let active = null;
  let searchKey = '';
  function clear() { active = null; searchKey = ''; }

  // Moves to the next (step 1) or previous (step -1) hit from the selection, searching anew when
  // the query changed.
  function runSearch(step) {
    const mode = searchForm.elements.mode.value;
    const query = searchForm.elements.q.value;
    if (!active || searchKey !== mode + '\u0000' + query) {
      const made = buildSearch(mode, query);
      if (typeof made === 'string') { clear(); setStatus(made); selection.repaint(); return; }
      active = made;
      searchKey = mode + '\u0000' + query;
      active.current = -1;
    }
    if (active.total === 0) { setStatus('no hit for ' + active.label); selection.repaint(); return; }
    // From the selection on: past the current hit when the selection is still on it, else from
    // the selected line (or the first byte it writes) itself.
    let from;
    const { cursor } = selection;
    const d = cursor >= 0 ? itemAt(cursor) : null;
    if (active.trace) {
      const base = cursor >= 0 ? cursor : 0;
      from = active.current === base ? base + step : base + (step > 0 ? 0 : -1);
    } else {
      const onHit = d && active.current >= d.outOff && active.current < d.outOff + Math.max(1, d.outLen);
      from = onHit ? active.current + step : d ? d.outOff + (step > 0 ? 0 : -1) : 0;
    }
    let found = step > 0 ? active.next(from) : active.prev(from);
    let wrapped = false;
    if (found < 0) {
      found = step > 0 ? active.next(0) : active.prev(active.trace ? count - 1 : outputSize - 1);
      wrapped = true;
    }
    if (found < 0) { setStatus('no hit for ' + active.label); return; }
    active.current = found;
    active.go(found);
    const rank = active.rank(found);
    setStatus((rank > 0 ? 'hit ' + group3(rank) + ' of ' + group3(active.total) : group3(active.total) + ' hits, this one') +
      ': ' + active.describe(found) + ' (' + active.label + ')' + (wrapped ? ', from the ' + (step > 0 ? 'start' : 'end') + ' again' : ''));
    selection.repaint();
  }

  searchForm.addEventListener('submit', (event) => {
    event.preventDefault();
    runSearch(1);
    list.focus();
  });
  searchForm.elements.next.addEventListener('click', () => runSearch(1));
  searchForm.elements.prev.addEventListener('click', () => runSearch(-1));
  searchForm.elements.mode.addEventListener('change', clear);

  page.search = {
    get active() { return active; },
    field: searchForm.elements.q,
    run: runSearch,
    focus() { searchForm.elements.q.focus(); searchForm.elements.q.select(); },
    clear,
  };
}
